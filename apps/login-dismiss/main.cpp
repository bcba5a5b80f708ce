// login-dismiss: sets the calling user's named event so that a waiting sign-on closes.

#include "platform/Error.h"
#include "platform/NamedEvent.h"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr const char* kDefaultEvent = "ShellLoginDismiss";

enum ExitCode { Dismissed = 0, NothingWaiting = 1, Failed = 2 };

void printUsage(std::ostream& out) {
    out << "Usage: login-dismiss [NAME]\n"
           "Dismisses a sign-on of this user that waits on the event NAME (default "
        << kDefaultEvent
        << ").\n"
           "Exit status: 0 dismissed, 1 no sign-on is waiting, 2 other errors.\n";
}

} // namespace

int main(int argc, char* argv[]) {
    std::string name = kDefaultEvent;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(std::cout);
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
        const auto event = varnel::platform::NamedEvent::open(name);
        if (!event) {
            std::cerr << "login-dismiss: no sign-on is waiting (no event \"" << name << "\" for this user)\n";
            return NothingWaiting;
        }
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
