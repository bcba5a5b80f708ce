// login-dismiss: sets the calling user's named event so that a waiting sign-on closes.

#include "platform/system/NamedEvent.h"
#include "platform/vb/Error.h"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Used when no NAME is given; the sign-on and login-dismiss must agree on it.
constexpr const char* kDefaultEvent = "ShellLoginDismiss";

// The values are the exit statuses the help lists.
enum ExitCode { Dismissed = 0, NothingWaiting = 1, Failed = 2 };

// The whole help: --help prints it, and the manual page is made from it.
void printUsage(std::ostream& out) {
    // Written to standard output for --help, and to standard error before status 2 for an
    // unexpected argument.
    out << "Usage: login-dismiss [NAME]\n"
           "Dismisses a sign-on of this user that waits on the named event NAME (default "
        << kDefaultEvent
        << "): the waiting dialog closes as if cancelled.\n"
           "\n"
           "Options:\n"
           "  --help     Print this help and exit.\n"
           "  --version  Print the version and exit.\n"
           "\n"
           "Exit status:\n"
           "  0  Dismissed.\n"
           "  1  No sign-on of this user is waiting on the event.\n"
           "  2  Any other error.\n"
           "\n"
           "Environment:\n"
           "  XDG_RUNTIME_DIR\n"
           "          When it is a folder of the user with mode 0700, the event is a file there;\n"
           "          otherwise an object in /dev/shm. The sign-on and login-dismiss must see the same.\n";
}

} // namespace

// --help, -h and --version end at once, even after a name. A second name, or any word starting
// with '-' other than "-" itself, gives status 2. A lone "-" is taken as a name.
int main(int argc, char* argv[]) {
    std::string name = kDefaultEvent;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(std::cout);
            return Dismissed;
        }
        if (argument == "--version") {
            std::cout << "login-dismiss (Varnel sign-on) " << VARNEL_VERSION << "\n";
            return Dismissed;
        }
        if (named || (argument.starts_with('-') && argument != "-")) {
            std::cerr << "login-dismiss: unexpected argument \"" << argument << "\"\n";
            printUsage(std::cerr);
            return Failed;
        }
        name = argument;
        named = true;
    }

    try {
        // An empty result means no event of that name exists for this user, which is the "nothing
        // waiting" case with status 1.
        const auto event = varnel::platform::NamedEvent::open(name);
        if (!event) {
            std::cerr << "login-dismiss: no sign-on is waiting (no event \"" << name << "\" for this user)\n";
            return NothingWaiting;
        }
        // A failure to set the event gives status 2, as does any exception thrown while opening or
        // setting it.
        if (!event->set()) {
            std::cerr << "login-dismiss: could not set the event \"" << name << "\"\n";
            return Failed;
        }
        return Dismissed;
    } catch (const std::exception& e) {
        std::cerr << "login-dismiss: " << e.what() << "\n";
        return Failed;
    }
}
