/*
 * Reads and writes INI files in the manner of the Windows private profile functions, on top of
 * SimpleIni. IniDocument loads a whole file, answers lookups with section and key names trimmed,
 * and on save writes the whole file atomically with the trailing comments that the library would
 * drop. snapshot shares read-only documents between callers and reloads one only when the file's
 * stat identity changes; GetPrivateProfileStringA reads through it. WritePrivateProfileStringA
 * loads a fresh document, sets one value and saves, reporting any failure as false.
 */
#include "platform/ProfileStrings.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// Only the char interface is used and bytes pass through unchanged, so no character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

constexpr std::string_view kBlanks = " \t";

// Only spaces and tabs count as blanks; other whitespace stays part of a name or value.
std::string_view trimmed(std::string_view text) {
    return trimmedView(text, kBlanks);
}

std::string trimmedCopy(const std::string& text) {
    return std::string(trimmed(text));
}

bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

// A missing file, or a path through something that is not a folder, gives nullopt so callers treat
// it as empty; any other open or read error throws.
std::optional<std::string> readWholeFile(const fs::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw Error(errnum::PathFileAccess,
                    "Cannot read file '" + path.string() + "': " + std::strerror(errno));
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        // A read interrupted by a signal is retried instead of being reported.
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

// A final newline adds no empty last line: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the
// empty middle line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A line the INI library turns into a section or a key (the rules of its parser).
bool isEntryLine(std::string_view line) {
    // "[x" without a closing bracket is not an entry, and neither is "=v", whose equals sign comes
    // first.
    const std::string_view text = trimmed(line);
    if (text.empty() || isCommentStart(text.front()))
        return false;
    if (text.front() == '[')
        return text.find(']') != std::string_view::npos;
    const auto equals = text.find('=');
    return equals != std::string_view::npos && equals > 0;
}

// The INI library keeps comments only in front of a section or key, so the comments after the last
// entry would be lost on save; they are kept here and written back at the end.
std::string trailingComments(std::string_view text) {
    // A leading byte-order mark is removed so that it does not hide a comment or entry on the
    // first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::vector<std::string_view> lines = splitLines(text);
    std::size_t start = 0;
    const auto lastEntry = std::find_if(lines.rbegin(), lines.rend(), isEntryLine);
    if (lastEntry != lines.rend()) {
        start = static_cast<std::size_t>(lines.rend() - lastEntry);
    } else {
        // Without entries the leading comment block is the file comment, which the library keeps.
        while (start < lines.size() && !lines[start].empty() && isCommentStart(lines[start].front()))
            ++start;
    }

    std::vector<std::string_view> kept;
    // After the last entry only blank and comment lines are kept; any other line is left out.
    for (std::size_t i = start; i < lines.size(); ++i) {
        const std::string_view content = trimmed(lines[i]);
        if (content.empty() || isCommentStart(content.front()))
            kept.push_back(lines[i]);
    }
    // Blank lines at the end are dropped; if nothing but blanks is left, there are no trailing
    // comments at all.
    while (!kept.empty() && trimmed(kept.back()).empty())
        kept.pop_back();
    if (std::none_of(kept.begin(), kept.end(), [](std::string_view l) { return !trimmed(l).empty(); }))
        return {};

    std::string result;
    for (std::string_view line : kept) {
        result += line;
        result += '\n';
    }
    return result;
}

// Refuses names and values that would read back as a different entry. A line break in any of the
// three would split the line; ']' would end the section name. A key that is empty, holds '=', or
// starts with ';', '#' or '[' would be read as a comment, a section or a different key.
void requireStorable(const std::string& section, const std::string& key, const std::string& value) {
    const auto hasLineBreak = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    std::string problem;
    if (hasLineBreak(section) || section.find(']') != std::string::npos)
        problem = "section name";
    else if (key.empty() || hasLineBreak(key) || key.find('=') != std::string::npos ||
             isCommentStart(key.front()) || key.front() == '[')
        problem = "key name";
    else if (hasLineBreak(value))
        problem = "value";
    if (!problem.empty())
        throw Error(errnum::InvalidProcedureCall,
                    "The " + problem + " cannot be stored in an INI file: [" + section + "] " + key);
}

} // namespace

// The document state kept out of the header: the parsed file and the trailing comment text
// appended on save.
struct IniDocument::Impl {
    // Several equal keys stay in the file; a lookup sees the first, as on Windows.
    CSimpleIniA ini{false, true, false};
    std::string trailingComments;

    Impl() {
        // Values are stored and written back as given, with no quote handling, no spaces added
        // around '=', and no lines that are a key without '='.
        ini.SetQuotes(false);
        ini.SetSpaces(false);
        ini.SetAllowKeyOnly(false);
    }
};

IniDocument::IniDocument(fs::path path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    const std::optional<std::string> text = readWholeFile(path_);
    // A missing file gives an empty document; save later creates the file.
    if (!text)
        return;
    if (impl_->ini.LoadData(text->data(), text->size()) < 0)
        throw Error(errnum::PathFileAccess, "Cannot read INI file '" + path_.string() + "'");
    // Computed from the same text the library parsed, so the comments saved match what was loaded.
    impl_->trailingComments = trailingComments(*text);
}

