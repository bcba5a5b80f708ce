#include "global/ConnectionCache.h"

#include "global/ConnectionCacheCodec.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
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

namespace varnel::global {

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

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Up to size bytes; fewer at the end of the file, none when it is not open.
    std::string read(std::size_t size) const {
        std::string bytes;
        std::array<char, kCacheFileMaxSize> buffer{};
        while (fd_ >= 0 && bytes.size() < size) {
            const ssize_t got = ::read(fd_, buffer.data(), std::min(buffer.size(), size - bytes.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
            // NOTE: a short read of a regular file is its end; asking again would only return 0.
            if (static_cast<std::size_t>(got) < std::min(buffer.size(), size))
                break;
        }
        return bytes;
    }

private:
    int fd_;
};

} // namespace

void write_connect_out_to_file(std::string file_name, std::string connect_out) {
    const support::Tracer trace("write_connect_out_to_file ");
    support::guarded(
        "Write_connect_out_to_file",
        [&] {
            trace("within write_connect_out_to_file ");
            // Encoded first: a string that cannot be stored leaves the old file in place.
            const std::string bytes = encodeConnectionCache(connect_out);
            const fs::path file = platform::toHostPath(file_name);
            keepFolderOwnerOnly(file.parent_path());
            try {
                platform::writeFileAtomically(file, bytes, kOwnerOnly);
            } catch (const platform::Error& err) {
                // A file that cannot be opened or written is no error of the writer: nothing is shown.
                trace("cache file not written: " + err.description());
            }
        },
        [](const platform::Error& err) {
            platform::MsgBox(support::errorBoxText(err), platform::MsgButtons::OK,
                             platform::MsgIcon::Critical, "Write_connect_out_to_file_err");
        });
}

fs::path cacheFileHostPath(const std::string& file_name) {
    thread_local std::pair<std::string, fs::path> last;
    std::error_code ec;
    if (last.first == file_name && !last.second.empty() && fs::exists(last.second, ec))
        return last.second;
    last = {file_name, platform::toHostPath(file_name)};
    return last.second;
}

std::string readConnectionCache(const std::string& file_name) {
    return readConnectionCacheFile(platform::toHostPath(file_name));
}

std::string readConnectionCacheFile(const fs::path& file) {
    const support::Tracer trace("odbc_Connect");
    trace("b4 CreateFile");
    std::string bytes;
    {
        const ReadOnlyFile reader(file);
        trace("b4 ReadFile");
        bytes = reader.read(kCacheFileMaxSize);
    }
    return decodeConnectionCache(bytes);
}

} // namespace varnel::global
