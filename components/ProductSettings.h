#pragma once
// Every setting the components read, declared once: file, section, key, default and meaning.

#include <filesystem>
#include <string>

namespace varnel::components {

struct Setting {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* meaning;
};

namespace settings {
inline constexpr Setting TraceLevel{"Trace", "Level", "7", "highest trace level written to the log"};
inline constexpr Setting TraceFile{"Trace", "File", "log/login.log", "trace file, relative to the product root"};
inline constexpr Setting LanguageId{"Language", "LanguageId", "9", "language of the texts (9: English)"};
inline constexpr Setting SessionDataSource{"Session", "DataSource", "Download",
                                           "data source the session service opens for a stored string that "
                                           "names a server rather than a data source"};
} // namespace settings

// The product INI (varnel.ini in the product root), behind the INI object and the INI reader.
std::filesystem::path productIniPath();

// A setting's value from the product INI, or its default.
std::string readSetting(const Setting& setting);

} // namespace varnel::components
