#pragma once
// Profile strings (GetPrivateProfileStringA / WritePrivateProfileStringA) over INI files with the
// semantics of Windows profile files (see IniDocument).

#include "platform/stores/IniDocument.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace varnel::platform {

// GetPrivateProfileStringA: copies the value (or the default) into buffer, cut to size - 1 characters,
// and returns the number of characters copied. fileName is a stored path or a bare name (Windows folder).
// With size 0 the buffer is left alone and 0 is returned.
std::uint32_t GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::string& buffer,
                                       std::uint32_t size, const std::string& fileName);

// The same over a host file already resolved (profileFilePath), for many reads of one file.
std::uint32_t GetPrivateProfileStringOf(const std::string& section, const std::string& key,
                                        const std::string& defaultValue, std::string& buffer,
                                        std::uint32_t size, const std::filesystem::path& file);

// WritePrivateProfileStringA: returns false when the file cannot be written. Writers of the same file
// take turns, so concurrent writes of different keys all land.
bool WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                const std::string& fileName);

} // namespace varnel::platform
