#pragma once
// What the fuzz targets share: a check that aborts (the fuzzer's finding), and a folder of their own on
// a RAM-backed file system so that targets that write files run fast.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace varnel::fuzz {

// Aborts, naming the check that failed, when the condition does not hold.
inline void require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at %s:%d\n", file, line);
        std::abort();
    }
}

// /dev/shm/varnel-fuzz-<pid>/<name>, created once per process.
inline std::filesystem::path ramFolder(const std::string& name) {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::filesystem::path folder = base / ("varnel-fuzz-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace varnel::fuzz
