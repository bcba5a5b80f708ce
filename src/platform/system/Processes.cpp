#include "platform/system/Processes.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// MAX_PATH less the terminating NUL of the entry's name field.
constexpr std::size_t kExeFileLength = 259;

fs::path procFolder(std::int32_t processId) {
    return fs::path("/proc") / std::to_string(processId);
}

std::string exeFileOf(std::int32_t processId) {
    std::error_code ec;
    std::string name = fs::read_symlink(procFolder(processId) / "exe", ec).filename().string();
    // NOTE: the kernel marks the link of a replaced or removed program file with this suffix.
    constexpr std::string_view deleted = " (deleted)";
    if (!ec && name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    if (ec || name.empty()) {
        std::ifstream comm(procFolder(processId) / "comm");
        std::getline(comm, name);
    }
    return name.substr(0, kExeFileLength);
}

// The real and effective user of a process from /proc/<pid>/status; nullopt when it cannot be read.
std::optional<std::pair<uid_t, uid_t>> usersOf(std::int32_t processId) {
    std::ifstream status(procFolder(processId) / "status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Uid:"))
            continue;
        std::istringstream fields(line.substr(4));
        long long real = -1;
        long long effective = -1;
        if (fields >> real >> effective)
            return std::pair{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
    }
    return std::nullopt;
}

bool isProcessId(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::vector<ProcessEntry> processSnapshot() {
    std::vector<ProcessEntry> entries;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator("/proc", ec)) {
        const std::string name = item.path().filename().string();
        if (!isProcessId(name))
            continue;
        const auto processId = static_cast<std::int32_t>(std::stol(name));
        std::string exe = exeFileOf(processId);
        // A process that ended while the folder was read has no name left.
        if (!exe.empty())
            entries.push_back({processId, std::move(exe)});
    }
    return entries;
}

std::optional<ProcessHandle> ProcessHandle::open(std::int32_t processId) {
    if (processId <= 0)
        return std::nullopt;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0u));
    if (fd < 0)
        return std::nullopt;
    ProcessHandle handle(fd, processId);
    // Read after the pidfd is held: a process id reused in between now names the process the pidfd holds.
    const auto users = usersOf(processId);
    const uid_t self = ::getuid();
    if (!users || users->first != self || users->second != self)
        return std::nullopt;
    return handle;
}

std::string ProcessHandle::exeFile() const {
    return exeFileOf(processId_);
}

bool ProcessHandle::terminate() {
    return fd_ && ::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0u) == 0;
}

} // namespace varnel::platform
