#pragma once
// Whole files: writes that never leave a half-written file (temporary file in the same folder, then
// rename), and reads.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnel::platform {

// Writes the bytes to path atomically with the given mode (e.g. 0600). The folder must exist.
// Throws Error(PathFileAccess or PathNotFound) on failure; the old file is then left as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// The file's bytes; nullopt when it does not exist. Throws Error(PathFileAccess) when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Mode to keep for a file that is rewritten: its current permission bits, or fallback when it is new.
mode_t existingModeOr(const std::filesystem::path& path, mode_t fallback);

// Creates the folder and any missing parents with the given mode (e.g. 0700); existing ones are left as
// they are. Throws Error(PathNotFound or PathFileAccess) when a folder cannot be created.
void createFolders(const std::filesystem::path& folder, mode_t mode);

} // namespace varnel::platform
