#pragma once
// INI files as Windows treats profile files: sections and keys without regard to (ASCII) case, the
// first of equal keys wins, values trimmed of blanks with one pair of surrounding quotes dropped on
// read. A change rewrites only the line of its key (or appends the key or the section); every other
// byte of the file, line endings included, stays as it was.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace varnel::platform {

class IniDocument {
public:
    // Loads the file; a missing file is an empty document. An unreadable one is an Error.
    explicit IniDocument(std::filesystem::path path);
    // A document over the given text, for checks of the format; save() is not for it.
    static IniDocument fromText(std::string text);

    // A read-only view of the file as it is now, shared by readers: parsed again only when the file
    // changed (another inode, size or time stamp). Writers load their own document.
    static std::shared_ptr<const IniDocument> snapshot(const std::filesystem::path& path);

    // Read, change and save the file under the lock of its folder, so that writers in other processes
    // neither lose each other's values nor see half a change. Saves only when something changed.
    static void update(const std::filesystem::path& path, mode_t newFileMode,
                       const std::function<void(IniDocument&)>& change);

    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;

    // The value as Windows reads it: one pair of surrounding double or single quotes dropped.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // The value as written in the file (trimmed), for stores whose values must come back exactly.
    std::optional<std::string> getRaw(const std::string& section, const std::string& key) const;

    // Throws Error(InvalidProcedureCall) for a name or value that would change other lines of the file.
    void set(const std::string& section, const std::string& key, const std::string& value);
    // Many sets at once, leaving the file as set() one after another would, in time linear in the file
    // and the entries. An entry with an empty key only makes sure its section is there.
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    void setAll(const std::vector<Entry>& entries);
    // The keys of the entries (their values unused) removed, in one pass over the file.
    void removeKeys(const std::vector<Entry>& entries);
    void removeKey(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);
    bool hasSection(const std::string& section) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // The file's text as it would be saved.
    std::string text() const;
    // Writes the document back atomically when it differs from the file as loaded, keeping the file's
    // mode (new files get newFileMode).
    void save(mode_t newFileMode = 0644) const;

    const std::filesystem::path& path() const { return path_; }

private:
    IniDocument();
    std::filesystem::path path_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace varnel::platform
