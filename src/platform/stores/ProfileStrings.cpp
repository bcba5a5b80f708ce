/*
 * Implements the profile-string calls on IniDocument: reads go through the shared snapshot of the
 * resolved file, and writes first create the file's folders, then change the file under its folder
 * lock.
 */
#include "platform/stores/ProfileStrings.h"

#include "platform/stores/AtomicFile.h"
#include "platform/system/Paths.h"

#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace varnel::platform {

// Size 0 returns before the name is resolved, leaving buffer untouched.
std::uint32_t GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::string& buffer,
                                       std::uint32_t size, const std::string& fileName) {
    if (size == 0)
        return 0;
    return GetPrivateProfileStringOf(section, key, defaultValue, buffer, size, profileFilePath(fileName));
}

std::uint32_t GetPrivateProfileStringOf(const std::string& section, const std::string& key,
                                        const std::string& defaultValue, std::string& buffer,
                                        std::uint32_t size, const std::filesystem::path& file) {
    if (size == 0)
        return 0;
    // Windows drops the default's trailing blanks.
    std::string value(defaultValue.substr(0, defaultValue.find_last_not_of(" \t") + 1));
    // Example: default "abc  " becomes "abc"; an all-blank default becomes empty, because
    // find_last_not_of gives npos and npos + 1 is 0.
    try {
        if (auto stored = IniDocument::snapshot(file)->get(section, key))
            value = std::move(*stored);
    } catch (const std::exception&) {
        // An unreadable file reads like a missing one, as on Windows.
    }
    // size - 1 leaves the room a C buffer needs for its terminating zero, so size 1 always gives
    // an empty result and returns 0.
    buffer = value.substr(0, size - 1);
    return static_cast<std::uint32_t>(buffer.size());
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                const std::string& fileName) {
    try {
        const fs::path path = profileFilePath(fileName);
        // Folders are created 0700 and a new file 0644; any exception, from resolving the path to
        // saving, becomes false.
        createFolders(path.parent_path(), 0700);
        IniDocument::update(path, 0644, [&](IniDocument& document) { document.set(section, key, value); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace varnel::platform