// Documents are cached per path and reused while device, inode, size, modification and change
// times all match. A path that cannot be stat'ed keeps the default identity, so it is reloaded as
// soon as the file appears.
std::shared_ptr<const IniDocument> IniDocument::snapshot(const fs::path& path) {
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& o) const {
            return device == o.device && inode == o.inode && size == o.size &&
                   modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
                   changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
        }
    };
    struct Entry {
        Identity identity;
        std::shared_ptr<const IniDocument> document;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> cache;

    Identity identity;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        identity = {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    {
        std::lock_guard lock(mutex);
        // The lock is held only for the lookup and the store, not while the file is read. Two
        // threads may both load the same file; the later store replaces the earlier one, and each
        // caller keeps the document it loaded.
        if (const auto it = cache.find(path.string()); it != cache.end() && it->second.identity == identity)
            return it->second.document;
    }
    auto document = std::make_shared<const IniDocument>(path);
    std::lock_guard lock(mutex);
    cache[path.string()] = Entry{identity, document};
    return document;
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

// Returns the stored text as it is; nullopt when either the section or the key is absent.
std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    const char* value = impl_->ini.GetValue(trimmedCopy(section).c_str(), trimmedCopy(key).c_str(), nullptr);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sectionName = trimmedCopy(section);
    std::string keyName = trimmedCopy(key);
    // The value is trimmed too, so "  x  " is stored as "x".
    const std::string text = trimmedCopy(value);
    requireStorable(sectionName, keyName, text);

    // The library would rename an existing key to the spelling given here; Windows keeps the old one.
    if (const CSimpleIniA::TKeyVal* keys = impl_->ini.GetSection(sectionName.c_str())) {
        // The lookup ignores case, so setting "Key" where "KEY" exists keeps "KEY" in the file.
        if (auto it = keys->find(CSimpleIniA::Entry(keyName.c_str())); it != keys->end())
            keyName = it->first.pItem;
    }
    // The last argument replaces the existing value instead of adding a second key of the same
    // name.
    if (impl_->ini.SetValue(sectionName.c_str(), keyName.c_str(), text.c_str(), nullptr, true) < 0)
        throw Error(errnum::PathFileAccess,
                    "Cannot store [" + sectionName + "] " + keyName + " for '" + path_.string() + "'");
}

void IniDocument::removeKey(const std::string& section, const std::string& key) {
    // The last argument leaves the section in place even when its last key is removed.
    impl_->ini.Delete(trimmedCopy(section).c_str(), trimmedCopy(key).c_str(), false);
}

void IniDocument::removeSection(const std::string& section) {
    impl_->ini.Delete(trimmedCopy(section).c_str(), nullptr);
}

bool IniDocument::hasSection(const std::string& section) const {
    return impl_->ini.GetSection(trimmedCopy(section).c_str()) != nullptr;
}

std::vector<std::string> IniDocument::sections() const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    // Sorted back into the order of the file, since the library's list is not in that order.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names) {
        // The unnamed section, which holds keys that come before any header, is left out of the
        // list.
        if (*name.pItem != '\0')
            result.emplace_back(name.pItem);
    }
    return result;
}

std::vector<std::string> IniDocument::keys(const std::string& section) const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllKeys(trimmedCopy(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names)
        result.emplace_back(name.pItem);
    return result;
}

// The file keeps its current permissions; newFileMode applies only when it does not exist yet.
void IniDocument::save(mode_t newFileMode) const {
    std::string text;
    if (impl_->ini.Save(text, impl_->ini.IsUnicode()) < 0)
        throw Error(errnum::PathFileAccess, "Cannot format INI file '" + path_.string() + "'");
    text += impl_->trailingComments;
    writeFileAtomically(path_, text, existingModeOr(path_, newFileMode));
}

std::uint32_t GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::string& buffer,
                                       std::uint32_t size, const std::string& fileName) {
    // Windows drops the default's trailing blanks.
    std::string value(defaultValue.substr(0, defaultValue.find_last_not_of(kBlanks) + 1));
    try {
        // Reads through the cached snapshot, so repeated reads of an unchanged file do not parse
        // it again.
        if (auto stored = IniDocument::snapshot(profileFilePath(fileName))->get(section, key))
            value = std::move(*stored);
    } catch (const std::exception&) {
        // An unreadable file reads like a missing one, as on Windows.
    }
    // size counts a terminator, as on Windows: with size 4, "hello" gives "hel" and a return of 3,
    // and size 0 gives an empty buffer.
    buffer = size == 0 ? std::string() : value.substr(0, size - 1);
    return static_cast<std::uint32_t>(buffer.size());
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                const std::string& fileName) {
    try {
        const fs::path path = profileFilePath(fileName);
        // Missing folders are created with mode 0700 before the document is loaded.
        createFolders(path.parent_path(), 0700);
        // A fresh document rather than a snapshot, so the write starts from the file as it is now
        // and never changes a shared copy.
        IniDocument document(path);
        document.set(section, key, value);
        document.save();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace varnel::platform
