/*
 * Converts stored Windows paths to host paths under the product root and back. toHostPath chooses
 * a drive folder, either from a drive letter (z: is /, any other letter is drive_<letter>) or from
 * the current folder. It then appends the components one by one, matching existing entries without
 * regard to case through findIgnoringCase and its cache. toWindowsPath goes the other way through
 * splitHostPath. The only shared state is that cache, which a mutex guards, and productRoot reads
 * the environment on every call.
 */
#include "platform/system/Paths.h"

#include "platform/system/FileIdentity.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so with HOME set to nothing the password database is
    // asked instead.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

fs::path homeFolder() {
    if (auto home = environment("HOME"))
        return *home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return fs::temp_directory_path();
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (isSeparator(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing; any error
    // counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

// The entry of folder whose name equals name without regard to case; the smallest such name when
// several differ only in case, so that the choice does not depend on the order of the listing.
std::optional<std::string> listIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<std::string> best;
    for (const fs::directory_entry& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (asciiEqualsIgnoringCase(candidate, name) && (!best || candidate < *best))
            best = std::move(candidate);
    }
    return best;
}

// A lookup made in a folder holds while the folder stays as it was: a name looked up on every showing (a
// profile file that is not there) then costs one stat, not a listing.
std::optional<std::string> findIgnoringCase(const fs::path& folder, const std::string& name) {
    struct Lookup {
        FileIdentity folder;
        std::optional<std::string> match;
    };
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, Lookup> lookups;
    const FileIdentity identity = FileIdentity::of(folder);
    // A folder whose identity does not exist is neither listed nor cached.
    if (!identity.exists())
        return std::nullopt;
    const auto key = std::make_pair(folder.string(), name);
    {
        std::lock_guard lock(mutex);
        // An entry is reused only while the folder's identity still matches; the lock is not held
        // during the listing below.
        if (const auto found = lookups.find(key); found != lookups.end() && found->second.folder == identity)
            return found->second.match;
    }
    std::optional<std::string> match = listIgnoringCase(folder, name);
    // The result is stored only when the identity reports settled(); otherwise the next call lists
    // the folder again.
    if (identity.settled()) {
        std::lock_guard lock(mutex);
        constexpr std::size_t kKept = 256; // a few profile and help files; never a growing list
        // At 256 entries the whole map is emptied rather than one entry evicted, which keeps its
        // size bounded.
        if (lookups.size() >= kKept)
            lookups.clear();
        lookups[key] = Lookup{identity, match};
    }
    return match;
}

fs::path driveFolder(char letter) {
    const char lower = asciiLower(letter);
    // Letters of either case work: 'D' becomes productRoot()/drive_d.
    if (lower == 'z')
        return "/";
    return productRoot() / (std::string("drive_") + lower);
}

bool isDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The drive letter a host path lies on, and the rest of it below that drive's folder.
std::pair<char, fs::path> splitHostPath(const fs::path& hostPath) {
    // Both paths are made absolute and normalized so that lexically_relative compares like with
    // like; no symlinks are resolved.
    const fs::path path = fs::absolute(hostPath).lexically_normal();
    const fs::path root = fs::absolute(productRoot()).lexically_normal();
    const fs::path relative = path.lexically_relative(root);
    auto it = relative.begin();
    if (it != relative.end()) {
        const std::string first = it->string();
        // Only a first component of exactly drive_ plus one lowercase letter other than z counts.
        // For example, <root>/drive_c/windows/x.ini gives ('c', windows/x.ini). Anything else,
        // including a path outside the root whose relative form starts with .., falls back to z:
        // with the path below /.
        if (first.size() == 7 && first.starts_with("drive_") &&
            std::islower(static_cast<unsigned char>(first[6])) && first[6] != 'z') {
            fs::path rest;
            for (++it; it != relative.end(); ++it)
                rest /= *it;
            return {first[6], rest};
        }
    }
    return {'z', path.relative_path()};
}

} // namespace

fs::path productRoot() {
    if (auto root = environment("VARNEL_ROOT"))
        return *root;
    if (auto dataHome = environment("XDG_DATA_HOME"); dataHome && fs::path(*dataHome).is_absolute())
        return fs::path(*dataHome) / "varnel";
    return homeFolder() / ".local" / "share" / "varnel";
}

fs::path windowsFolder() {
    return productRoot() / "drive_c" / "windows";
}

fs::path toHostPath(const std::string& windowsPath) {
    std::string_view rest = windowsPath;
    fs::path driveRoot;
    fs::path result;
    // A letter followed by a colon selects that drive, so D:foo and d:\foo both start at drive_d.
    // Without a letter, a leading separator means the root of the current folder's drive, and
    // anything else means the current folder.
    if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
        driveRoot = driveFolder(rest[0]);
        result = driveRoot;
        rest.remove_prefix(2);
    } else {
        const fs::path current = fs::current_path();
        driveRoot = driveFolder(splitHostPath(current).first);
        result = !rest.empty() && isSeparator(rest.front()) ? driveRoot : current;
    }

    // resolving stays true only while every prefix exists; after the first missing component,
    // later ones keep their given case and no folders are listed.
    bool resolving = entryExists(result);
    for (const std::string& part : splitComponents(rest)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // As on Windows, ".." stops at the root of the drive.
            if (result != driveRoot && result.has_relative_path())
                result = result.parent_path();
            resolving = entryExists(result);
            continue;
        }
        // An entry with the exact case is used as it is; only a miss starts the search without
        // regard to case.
        if (resolving && !entryExists(result / part)) {
            if (auto match = findIgnoringCase(result, part)) {
                result /= *match;
                continue;
            }
            resolving = false;
        }
        result /= part;
    }
    return result;
}

std::string toWindowsPath(const fs::path& hostPath) {
    const auto [drive, rest] = splitHostPath(hostPath);
    // <root>/drive_c/windows/a.ini becomes c:\windows\a.ini, and an empty rest yields just the
    // root, such as c:\.
    std::string text = std::string(1, drive) + ":\\";
    bool first = true;
    for (const fs::path& part : rest) {
        if (part.empty())
            continue;
        if (!first)
            text += '\\';
        text += part.string();
        first = false;
    }
    return text;
}

fs::path profileFilePath(const std::string& fileName) {
    // A bare name such as download.ini becomes c:\windows\download.ini. A name with any separator
    // is converted as given, and a relative one is resolved against the current folder.
    if (fileName.find_first_of("\\/") == std::string::npos)
        return toHostPath("c:\\windows\\" + fileName);
    return toHostPath(fileName);
}

} // namespace varnel::platform
