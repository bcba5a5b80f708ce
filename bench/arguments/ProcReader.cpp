// What another local user sees of a program's arguments.
//   proc-reader NAME: scans /proc as fast as it can for processes of the command name given and reads
//     their command lines, until it is ended (SIGTERM, SIGINT); prints how many such processes it saw,
//     and in how many of them it read a "/Password=" value that was not yet masked.
//   proc-reader --window PROGRAM ARGUMENT...: starts the program with a password option added (so that
//     this reader's own arguments, which its child shows until it runs the program, hold none) and reads
//     the child's command line over and over until it shows the password masked; prints the
//     microseconds from the first read that showed the password to the last (0: none showed it).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

std::string readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Whether the command line holds a password option whose value is not all 'x'.
bool showsPassword(const std::string& commandLine) {
    for (std::size_t at = commandLine.find("/Password="); at != std::string::npos;
         at = commandLine.find("/Password=", at + 1)) {
        for (std::size_t i = at + 10;
             i < commandLine.size() && commandLine[i] != '\0' && commandLine[i] != ' '; ++i)
            if (commandLine[i] != 'x')
                return true;
    }
    return false;
}

} // namespace

namespace {

int finish(bool shown, std::chrono::steady_clock::time_point start,
           std::chrono::steady_clock::time_point last) {
    std::printf("%lld\n",
                shown ? static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::microseconds>(last - start).count())
                      : 0LL);
    return 0;
}

int window(char** command) {
    using Clock = std::chrono::steady_clock;
    std::vector<char*> arguments;
    for (char** argument = command; *argument; ++argument)
        arguments.push_back(*argument);
    std::string password = "/Password=WINDOW1";
    arguments.push_back(password.data());
    arguments.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    const std::string path = "/proc/" + std::to_string(child) + "/cmdline";
    Clock::time_point firstShown = start;
    Clock::time_point lastShown = start;
    bool shown = false;
    // Until the program shows its password masked (or has ended): before its exec the child shows this
    // reader's arguments, which hold none.
    for (;;) {
        const std::string commandLine = readSmall(path);
        if (showsPassword(commandLine)) {
            lastShown = Clock::now();
            if (!shown)
                firstShown = lastShown;
            shown = true;
        } else if (commandLine.find("/Password=x") != std::string::npos) {
            break;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return finish(shown, firstShown, lastShown);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return finish(shown, firstShown, lastShown);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--window") == 0)
        return window(argv + 2);
    if (argc != 2) {
        std::fprintf(stderr, "usage: proc-reader COMMAND-NAME\n");
        return 2;
    }
    const std::string name = std::string(argv[1]) + "\n";
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    std::set<long> seen;
    std::set<long> caught;
    while (!stopping) {
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return 1;
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0 || caught.count(pid))
                continue;
            const std::string base = std::string("/proc/") + entry->d_name;
            if (readSmall(base + "/comm") != name)
                continue;
            seen.insert(pid);
            if (showsPassword(readSmall(base + "/cmdline")))
                caught.insert(pid);
        }
        ::closedir(proc);
    }
    std::printf("%zu %zu\n", seen.size(), caught.size());
    return 0;
}
