#include "platform/stores/RegistryStore.h"

#include "platform/odbc/OdbcIniFiles.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryIniText.h"
#include "platform/system/FileIdentity.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <odbcinst.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

constexpr std::string_view kOdbcIniKey = "SOFTWARE\\ODBC\\ODBC.INI\\";
constexpr const char* kOdbcIniFile = "odbc.ini";
constexpr mode_t kOwnerOnly = 0600;

// "\Software\\Varnel\" and "Software\Varnel" are the same key.
std::string normalizedKeyPath(const std::string& keyPath) {
    std::string result;
    for (char c : keyPath) {
        if (c == '\\' && (result.empty() || result.back() == '\\'))
            continue;
        result += c;
    }
    if (!result.empty() && result.back() == '\\')
        result.pop_back();
    return result;
}

fs::path registryFile() {
    return productRoot() / "registry.ini";
}

// The registry file is owner-only whatever mode an older release or a person left it with.
void updateRegistry(const std::function<void(IniDocument&)>& change) {
    const fs::path file = registryFile();
    if (struct stat info{}; ::stat(file.c_str(), &info) == 0 && (info.st_mode & 07777) != kOwnerOnly)
        ::chmod(file.c_str(), kOwnerOnly);
    IniDocument::update(file, kOwnerOnly, change);
}

// --- ODBC data sources -------------------------------------------------------------------------------

// The installer's configuration mode is one setting for the whole process.
std::mutex& odbcConfigMutex() {
    static std::mutex mutex;
    return mutex;
}

