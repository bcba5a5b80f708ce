#include "connection/ConnectionCache.h"

#include "connection/ConnectionCacheCodec.h"
#include "connection/ProductKeywords.h"
#include "platform/stores/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "platform/system/Paths.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnel::connection {

namespace {

constexpr mode_t kOwnerOnly = 0600;

bool isInside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    const fs::path f = fs::weakly_canonical(folder, ec);
    const auto [end, _] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return !ec && end == f.end();
}

// NOTE: the cache folder is the product's own only when it lies in the product root; a folder elsewhere
// (z:\tmp) is never re-moded, the file in it is owner-only all the same.
void keepFolderOwnerOnly(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) == 0 || !isInside(folder, platform::productRoot()))
        return;
    ::chmod(folder.c_str(), info.st_mode & 0700);
}

// Up to size bytes of the file; fewer at its end, none when it cannot be opened.
std::string readHead(const fs::path& path, std::size_t size) {
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    std::array<char, kCacheFileMaxSize> buffer{};
    while (file && bytes.size() < size) {
        const ssize_t got = ::read(file.get(), buffer.data(), std::min(buffer.size(), size - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace

std::optional<support::Notice> write_connect_out_to_file(std::string file_name, std::string connect_out) {
    const support::Tracer trace("write_connect_out_to_file ");
    std::optional<support::Notice> notice;
    support::guarded(
        "Write_connect_out_to_file",
        [&] {
            trace("within write_connect_out_to_file ");
            // Only the product's keywords are kept: a driver's own settings come from its data source.
            // Encoded first: a string that cannot be stored leaves the old file in place.
            const std::string bytes = encodeConnectionCache(withProductKeywordsOnly(connect_out));
            const fs::path file = platform::toHostPath(file_name);
            keepFolderOwnerOnly(file.parent_path());
            try {
                platform::writeFileAtomically(file, bytes, kOwnerOnly);
            } catch (const platform::Error& err) {
                // A file that cannot be opened or written is no error of the writer: nothing is shown.
                trace("cache file not written: " + err.description());
            }
        },
        [&](const platform::Error& err) {
            notice = support::Notice::error(err, "Write_connect_out_to_file_err");
        });
    return notice;
}

fs::path CacheFilePath::operator()(const std::string& file_name) {
    std::error_code ec;
    if (storedName_ == file_name && !hostPath_.empty() && fs::exists(hostPath_, ec))
        return hostPath_;
    storedName_ = file_name;
    hostPath_ = platform::toHostPath(file_name);
    return hostPath_;
}

std::string readConnectionCache(const std::string& file_name) {
    return readConnectionCacheFile(platform::toHostPath(file_name));
}

std::string readConnectionCacheFile(const fs::path& file) {
    const support::Tracer trace("odbc_Connect");
    trace("b4 CreateFile");
    trace("b4 ReadFile");
    return decodeConnectionCache(readHead(file, kCacheFileMaxSize));
}

} // namespace varnel::connection
