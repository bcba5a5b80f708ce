// login-host: starts the sign-on program with the command line's password out of sight. That program loads
// some eighty libraries before its first code runs, and all that while every local user may read its
// arguments (/proc/PID/cmdline, ps). This one loads the C library alone: it hands the program the arguments
// as given through an anonymous file (named in VARNEL_HOST_ARGUMENTS_FD, readable by this user only) and
// the program's own arguments with every password masked.
// NOTE: it uses nothing of the C++ library, so that the linker leaves that out (--as-needed).

#include "platform/vb/Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kFault = 3; // login-host's exit status of a sign-on a fault kept from being made

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "login-host: %s: %s\n", what, std::strerror(errno));
    std::exit(kFault);
}

void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("cannot hand the program its arguments");
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Not close-on-exec: the program inherits it.
    const int arguments = ::memfd_create("varnel-arguments", 0);
    if (arguments < 0)
        fail("cannot hand the program its arguments");
    for (int i = 0; i < argc; ++i)
        writeAll(arguments, argv[i], std::strlen(argv[i]) + 1);
    if (::lseek(arguments, 0, SEEK_SET) != 0)
        fail("cannot hand the program its arguments");
    for (int i = 1; i < argc; ++i)
        varnel::platform::maskPasswordOptions(argv[i]);

    char number[16];
    std::snprintf(number, sizeof number, "%d", arguments);
    if (::setenv("VARNEL_HOST_ARGUMENTS_FD", number, 1) != 0)
        fail("cannot hand the program its arguments");

    // The program lies where the installation (and the build) puts it, relative to this one; never on a
    // search path.
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        fail("cannot find its own folder");
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    const char* relative = "/" VARNEL_HOST_PROGRAM;
    if (!slash || static_cast<std::size_t>(slash - program) + std::strlen(relative) >= sizeof program)
        fail("cannot find its own folder");
    std::strcpy(slash, relative);
    ::execv(program, argv);
    std::fprintf(stderr, "login-host: cannot start %s: %s\n", program, std::strerror(errno));
    return kFault;
}
