#pragma once
// The registry stand-in. Product keys live in one owner-only file, registry.ini in the product root,
// with the key path as section name. Keys under SOFTWARE\ODBC\ODBC.INI\<name> are ODBC data sources
// and are read and written in unixODBC's odbc.ini, in the file (user or system) that defines them.

#include <optional>
#include <string>

namespace varnel::platform {

class RegistryStore {
public:
    // Value of a key; nullopt when the key or the value does not exist.
    static std::optional<std::string> getValue(const std::string& keyPath, const std::string& valueName);
    // Stores a value, creating the key; throws Error when the store cannot be written.
    static void setValue(const std::string& keyPath, const std::string& valueName, const std::string& data);
    static void deleteValue(const std::string& keyPath, const std::string& valueName);

    // The data-source name when keyPath lies under SOFTWARE\ODBC\ODBC.INI\ (any case), else nullopt.
    static std::optional<std::string> odbcDataSourceName(const std::string& keyPath);
};

} // namespace varnel::platform
