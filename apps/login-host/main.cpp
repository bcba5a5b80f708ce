// A host program: hands its command line to the sign-on control, runs Show and reports the outcome.
// Exit status: 0 signed on, 1 cancelled, 2 no session (refused), 3 could not sign on for a fault (the
// reason on standard error, and in the JSON as "error").

#include "components/session/SessionService.h"
#include "control/ctlLogin.h"
#include "login-host/DisplayCheck.h"
#include "outside/Session.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/system/OutputText.h"
#include "platform/ui/ReadyNotice.h"
#include "platform/vb/Text.h"

#include <QApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum ExitCode { SignedOn = 0, Cancelled = 1, NoSession = 2, Fault = 3 };

// One line: the reason of a fault as the service gave it, its line breaks folded.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The product's session manager, through which the host learns why a log-in failed (a fault, not a
// refusal): the control itself reports only through its properties.
class FaultRecordingSessionManager final : public varnel::outside::ISessionManager {
public:
    explicit FaultRecordingSessionManager(std::shared_ptr<varnel::outside::ISessionManager> inner)
        : inner_(std::move(inner)) {}
    std::shared_ptr<varnel::outside::ISession>
    LOGIN(const std::shared_ptr<varnel::outside::ILoginRequest>& request) override {
        try {
            return inner_->LOGIN(request);
        } catch (const std::exception& e) {
            fault = oneLine(e.what());
            throw;
        }
    }
    std::shared_ptr<varnel::outside::ILoginRequest> get_LoginRequest() override {
        return inner_->get_LoginRequest();
    }

    std::string fault;

private:
    std::shared_ptr<varnel::outside::ISessionManager> inner_;
};

// Whether the sign-on needs the dialog: not for a sign-on from the command line, nor for /DoNotShowUI.
bool needsDialog(const std::string& commandLine) {
    const QString line = QString::fromStdString(commandLine);
    const qsizetype at = line.indexOf(QStringLiteral("/NoLoginScreen="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        bool numeric = false;
        const double value = line.mid(at + 15).section(QLatin1Char(' '), 0, 0).toDouble(&numeric);
        if (numeric && value >= 0.5)
            return false;
    }
    return commandLine.find("/DoNotShowUI") == std::string::npos;
}

// Whether Qt can open the display it is pointed at. Qt ends a process whose display does not open, so
// when the display servers cannot be tried without Qt, a child starts Qt first.
bool displayOpens(varnel::host::DisplayCheck& check, int argc, char** argv) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(qpa && *qpa) && !(x11 && *x11) && !(wayland && *wayland))
        return false;
    // The usual case, told without a second start of Qt.
    if (check.everyDisplayOpens())
        return true;
    check.release();
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg) {
                std::cerr << "login-host: " << message.toStdString() << "\n";
                ::_exit(1);
            }
        });
        QApplication probe(argc, argv);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The arguments as they were given, taken before anything else of the process runs: the start-up of the
// libraries it loads (Qt's among them), the application and the components. The login-host that local
// users start hands them over through an anonymous file and shows this program its own masked ones; run
// straight, the password options of argv are masked here, as soon as the libraries are loaded.
// NOTE: constant-initialised, so that no constructor of the program empties it after it was filled.
constinit std::vector<std::string> gGivenArguments;

constexpr std::string_view kHandedArguments = "VARNEL_HOST_ARGUMENTS_FD=";

// NOTE: before the C library's own start-up: the environment only as handed in, no locale.
bool takeHandedArguments(char** environment) {
    long fd = -1;
    for (char** entry = environment; entry && *entry && fd < 0; ++entry) {
        const std::string_view variable = *entry;
        if (variable.substr(0, kHandedArguments.size()) != kHandedArguments)
            continue;
        const std::string_view digits = variable.substr(kHandedArguments.size());
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        fd = 0;
        for (const char digit : digits)
            fd = fd * 10 + (digit - '0');
    }
    if (fd < 0)
        return false;
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(fd), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(static_cast<int>(fd));
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t nul = std::min(all.find('\0', at), all.size());
        gGivenArguments.push_back(all.substr(at, nul - at));
        at = nul + 1;
    }
    varnel::platform::clearSecret(all);
    return !gGivenArguments.empty();
}

void takeArguments(int argc, char** argv, char** environment) {
    // The command line may hold a password: no core dump of this process.
    ::prctl(PR_SET_DUMPABLE, 0);
    if (!takeHandedArguments(environment))
        gGivenArguments.assign(argv, argv + argc);
    for (int i = 0; i < argc; ++i)
        varnel::platform::maskPasswordOptions(argv[i]);
}

// NOTE: glibc runs the program's preinit functions before the start-up of any library it loaded.
[[gnu::section(".preinit_array"), gnu::used]] void (*const kTakeArguments)(int, char**,
                                                                           char**) = takeArguments;

} // namespace

