#pragma once
// Profile strings (GetPrivateProfileStringA / WritePrivateProfileStringA) and INI files with the
// semantics of Windows INI files: sections and keys without regard to case, values raw (trimmed of
// blanks), other lines and keys left untouched when a value is written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

class IniDocument {
public:
    // Loads the file; a missing file is an empty document.
    explicit IniDocument(std::filesystem::path path);

    // A read-only view of the file as it is now, shared by readers: parsed again only when the file
    // changed (another inode, size or time stamp). Writers load their own document.
    static std::shared_ptr<const IniDocument> snapshot(const std::filesystem::path& path);
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;

    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, const std::string& value);
    void removeKey(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);
    bool hasSection(const std::string& section) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // Writes the document back atomically, keeping the file's mode (new files get newFileMode).
    void save(mode_t newFileMode = 0644) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// GetPrivateProfileStringA: copies the value (or the default) into buffer, cut to size - 1 characters,
// and returns the number of characters copied. fileName is a stored path or a bare name (Windows folder).
std::uint32_t GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::string& buffer,
                                       std::uint32_t size, const std::string& fileName);

// WritePrivateProfileStringA: returns false when the file cannot be written.
bool WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                const std::string& fileName);

} // namespace varnel::platform