class ConfigMode {
public:
    explicit ConfigMode(UWORD mode) : lock_(odbcConfigMutex()) { SQLSetConfigMode(mode); }
    ~ConfigMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

// NOTE: unixODBC caches SQLGetPrivateProfileString results for 20 seconds, keyed on the exact
// arguments including the default (and answers larger buffers from a smaller one's cut value). A default
// used once per call makes each read come from the file, so changes by other processes are seen, and
// it tells a missing value from an empty one.
std::string missingMarker() {
    static std::atomic<unsigned long> counter{0};
    return "\x01varnel-missing-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::optional<std::string> readOdbcValueThroughInstaller(const std::string& dataSource,
                                                         const std::string& valueName) {
    const std::string missing = missingMarker();
    std::vector<char> buffer(4096);
    int length = 0;
    {
        ConfigMode mode(ODBC_BOTH_DSN);
        length = SQLGetPrivateProfileString(dataSource.c_str(), valueName.c_str(), missing.c_str(),
                                            buffer.data(), static_cast<int>(buffer.size()), kOdbcIniFile);
    }
    if (length < 0)
        return std::nullopt;
    std::string value(buffer.data(), std::min(static_cast<std::size_t>(length), buffer.size() - 1));
    if (value == missing)
        return std::nullopt;
    return value;
}

// A value read holds while both odbc.ini files stay as they were: reading one through the installer
// parses both files.
std::optional<std::string> readOdbcValue(const std::string& dataSource, const std::string& valueName) {
    struct Read {
        FileIdentity user;
        FileIdentity system;
        std::optional<std::string> value;
    };
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, Read> reads;
    const FileIdentity user = FileIdentity::of(odbcIniFile(OdbcScope::User));
    const FileIdentity system = FileIdentity::of(odbcIniFile(OdbcScope::System));
    const auto key = std::make_pair(dataSource, valueName);
    {
        std::lock_guard lock(mutex);
        if (const auto found = reads.find(key);
            found != reads.end() && found->second.user == user && found->second.system == system)
            return found->second.value;
    }
    std::optional<std::string> value = readOdbcValueThroughInstaller(dataSource, valueName);
    if (user.settled() && system.settled()) {
        std::lock_guard lock(mutex);
        constexpr std::size_t kKept = 256; // the few values a process reads again and again
        if (reads.size() >= kKept)
            reads.clear();
        reads[key] = Read{user, system, value};
    }
    return value;
}

// The names the installer lists for a section (nullptr: the sections) of odbc.ini in one mode.
std::vector<std::string> listedNames(UWORD mode, const char* section) {
    std::vector<char> buffer(65536);
    int length = 0;
    {
        ConfigMode guard(mode);
        length = SQLGetPrivateProfileString(section, nullptr, "", buffer.data(),
                                            static_cast<int>(buffer.size()), kOdbcIniFile);
    }
    std::vector<std::string> names;
    const std::size_t end = std::min(static_cast<std::size_t>(std::max(length, 0)), buffer.size());
    for (std::size_t pos = 0; pos < end;) {
        const std::string_view name(buffer.data() + pos);
        if (name.empty())
            break;
        names.emplace_back(name);
        pos += name.size() + 1;
    }
    return names;
}

bool definesDataSource(UWORD mode, const std::string& dataSource) {
    for (const std::string& name : listedNames(mode, nullptr)) {
        if (asciiEqualsIgnoringCase(name, dataSource))
            return true;
    }
    return false;
}

// NOTE: unixODBC reads ODBCSYSINI (and HOME) once per process, at its first use; ODBCINI on every call.
// NOTE: a data source's values must be written in the mode of the file that defines it. Written in the
// default mode, a system data source's value lands in a new user section of the same name, which hides
// the system one and leaves the driver without its settings.
std::optional<UWORD> definingMode(const std::string& dataSource) {
    if (definesDataSource(ODBC_USER_DSN, dataSource))
        return ODBC_USER_DSN;
    if (definesDataSource(ODBC_SYSTEM_DSN, dataSource))
        return ODBC_SYSTEM_DSN;
    return std::nullopt;
}

void requireOdbcStorable(const std::string& dataSource, const std::string& valueName,
                         const std::string* data) {
    if (const auto problem = odbcIniRefusal(dataSource, valueName, data))
        throw Error(errnum::InvalidProcedureCall,
                    "Cannot store [" + dataSource + "] " + valueName + " in odbc.ini: " + *problem);
}

OdbcScope scopeOf(UWORD mode) {
    return mode == ODBC_SYSTEM_DSN ? OdbcScope::System : OdbcScope::User;
}

// Data-source values go to the file directly (under its lock, replaced in one rename) rather than through
// the installer's profile writer, which truncates the file before writing it again.
void writeOdbcValue(UWORD mode, const std::string& dataSource, const std::string& valueName,
                    const std::string* data) {
    try {
        updateOdbcIni(scopeOf(mode), [&](IniDocument& file) {
            if (data)
                file.set(dataSource, valueName, *data);
            else
                file.removeKey(dataSource, valueName);
        });
    } catch (const Error& error) {
        throw Error(errnum::PathFileAccess, "Cannot write [" + dataSource + "] " + valueName + " to the " +
                                                (mode == ODBC_SYSTEM_DSN ? "system" : "user") +
                                                " odbc.ini: " + error.description());
    }
}

} // namespace

std::optional<std::string> RegistryStore::odbcDataSourceName(const std::string& keyPath) {
    const std::string key = normalizedKeyPath(keyPath);
    if (!asciiStartsWithIgnoringCase(key, kOdbcIniKey))
        return std::nullopt;
    std::string name = key.substr(kOdbcIniKey.size());
    if (name.empty() || name.find('\\') != std::string::npos)
        return std::nullopt;
    return name;
}

std::vector<std::string> RegistryStore::keyPaths() {
    std::vector<std::string> paths = IniDocument::snapshot(registryFile())->sections();
    for (std::string& path : paths)
        path = keyOfIniSection(path);
    return paths;
}

