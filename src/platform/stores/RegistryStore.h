#pragma once
// The registry stand-in. Product keys live in one owner-only file, registry.ini in the product root,
// with the key path as section name (names and data that a plain INI line would change are quoted, see
// RegistryIniText.h). Keys under SOFTWARE\ODBC\ODBC.INI\<name> are ODBC data sources
// and are read and written in unixODBC's odbc.ini, in the file (user or system) that defines them.

#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

class RegistryStore {
public:
    // Value of a key; nullopt when the key or the value does not exist.
    static std::optional<std::string> getValue(const std::string& keyPath, const std::string& valueName);
    // Stores a value, creating the key; throws Error when the store cannot be written.
    static void setValue(const std::string& keyPath, const std::string& valueName, const std::string& data);
    static void deleteValue(const std::string& keyPath, const std::string& valueName);
    // Several values written as one, with the keys named in keys made where missing (empty ones too):
    // the product's keys in one rewrite of the store (all or none), then those of data sources one by one.
    struct Value {
        std::string keyPath;
        std::string valueName;
        std::string data;
    };
    static void setValues(const std::vector<Value>& values, const std::vector<std::string>& keys = {});

    // The data-source name when keyPath lies under SOFTWARE\ODBC\ODBC.INI\ (any case), else nullopt.
    static std::optional<std::string> odbcDataSourceName(const std::string& keyPath);

    // The keys of the registry file, as stored, and the value names of a key ("" for the default value);
    // for a data source's key, the names of its values in odbc.ini.
    static std::vector<std::string> keyPaths();
    static std::vector<std::string> valueNames(const std::string& keyPath);

    struct DataSource {
        std::string name;
        std::string driver;
        bool system = false;
    };
    // The data sources of odbc.ini, user ones first.
    static std::vector<DataSource> dataSources();
    // Adds a data source of the driver to the user or the system odbc.ini (which must exist), or gives
    // an existing one of that file the driver. Its values are then written with setValue.
    static void defineDataSource(const std::string& name, const std::string& driver, bool system);
};

} // namespace varnel::platform
