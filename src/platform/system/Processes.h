#pragma once
// Running processes (the Tool Help snapshot, OpenProcess and TerminateProcess) read from /proc.
// Safe form of this port: a process can be opened, and so ended, only when it belongs to the calling
// user; processes of other users are listed but never opened.

#include "platform/system/FileDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

// One entry of a process snapshot, like PROCESSENTRY32: the process id and the executable's file name
// (of /proc/<pid>/exe, or the kernel's command name when that cannot be read), at most 259 characters.
struct ProcessEntry {
    std::int32_t th32ProcessID = 0;
    std::string szExeFile;
};

// CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) walked with Process32First / Process32Next.
std::vector<ProcessEntry> processSnapshot();

// A process opened for ending it (OpenProcess); the handle is a pidfd, so it keeps naming the process it
// was opened on even when the process id is reused later.
class ProcessHandle {
public:
    // Null when the process is gone or is not the calling user's own.
    static std::optional<ProcessHandle> open(std::int32_t processId);

    // The executable's file name as the snapshot gives it, read again for the opened process.
    std::string exeFile() const;
    // TerminateProcess: ends the process at once (SIGKILL). False when it could not be signalled.
    bool terminate();

private:
    ProcessHandle(int fd, std::int32_t processId) : fd_(fd), processId_(processId) {}
    FileDescriptor fd_;
    std::int32_t processId_ = 0;
};

} // namespace varnel::platform