std::vector<std::string> RegistryStore::valueNames(const std::string& keyPath) {
    std::vector<std::string> names;
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        if (const auto mode = definingMode(*dataSource))
            names = listedNames(*mode, dataSource->c_str());
        return names;
    }
    names = IniDocument::snapshot(registryFile())->keys(iniSectionOfKey(normalizedKeyPath(keyPath)));
    for (std::string& name : names)
        name = valueNameOfIniKey(name);
    return names;
}

std::vector<RegistryStore::DataSource> RegistryStore::dataSources() {
    std::vector<DataSource> sources;
    for (const UWORD mode : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        for (const std::string& name : listedNames(mode, nullptr)) {
            if (asciiEqualsIgnoringCase(name, "ODBC Data Sources") || asciiEqualsIgnoringCase(name, "ODBC"))
                continue;
            sources.push_back({name, readOdbcValue(name, "Driver").value_or(""), mode == ODBC_SYSTEM_DSN});
        }
    }
    return sources;
}

void RegistryStore::defineDataSource(const std::string& name, const std::string& driver, bool system) {
    requireOdbcStorable(name, "Driver", &driver);
    try {
        writeDataSourceDefinition(system ? OdbcScope::System : OdbcScope::User, name, driver);
    } catch (const Error& error) {
        throw Error(errnum::PathFileAccess, "Cannot add the data source " + name + " to the " +
                                                (system ? "system" : "user") +
                                                " odbc.ini: " + error.description());
    }
}

std::optional<std::string> RegistryStore::getValue(const std::string& keyPath, const std::string& valueName) {
    if (auto dataSource = odbcDataSourceName(keyPath))
        return readOdbcValue(*dataSource, valueName);
    const auto raw = IniDocument::snapshot(registryFile())
                         ->getRaw(iniSectionOfKey(normalizedKeyPath(keyPath)), iniKeyOfValueName(valueName));
    if (!raw)
        return std::nullopt;
    return dataOfIniValue(*raw);
}

void RegistryStore::setValue(const std::string& keyPath, const std::string& valueName,
                             const std::string& data) {
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        requireOdbcStorable(*dataSource, valueName, &data);
        writeOdbcValue(definingMode(*dataSource).value_or(ODBC_USER_DSN), *dataSource, valueName, &data);
        return;
    }
    createFolders(productRoot(), 0700);
    updateRegistry([&](IniDocument& registry) {
        registry.set(iniSectionOfKey(normalizedKeyPath(keyPath)), iniKeyOfValueName(valueName),
                     iniValueOfData(data));
    });
}

void RegistryStore::setValues(const std::vector<Value>& values, const std::vector<std::string>& keys) {
    std::vector<IniDocument::Entry> product;
    for (const std::string& key : keys) {
        if (!odbcDataSourceName(key))
            product.push_back({iniSectionOfKey(normalizedKeyPath(key)), "", ""});
    }
    for (const Value& value : values) {
        if (!odbcDataSourceName(value.keyPath))
            product.push_back({iniSectionOfKey(normalizedKeyPath(value.keyPath)),
                               iniKeyOfValueName(value.valueName), iniValueOfData(value.data)});
    }
    if (!product.empty()) {
        createFolders(productRoot(), 0700);
        updateRegistry([&](IniDocument& registry) { registry.setAll(product); });
    }
    for (const Value& value : values)
        if (odbcDataSourceName(value.keyPath))
            setValue(value.keyPath, value.valueName, value.data);
}

void RegistryStore::deleteValue(const std::string& keyPath, const std::string& valueName) {
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        requireOdbcStorable(*dataSource, valueName, nullptr);
        const std::optional<UWORD> mode = definingMode(*dataSource);
        if (mode && readOdbcValue(*dataSource, valueName))
            writeOdbcValue(*mode, *dataSource, valueName, nullptr);
        return;
    }
    if (!fs::exists(registryFile()))
        return;
    updateRegistry([&](IniDocument& registry) {
        registry.removeKey(iniSectionOfKey(normalizedKeyPath(keyPath)), iniKeyOfValueName(valueName));
    });
}

} // namespace varnel::platform
