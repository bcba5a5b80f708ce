#pragma once
// The language service, its string table and the INI reader.

#include "platform/com/Object.h"

#include <cstdint>
#include <string>

namespace varnel::outside {

inline constexpr const char* CLSID_LanguageService = "{7FC2F962-FD96-4BBC-9529-09AB1BFC77D5}";
inline constexpr const char* CLSID_StringTable = "{E1B3E09D-66D2-11D5-8D1B-00C04F79F7C5}";
inline constexpr const char* CLSID_IniReader = "{32EB8F4E-94E4-4DC9-9A99-A74F2ACAA37B}";

// Texts come back in their stored form: a prefix ending in ">", the text, one closing character.
struct ILanguageService : virtual platform::Object {
    virtual std::string GetText(const std::string& key, const std::string& application,
                                const std::string& module) = 0;
    virtual std::string GetSource(const std::string& module, const std::string& application) = 0;
    virtual std::int32_t LanguageId() = 0;
};

struct IStringTable : virtual platform::Object {
    // Empty when the key is not in the table.
    virtual std::string Item(const std::string& key) = 0;
    virtual void Load(const std::string& source) = 0;
};

struct IIniReader : virtual platform::Object {
    virtual std::string ReadValue(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) = 0;
};

} // namespace varnel::outside
