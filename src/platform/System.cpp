/*
 * Linux versions of a few Windows system calls: a fixed platform id, the host name with Windows
 * error codes, the folder of the loaded module found through dladdr, and event processing through
 * the user interface. A test hook, stored under a mutex, makes GetComputerNameA fail with a chosen
 * code.
 */
#include "platform/System.h"

#include "platform/UserInterface.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace varnel::platform {

namespace {

// What Windows reports when the buffer is too small for the name and its terminating NUL.
constexpr std::uint32_t kErrorBufferOverflow = 111;

std::mutex forcedFailureMutex;
// Set by forceComputerNameFailureForTest; while it holds a code, GetComputerNameA returns that
// code without asking the system.
std::optional<std::uint32_t> forcedFailure;

std::optional<std::uint32_t> currentForcedFailure() {
    std::lock_guard lock(forcedFailureMutex);
    return forcedFailure;
}

} // namespace

std::int32_t GetVersionExA_PlatformId() {
    return 2;
}

bool GetComputerNameA(std::string& name, std::uint32_t size, std::uint32_t& lastError) {
    if (const auto error = currentForcedFailure()) {
        lastError = *error;
        return false;
    }
    std::vector<char> buffer(size);
    // size counts the terminating NUL: a 4-character name needs size 5, and anything smaller
    // yields 111.
    if (size == 0 || ::gethostname(buffer.data(), buffer.size()) != 0) {
        lastError =
            size == 0 || errno == ENAMETOOLONG ? kErrorBufferOverflow : static_cast<std::uint32_t>(errno);
        return false;
    }
    // A truncated name need not be terminated.
    if (!std::memchr(buffer.data(), '\0', buffer.size())) {
        lastError = kErrorBufferOverflow;
        return false;
    }
    name = buffer.data();
    return true;
}

void forceComputerNameFailureForTest(std::optional<std::uint32_t> error) {
    std::lock_guard lock(forcedFailureMutex);
    forcedFailure = error;
}

std::string componentFolder() {
    Dl_info info{};
    // dladdr on a function of this library gives the path of the shared object that holds it; when
    // that fails, the result is empty.
    if (::dladdr(reinterpret_cast<const void*>(&componentFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        file = std::filesystem::absolute(info.dli_fname, error);
    return file.parent_path().string();
}

void DoEvents() {
    userInterface()->processEvents();
}

} // namespace varnel::platform
