/*
 * Answers platform queries: a fixed platform id, the computer name, the folder of the loaded
 * library file, and one pass of the event loop. GetComputerNameA first asks a source installed
 * through installComputerNameSource, which a mutex guards so that installing and reading may
 * happen on different threads. It falls back to gethostname only while that source is empty.
 */
#include "platform/system/System.h"

#include "platform/interaction/UserInterface.h"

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

std::mutex sourceMutex;
ComputerNameSource installedSource;

// The source is copied under the lock, so a call made through it runs unlocked and may itself
// install a new source.
ComputerNameSource sourceInUse() {
    const std::lock_guard lock(sourceMutex);
    return installedSource;
}

} // namespace

std::int32_t GetVersionExA_PlatformId() {
    return 2;
}

bool GetComputerNameA(std::string& name, std::uint32_t size, std::uint32_t& lastError) {
    if (const ComputerNameSource source = sourceInUse())
        return source(name, size, lastError);
    std::vector<char> buffer(size);
    // A size of zero is refused before gethostname is called and is reported as a buffer overflow,
    // like a name that does not fit.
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

void installComputerNameSource(ComputerNameSource source) {
    const std::lock_guard lock(sourceMutex);
    installedSource = std::move(source);
}

std::string componentFolder() {
    Dl_info info{};
    // dladdr on this function's own address names the shared object that contains it, so the
    // folder is the library's rather than the executable's.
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
