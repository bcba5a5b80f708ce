// A host program as a product would write one: it hands its command line to the sign-on control and
// reports the outcome. Built against the installed package only.

#include <varnel/control/ctlLogin.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    varnel::ctlLogin login;
    login.put_Commandline(commandLine);
    const auto session = login.get_newSession();
    std::cout << "LoginComplete: " << login.get_LoginComplete() << "\n"
              << "Session: "
              << (session ? "context " + std::to_string(session->get_SessionContext()->get_ContextId())
                          : "none")
              << "\n";
    return session ? 0 : 2;
}
