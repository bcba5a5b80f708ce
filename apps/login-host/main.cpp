// A host program: hands its command line to the sign-on control, runs Show and reports the outcome.
// Exit status: 0 signed on, 1 cancelled, 2 no session.

#include "components/SessionService.h"
#include "control/ctlLogin.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

std::string jsonEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool hasDisplay() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return (qpa && *qpa) || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << "usage: login-host [--json] [/NoLoginScreen=1 /UserName=NAME /Password=PASSWORD]\n"
                         "                  [/DisableSelectHybrid=1] [/DoNotShowUI] [ChangeDatabase]\n"
                         "Signs an operator on and prints LoginComplete, OperatorCancelled and the session.\n"
                         "Exit status: 0 signed on, 1 cancelled, 2 no session.\n";
            return 0;
        }
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    // Without a display there is no dialog to show: the command-line sign-on needs no Qt application,
    // and a sign-on that needs the dialog ends without a session.
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    if (hasDisplay())
        app = std::make_unique<QApplication>(qtArgc, argv);
    else if (QString::fromStdString(commandLine).indexOf("/NoLoginScreen=", 0, Qt::CaseInsensitive) < 0)
        std::cerr << "login-host: no display; sign on from the command line with "
                     "/NoLoginScreen=1 /UserName=NAME /Password=PASSWORD\n";

    varnel::ctlLogin login;
    login.put_Commandline(commandLine);
    // newSession runs Show when there is no session yet; calling Show first and then newSession would
    // run a refused or cancelled sign-on a second time.
    const auto session = login.get_newSession();
    const bool complete = login.get_LoginComplete() != 0;
    const int cancelled = login.get_OperatorCancelled();

    std::string contextId;
    std::string time;
    if (session) {
        contextId = std::to_string(session->get_SessionContext()->get_ContextId());
        time = varnel::components::formatSessionTime(session->get_SessionTime());
    }
    if (json) {
        std::cout << "{\"LoginComplete\":" << (complete ? "true" : "false")
                  << ",\"OperatorCancelled\":" << cancelled << ",\"session\":";
        if (session)
            std::cout << "{\"contextId\":" << contextId << ",\"time\":\"" << jsonEscape(time) << "\"}";
        else
            std::cout << "null";
        std::cout << "}\n";
    } else {
        std::cout << "LoginComplete: " << (complete ? "True" : "False") << "\n"
                  << "OperatorCancelled: " << cancelled << "\n";
        if (session)
            std::cout << "Session: context " << contextId << ", time " << time << " UTC\n";
        else
            std::cout << "Session: none\n";
    }
    if (session)
        return 0;
    return cancelled ? 1 : 2;
}
