#pragma once
// Whole files: writes that never leave a half-written file (temporary file in the same folder, then
// rename), reads, and the lock that serialises read-modify-write cycles on the files of a folder.

#include "platform/system/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnel::platform {

// Writes the bytes to path atomically with the given mode (e.g. 0600). The folder must exist.
// Throws Error(PathFileAccess or PathNotFound) on failure; the old file is then left as it was.
// Temporary files that writers killed mid-write left behind for the same file are removed first.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// The file's bytes; nullopt when it does not exist. Throws Error(PathFileAccess) when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Mode to keep for a file that is rewritten: its current permission bits, or fallback when it is new.
mode_t existingModeOr(const std::filesystem::path& path, mode_t fallback);

// Creates the folder and any missing parents with the given mode (e.g. 0700); existing ones are left as
// they are. Throws Error(PathNotFound or PathFileAccess) when a folder cannot be created.
void createFolders(const std::filesystem::path& folder, mode_t mode);

// An exclusive lock on a folder (flock on the folder itself, so no lock file is left behind), held for
// the object's lifetime: writers of the files in it take turns across processes and threads. Readers
// need none, because every write replaces its file in one rename. Not re-entrant: a holder must not
// lock the same folder again.
class FolderLock {
public:
    // Throws Error(PathNotFound or PathFileAccess) when the folder cannot be opened or locked.
    explicit FolderLock(const std::filesystem::path& folder);

private:
    FileDescriptor fd_;
};

} // namespace varnel::platform
