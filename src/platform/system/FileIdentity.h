#pragma once
// What tells one state of a file or folder from another without reading it: which one it is, its size
// and its times. A file rewritten by rename is a new inode; one changed in place, or a folder that
// gained or lost a name, changes its times. What was read from it holds while this stays the same.

#include <filesystem>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace varnel::platform {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1; // -1: there is nothing under the name
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const std::filesystem::path& path) {
        FileIdentity identity;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0)
            identity = {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
        return identity;
    }
    bool exists() const { return size >= 0; }

    // A change within one tick of the file system's clock after the last one leaves the times as they
    // were: only a state older than any tick is certain to show its next change.
    bool settled() const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        constexpr long long kTick = 100'000'000; // ns, well over any file system's clock tick
        const auto ns = [](const timespec& t) {
            return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        return ns(now) - ns(modified) > kTick && ns(now) - ns(changed) > kTick;
    }

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) &&
               same(changed, o.changed);
    }

private:
    static bool same(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

} // namespace varnel::platform
