/*
 * Replaces a file so that readers see either its old or its new contents. The steps run in order:
 * write a uniquely named temporary in the same folder, set its mode, flush it, close it, rename it
 * over the target, then flush the folder. Before each write, temporaries left by writers that are
 * no longer running are removed, and a TemporaryFile guard unlinks this write's temporary if any
 * step before the rename fails. Helpers read a whole file, create a folder chain with an exact
 * mode, hold an exclusive folder lock and look up a file's mode.
 */
#include "platform/stores/AtomicFile.h"

#include "platform/system/FileDescriptor.h"
#include "platform/vb/Error.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

// A missing path part maps to PathNotFound and any other errno to PathFileAccess; the message
// names the failing step.
[[noreturn]] void fail(const fs::path& path, const char* step, int error) {
    const bool folderMissing = error == ENOENT || error == ENOTDIR;
    throw Error(folderMissing ? errnum::PathNotFound : errnum::PathFileAccess,
                "Cannot write file '" + path.string() + "' (" + step + "): " + std::strerror(error));
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(path, "write", errno);
        }
        // A write may take fewer bytes than asked, so the loop continues: 10000 bytes written as
        // 8192 and then 1808 take two rounds.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Temporary files are ".NAME.tmp-PID-XXXXXX": the writer's process id tells whether one is still in use.
std::string temporaryPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

bool processIsGone(std::string_view pid) {
    int id = 0;
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), id);
    // Text that is not wholly a positive decimal number, such as "12a" or "0", counts as a live
    // writer, so its file is kept.
    if (error != std::errc() || end != pid.data() + pid.size() || id <= 0)
        return false;
    // Signal 0 only checks whether the process exists. EPERM means it exists under another user,
    // so only ESRCH counts as gone.
    return ::kill(id, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of this file whose writers are no longer running (killed mid-write).
void removeStaleTemporaries(const fs::path& folder, const fs::path& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        return;
    const std::string prefix = temporaryPrefix(path);
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        // For ".odbc.ini.tmp-4321-Ab3xYz" the writer's id is "4321", the part before the next
        // dash. This process's own temporaries are kept because it is still running.
        if (dash != std::string_view::npos && processIsGone(rest.substr(0, dash)))
            ::unlinkat(::dirfd(directory.get()), entry->d_name, 0);
    }
}

} // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    removeStaleTemporaries(folder, path);
    std::string pattern =
        (folder / (temporaryPrefix(path) + std::to_string(::getpid()) + "-XXXXXX")).string();
    FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.valid())
        fail(path, "create temporary file", errno);
    TemporaryFile temporary(pattern);

    writeAll(file.get(), bytes, path);
    // The mode is set before the rename, so the file never appears under its final name with the
    // temporary's 0600.
    if (::fchmod(file.get(), mode & 07777) != 0)
        fail(path, "set mode", errno);
    if (::fsync(file.get()) != 0)
        fail(path, "flush", errno);
    if (file.close() != 0)
        fail(path, "close", errno);
    // The temporary sits in the target's folder so the rename stays on one filesystem, where it
    // replaces the target in one step.
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        fail(path, "replace", errno);
    temporary.release();

    // The new file is in place already; a folder that cannot be flushed does not undo that.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        ::fsync(directory.get());
}

mode_t existingModeOr(const fs::path& path, mode_t fallback) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fallback;
    // Only the permission and set-id bits are returned. Any stat failure, not just a missing file,
    // gives fallback.
    return info.st_mode & 07777;
}

void createFolders(const fs::path& folder, mode_t mode) {
    fs::path current;
    // Folders are created from the root down: "/a/b" tries "/", then "/a", then "/a/b". The empty
    // last component left by a trailing slash is skipped.
    for (const fs::path& part : fs::absolute(folder).lexically_normal()) {
        if (part.empty())
            continue;
        current /= part;
        if (::mkdir(current.c_str(), mode & 07777) == 0) {
            // mkdir applies the umask; the caller asked for this exact mode.
            ::chmod(current.c_str(), mode & 07777);
            continue;
        }
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means the entry is not a folder or could not be examined, so it is reported
        // as ENOTDIR under PathNotFound.
        const bool pathMissing = error == ENOENT || error == ENOTDIR || error == EEXIST;
        throw Error(pathMissing ? errnum::PathNotFound : errnum::PathFileAccess,
                    "Cannot create folder '" + current.string() +
                        "': " + std::strerror(error == EEXIST ? ENOTDIR : error));
    }
}

FolderLock::FolderLock(const fs::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_) {
        const int error = errno;
        throw Error(error == ENOENT || error == ENOTDIR ? errnum::PathNotFound : errnum::PathFileAccess,
                    "Cannot open the folder '" + folder.string() + "': " + std::strerror(error));
    }
    // flock blocks until other holders release the folder, and an interrupted wait is retried. The
    // lock is held for as long as fd_ stays open.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw Error(errnum::PathFileAccess,
                        "Cannot lock the folder '" + folder.string() + "': " + std::strerror(errno));
    }
}

std::optional<std::string> readFileBytes(const fs::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing file gives nullopt, while an empty file gives an empty string.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw Error(errnum::PathFileAccess,
                    "Cannot read file '" + path.string() + "': " + std::strerror(errno));
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(errnum::PathFileAccess,
                        "Cannot read file '" + path.string() + "': " + std::strerror(errno));
        if (got == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace varnel::platform