int main(int argc, char** argv) {
    ::unsetenv("VARNEL_HOST_ARGUMENTS_FD");
    if (gGivenArguments.empty())
        takeArguments(argc, argv, nullptr);
    const std::vector<std::string>& given = gGivenArguments;
    bool json = false;
    std::string commandLine;
    for (std::size_t i = 1; i < given.size(); ++i) {
        if (given[i] == "--json") {
            json = true;
            continue;
        }
        if (given[i] == "--help") {
            // The whole help: the manual page is made from it.
            std::cout
                << "Usage: login-host [--json] [OPTION...]\n"
                   "Signs a Varnel operator on: hands its command line to the sign-on control, which\n"
                   "shows the login dialog or signs on from the command line, and prints LoginComplete,\n"
                   "OperatorCancelled and the session (context id and time), as text or as one JSON object.\n"
                   "\n"
                   "Options:\n"
                   "  --json                 Print the outcome as one JSON object; a fault's reason is its\n"
                   "                         \"error\".\n"
                   "  /NoLoginScreen=1 /UserName=NAME /Password=PASSWORD\n"
                   "                         Sign on without the dialog; no display is needed. Once read,\n"
                   "                         the password is overwritten in the process's arguments.\n"
                   "  /DisableSelectHybrid=1 Do not offer the hybrid option.\n"
                   "  /DoNotShowUI           Return at once without signing anybody on.\n"
                   "  ChangeDatabase         Open the dialog to choose another data source first.\n"
                   "  --help                 Print this help and exit.\n"
                   "  --version              Print the version and exit.\n"
                   "\n"
                   "Exit status:\n"
                   "  0  Signed on.\n"
                   "  1  Cancelled: the operator left the dialog, /DoNotShowUI, or no display to show it "
                   "on.\n"
                   "  2  No session: refused (an unknown name and a wrong password look alike).\n"
                   "  3  A fault kept the sign-on from being made (the product database unreachable or\n"
                   "     unreadable, a driver missing, a timeout); the reason is on standard error.\n"
                   "\n"
                   "Environment:\n"
                   "  VARNEL_ROOT, ODBCSYSINI, ODBCINI, HOME\n"
                   "          Name the product environment; source its env.sh (made by login-admin init).\n"
                   "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM\n"
                   "          Where the dialog is shown.\n"
                   "  NOTIFY_SOCKET\n"
                   "          A service manager's socket: READY=1 is sent there once the dialog is ready\n"
                   "          for input (shown, active, the operator's box focused).\n"
                   "\n"
                   "Files:\n"
                   "  $VARNEL_ROOT/varnel.ini     The product's settings (timeouts, language, trace).\n"
                   "  $VARNEL_ROOT/registry.ini   The stored connection strings.\n"
                   "  $VARNEL_ROOT/log/login.log  The trace.\n";
            return SignedOn;
        }
        if (given[i] == "--version") {
            std::cout << "login-host (Varnel sign-on) " << VARNEL_VERSION << "\n";
            return SignedOn;
        }
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += given[i];
    }
    // The command-line sign-on needs no Qt application; without a display the dialog cannot be shown,
    // and the sign-on ends as cancelled.
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    if (needsDialog(commandLine)) {
        varnel::host::DisplayCheck check;
        if (displayOpens(check, qtArgc, argv)) {
            app = std::make_unique<QApplication>(qtArgc, argv);
            check.release();
            // A service manager that asked (NOTIFY_SOCKET) hears once the dialog is ready for input.
            varnel::platform::ui::ReadyNotice::watch();
        } else {
            std::cerr << "login-host: no display to show the dialog on; sign on from the command line with "
                         "/NoLoginScreen=1 /UserName=NAME /Password=PASSWORD\n";
        }
    }

    varnel::ctlLogin login;
    std::shared_ptr<varnel::outside::ISessionManager> manager;
    std::shared_ptr<FaultRecordingSessionManager> recorder;
    try {
        const auto connector =
            varnel::platform::newObject<varnel::outside::IConnector>(varnel::outside::CLSID_Connector);
        recorder = std::make_shared<FaultRecordingSessionManager>(connector->get_SessionManager());
        manager = recorder;
    } catch (const std::exception& e) {
        std::cerr << "login-host: the session service cannot be created: " << oneLine(e.what()) << "\n";
        return Fault;
    }
    // Asked not to show the dialog, the sign-on ends at once: nobody refused, nothing was signed on.
    const bool doNotShowUI = commandLine.find("/DoNotShowUI") != std::string::npos;
    login.put_Commandline(commandLine);
    // Read once: no copy of the password stays in this process beside the request's.
    varnel::platform::clearSecret(commandLine);
    for (std::string& argument : gGivenArguments)
        varnel::platform::clearSecret(argument);
    // newSession runs Show when there is no session yet; calling Show first and then newSession would
    // run a refused or cancelled sign-on a second time.
    const auto session = login.get_newSession(&manager);
    const bool complete = login.get_LoginComplete() != 0;
    const int cancelled = login.get_OperatorCancelled();
    const std::string& fault = recorder->fault;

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
            std::cout << "{\"contextId\":" << contextId << ",\"time\":\""
                      << varnel::platform::jsonEscape(time) << "\"}";
        else
            std::cout << "null";
        if (!session && !fault.empty())
            std::cout << ",\"error\":\"" << varnel::platform::jsonEscape(fault) << "\"";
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
        return SignedOn;
    if (!fault.empty()) {
        std::cerr << "login-host: could not sign on: " << fault << "\n";
        return Fault;
    }
    return cancelled || doNotShowUI ? Cancelled : NoSession;
}
