#pragma once
// A real process of the test's own, under a program file name of its choosing: a copy of sleep.

#include "fixtures/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varnel::test {

class TestProcess {
public:
    // Starts "<folder>/<exeName> 120"; with runAs set (a root test only), as that user.
    explicit TestProcess(const std::string& exeName, std::optional<uid_t> runAs = std::nullopt) {
        std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
        const std::filesystem::path program = folder_.path() / exeName;
        std::filesystem::copy_file("/bin/sleep", program);
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        pid_ = ::fork();
        if (pid_ == 0) {
            if (runAs && (::setgid(*runAs) != 0 || ::setuid(*runAs) != 0))
                ::_exit(126);
            ::execl(program.c_str(), exeName.c_str(), "120", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Let the child reach its own program before anyone looks for it.
        for (int i = 0; i < 200 && !runsProgram(exeName); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    ~TestProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits up to two seconds for the process to end; true when a SIGKILL ended it.
    bool killed() {
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    bool running() {
        int status = 0;
        return !reaped_ && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    bool runsProgram(const std::string& exeName) const {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec);
        return !ec && exe.filename() == exeName;
    }

    TempDir folder_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

} // namespace varnel::test
