/*
 * Moves settings between a Windows registry export file and the host's registry store.
 * importRegistryFile reads the whole file and, in a first pass, collects each hive's data-source
 * list. A second pass plans the values of product keys and the data sources below ODBC.INI, noting
 * every value taken or skipped in the report. Only then does it write to RegistryStore and to the
 * kinds file, which records which values were dwords. exportRegistryFile reads the store and that
 * kinds file back, rebuilding product keys and one ODBC.INI tree per hive, and writes the result
 * in one step.
 */
#include "components/RegistryMigration.h"

#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/ProfileStrings.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace varnel::components {

namespace fs = std::filesystem;
using platform::asciiStartsWithIgnoringCase;
using platform::RegistryStore;
using platform::RegKey;
using platform::RegValue;
using platform::RegValueKind;

namespace {

using outside::registry::kAccessDriver;
using outside::registry::kSqlServerDriver;
// On export, each data source's Driver value is written as one of these two library paths.
constexpr const char* kAccessLibrary = "C:\\WINDOWS\\system32\\odbcjt32.dll";
constexpr const char* kSqlServerLibrary = "C:\\WINDOWS\\system32\\SQLSRV32.dll";
constexpr std::string_view kProductKeys = "Software\\Ostrane";
constexpr std::string_view kOdbcIni = "SOFTWARE\\ODBC\\ODBC.INI";
constexpr std::string_view kDataSourceList = "ODBC Data Sources";
constexpr const char* kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char* kUser = "HKEY_CURRENT_USER";
// The marker the kinds file holds for a value that was a dword.
constexpr const char* kDword = "dword";

// Which stored values were dwords on Windows: section the key path, key the value name.
fs::path kindsFile() {
    return platform::productRoot() / "registry-kinds.ini";
}

// Matches the root itself or a key below it, ignoring case:
// under("SOFTWARE\\ODBC\\ODBC.INI\\Mine", kOdbcIni) is true, while
// under("SOFTWARE\\ODBC\\ODBC.INIX", kOdbcIni) is false.
bool under(std::string_view path, std::string_view root) {
    return asciiStartsWithIgnoringCase(path, root) &&
           (path.size() == root.size() || path[root.size()] == '\\');
}

enum class Hive { Machine, User, Other };

// A key of the file: its hive and its path below the hive, WOW6432Node left out.
struct Location {
    Hive hive = Hive::Other;
    std::string path;
};

// The hive is the text before the first backslash, upper-cased, and either its long or short name
// is accepted; a key without a backslash gets an empty path. For example,
// "HKLM\\SOFTWARE\\WOW6432Node\\ODBC\\ODBC.INI\\X" gives Machine and
// "SOFTWARE\\ODBC\\ODBC.INI\\X".
Location locate(const std::string& key) {
    const auto slash = key.find('\\');
    const std::string hive = platform::asciiUpper(key.substr(0, slash));
    Location where;
    where.hive = hive == "HKEY_LOCAL_MACHINE" || hive == "HKLM"  ? Hive::Machine
                 : hive == "HKEY_CURRENT_USER" || hive == "HKCU" ? Hive::User
                                                                 : Hive::Other;
    where.path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    constexpr std::string_view wow = "SOFTWARE\\WOW6432Node\\";
    if (asciiStartsWithIgnoringCase(where.path, wow))
        where.path = "SOFTWARE\\" + where.path.substr(wow.size());
    return where;
}

// The driver this product registers for a Windows driver, named as the data-source list names it or by
// its library.
std::optional<std::string> productDriver(const std::string& windowsDriver) {
    // Keeps what follows the last backslash, lower-cased; with no backslash, find_last_of gives
    // npos and npos + 1 is 0, so the whole name is kept. For example,
    // "C:\\WINDOWS\\system32\\SQLSRV32.dll" becomes "sqlsrv32.dll", which maps to the SQL Server
    // driver. An empty name matches nothing and gives nullopt.
    const std::string name = platform::asciiLower(windowsDriver.substr(windowsDriver.find_last_of('\\') + 1));
    const auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
    // The Access tests come first, so a name that would pass both maps to the Access driver.
    if (has("access") || name == "odbcjt32.dll" || name.rfind("aceodbc", 0) == 0)
        return kAccessDriver;
    if (name == "sql server" || has("sql native client") || has("sql server native client") ||
        (has("odbc driver") && has("sql server")) || name == "sqlsrv32.dll" ||
        name.rfind("sqlncli", 0) == 0 || name.rfind("msodbcsql", 0) == 0)
        return kSqlServerDriver;
    return std::nullopt;
}

// "@" names the unnamed default value, as registry export files write it.
std::string valueLabel(const std::string& key, const RegValue& value) {
    return key + "\\" + (value.name.empty() ? "@" : value.name);
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// One value to store: where, what, and whether it was a dword.
struct Stored {
    std::string key;
    std::string name;
    std::string data;
    bool dword = false;
};

struct DataSourcePlan {
    std::string name;
    bool system = false;
    std::string driver;
    std::vector<Stored> values;
};

// What a value of a kept key becomes; nullopt (with the reason in the report) for one left out.
std::optional<Stored> storable(const std::string& key, const RegValue& value, MigrationReport& report) {
    const std::string label = valueLabel(key, value);
    switch (value.kind) {
    case RegValueKind::Remove:
        report.skipped.push_back(label + ": a removal; the import only adds and changes values");
        return std::nullopt;
    case RegValueKind::Other:
        // For this kind, the text before the first ':' names the data's form: "hex:01,02" is
        // reported as "hex data".
        report.skipped.push_back(label + ": " + value.data.substr(0, value.data.find(':')) +
                                 " data, a kind the product does not read");
        return std::nullopt;
    case RegValueKind::String:
    case RegValueKind::Dword:
        break;
    }
    if (hasLineBreak(value.data)) {
        report.skipped.push_back(label + ": a line break, which the stores cannot hold");
        return std::nullopt;
    }
    // The dword flag travels with the value so the kinds file can record it when the stores
    // change.
    return Stored{key, value.name, value.data, value.kind == RegValueKind::Dword};
}

// The driver comes from the data-source list of the same hive, looked up by lower-cased name. Only
// when the list has no entry does it fall back to the key's own Driver value, where the first such
// value wins. Without a known driver, the whole source is skipped and nothing of it is taken.
std::optional<DataSourcePlan> planDataSource(const RegKey& key, const Location& where,
                                             const std::string& name,
                                             const std::map<std::string, std::string>& listed,
                                             MigrationReport& report) {
    const std::string odbcKey = std::string(outside::registry::REGPATH_ODBC_INI) + name;
    std::string windowsDriver;
    if (const auto found = listed.find(platform::asciiLower(name)); found != listed.end())
        windowsDriver = found->second;
    for (const RegValue& value : key.values) {
        if (windowsDriver.empty() && platform::asciiEqualsIgnoringCase(value.name, "Driver"))
            windowsDriver = value.data;
    }
    const auto driver = productDriver(windowsDriver);
    if (!driver) {
        report.skipped.push_back("data source " + name + ": the driver \"" + windowsDriver +
                                 "\" has no Linux driver in this product (\"" + kAccessDriver + "\", \"" +
                                 kSqlServerDriver + "\")");
        return std::nullopt;
    }
    // A data source is a system one only when it is in the machine hive; one in the user hive
    // becomes a user data source.
    DataSourcePlan plan{name, where.hive == Hive::Machine, *driver, {}};
    report.taken.push_back("data source " + name + " (" + (plan.system ? "system" : "user") + "): driver \"" +
                           windowsDriver + "\" as \"" + *driver + "\"");
    for (const RegValue& value : key.values) {
        const std::string label = valueLabel(odbcKey, value);
        // The driver is given to defineDataSource, not stored as a value.
        if (platform::asciiEqualsIgnoringCase(value.name, "Driver"))
            continue;
        if (platform::asciiEqualsIgnoringCase(value.name, "PWD") ||
            platform::asciiEqualsIgnoringCase(value.name, "Password")) {
            report.skipped.push_back(label +
                                     ": passwords are not kept in odbc.ini, which other users may read");
            continue;
        }
        if (value.name.empty() || value.name.find('=') != std::string::npos) {
            report.skipped.push_back(label + ": odbc.ini has no place for a value of that name");
            continue;
        }
        if (auto stored = storable(odbcKey, value, report)) {
            report.taken.push_back(label);
            plan.values.push_back(*stored);
            // NOTE: the SQLite driver opens "Database"; the database file comes as a stored Windows path.
            if (plan.driver == kAccessDriver && platform::asciiEqualsIgnoringCase(value.name, "DBQ")) {
                plan.values.push_back(
                    {odbcKey, "Database", platform::toHostPath(value.data).string(), false});
                report.taken.push_back(odbcKey + "\\Database: the host file of DBQ, which the driver opens");
            }
        }
    }
    // The local driver settings are appended after the file's values, and the import writes them
    // in that order.
    if (plan.driver == kAccessDriver) {
        for (const auto& [name, value] : outside::localDatabaseDriverSettings())
            plan.values.push_back({odbcKey, name, value, false});
    }
    return plan;
}

// Binary mode hands the parser the file's bytes unchanged; a file that cannot be opened throws
// FileNotFound before anything is parsed.
std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw platform::Error(platform::errnum::FileNotFound, "Cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True only when the whole text is an unsigned 32-bit decimal number: "42" passes, while "", "-1",
// "42 " and "4294967296" fail.
bool isDword(const std::string& data) {
    std::uint32_t number = 0;
    const auto [end, problem] = std::from_chars(data.data(), data.data() + data.size(), number);
    return !data.empty() && problem == std::errc() && end == data.data() + data.size();
}

} // namespace

MigrationReport importRegistryFile(const fs::path& file) {
    const platform::RegFile reg = platform::parseRegFile(readWhole(file));
    MigrationReport report;

    // Data sources by name and the Windows driver the list gives them, per hive.
    std::map<Hive, std::map<std::string, std::string>> listed;
    // A separate first pass lets the list be found wherever it stands in the file, even after the
    // source keys. The list of a removal key is ignored, and a later entry of the same name
    // replaces an earlier one.
    for (const RegKey& key : reg.keys) {
        const Location where = locate(key.path);
        if (!key.remove && platform::asciiEqualsIgnoringCase(where.path, std::string(kOdbcIni) + "\\" +
                                                                             std::string(kDataSourceList))) {
            for (const RegValue& value : key.values)
                listed[where.hive][platform::asciiLower(value.name)] = value.data;
        }
    }

    std::vector<Stored> values;
    std::vector<DataSourcePlan> sources;
    for (const RegKey& key : reg.keys) {
        const Location where = locate(key.path);
        const bool product = under(where.path, kProductKeys);
        const bool odbc = under(where.path, kOdbcIni);
        // Keys in a hive other than the machine or user hive, and keys outside both roots, are
        // reported and left out.
        if (where.hive == Hive::Other || (!product && !odbc)) {
            report.skipped.push_back("[" + key.path + "]: not a key of the product");
            continue;
        }
        if (key.remove) {
            report.skipped.push_back("[-" + key.path +
                                     "]: a removal; the import only adds and changes values");
            continue;
        }
        // The hive is dropped here, so product values from the machine and the user hive land at
        // the same store path.
        if (product) {
            for (const RegValue& value : key.values) {
                if (auto stored = storable(where.path, value, report)) {
                    report.taken.push_back(valueLabel(where.path, value));
                    values.push_back(*stored);
                }
            }
            continue;
        }
        // below is the part after "ODBC.INI\\". The ODBC.INI key itself and the list key add
        // nothing here, since the first pass already read the list.
        const std::string below =
            where.path.size() > kOdbcIni.size() ? where.path.substr(kOdbcIni.size() + 1) : "";
        if (below.empty() || platform::asciiEqualsIgnoringCase(below, kDataSourceList))
            continue;
        if (below.find('\\') != std::string::npos) {
            report.skipped.push_back("[" + key.path +
                                     "]: a key below a data source, which odbc.ini has no place for");
            continue;
        }
        // operator[] gives an empty list for a hive whose file held none, so the driver then comes
        // from the key's Driver value.
        if (auto plan = planDataSource(key, where, below, listed[where.hive], report))
            sources.push_back(std::move(*plan));
    }

    // Only a file read whole comes this far: now the stores change.
    platform::IniDocument kinds(kindsFile());
    // A value stored as a string removes any earlier dword mark, so a value that changed kind is
    // later exported as a string.
    const auto remember = [&](const Stored& stored) {
        if (stored.dword)
            kinds.set(stored.key, stored.name.empty() ? "@" : stored.name, kDword);
        else
            kinds.removeKey(stored.key, stored.name.empty() ? "@" : stored.name);
    };
    // Product values go first; then each data source is defined before its own values are set.
    for (const Stored& stored : values) {
        RegistryStore::setValue(stored.key, stored.name, stored.data);
        remember(stored);
    }
    for (const DataSourcePlan& source : sources) {
        RegistryStore::defineDataSource(source.name, source.driver, source.system);
        for (const Stored& stored : source.values) {
            RegistryStore::setValue(stored.key, stored.name, stored.data);
            remember(stored);
        }
    }
    // The kinds file is saved once, after every store write, readable and writable by its owner
    // alone (0600).
    kinds.save(0600);
    return report;
}

// Every product key is exported under the machine hive, whichever hive it was imported from.
MigrationReport exportRegistryFile(const fs::path& file, platform::RegFormat format) {
    MigrationReport report;
    const auto kinds = platform::IniDocument::snapshot(kindsFile());
    const auto valueOf = [&](const std::string& key, const std::string& name, const std::string& data) {
        // Both conditions are needed: a value marked as a dword whose data is now "abc" goes out
        // as a string.
        const bool dword = kinds->get(key, name.empty() ? "@" : name) == kDword && isDword(data);
        return RegValue{name, dword ? RegValueKind::Dword : RegValueKind::String, data, 0};
    };
    const auto driverSettings = outside::localDatabaseDriverSettings();

    std::vector<RegKey> keys;
    for (const std::string& path : RegistryStore::keyPaths()) {
        RegKey key{std::string(kMachine) + "\\" + path, false, {}, 0};
        for (const std::string& name : RegistryStore::valueNames(path))
            key.values.push_back(valueOf(path, name, RegistryStore::getValue(path, name).value_or("")));
        keys.push_back(std::move(key));
        report.taken.push_back("[" + path + "]");
    }

    // System sources go under the machine hive, user sources under the user hive; the system pass
    // runs first, so its tree comes first in the file.
    for (const bool system : {true, false}) {
        const std::string root = std::string(system ? kMachine : kUser) + "\\" +
                                 (system ? std::string(kOdbcIni) : std::string("Software\\ODBC\\ODBC.INI"));
        RegKey list{root + "\\" + std::string(kDataSourceList), false, {}, 0};
        std::vector<RegKey> sources;
        for (const RegistryStore::DataSource& source : RegistryStore::dataSources()) {
            if (source.system != system)
                continue;
            // Sources of any other driver are reported and left out of both the list and the keys.
            if (source.driver != kAccessDriver && source.driver != kSqlServerDriver) {
                report.skipped.push_back("data source " + source.name + ": the driver \"" + source.driver +
                                         "\" is none the product uses on Windows");
                continue;
            }
            const bool access = source.driver == kAccessDriver;
            const std::string odbcKey = std::string(outside::registry::REGPATH_ODBC_INI) + source.name;
            list.values.push_back({source.name, RegValueKind::String, source.driver, 0});
            RegKey key{root + "\\" + source.name, false, {}, 0};
            key.values.push_back(
                {"Driver", RegValueKind::String, access ? kAccessLibrary : kSqlServerLibrary, 0});
            const auto names = RegistryStore::valueNames(odbcKey);
            // Import keeps DBQ and adds Database from it. When DBQ is still stored, it goes out as
            // it is and Database is dropped; otherwise Database goes back as DBQ through
            // toWindowsPath.
            const bool hasDbq = std::any_of(names.begin(), names.end(), [](const std::string& name) {
                return platform::asciiEqualsIgnoringCase(name, "DBQ");
            });
            for (const std::string& name : names) {
                const std::string data = RegistryStore::getValue(odbcKey, name).value_or("");
                if (platform::asciiEqualsIgnoringCase(name, "Driver"))
                    continue;
                // The driver settings of this platform mean nothing to the Windows driver.
                const auto isDriverSetting = [&](const auto& setting) {
                    return platform::asciiEqualsIgnoringCase(setting.first, name);
                };
                // For Access sources, values named like a local driver setting are the ones import
                // appended, so they are dropped.
                if (access && std::any_of(driverSettings.begin(), driverSettings.end(), isDriverSetting))
                    continue;
                // The host file the driver opens goes back as the stored Windows path it stands for.
                if (access && platform::asciiEqualsIgnoringCase(name, "Database")) {
                    if (!hasDbq)
                        key.values.push_back({"DBQ", RegValueKind::String, platform::toWindowsPath(data), 0});
                    continue;
                }
                key.values.push_back(valueOf(odbcKey, name, data));
            }
            sources.push_back(std::move(key));
            report.taken.push_back("data source " + source.name);
        }
        // A hive without exported sources gets neither a list key nor source keys.
        if (list.values.empty())
            continue;
        // The list key comes before the keys of its sources.
        keys.push_back(std::move(list));
        keys.insert(keys.end(), std::make_move_iterator(sources.begin()),
                    std::make_move_iterator(sources.end()));
    }
    // The file is written only after every key is built, so an exception while reading the store
    // leaves it untouched; it is created readable by its owner alone.
    platform::writeFileAtomically(file, platform::writeRegFile(keys, format), 0600);
    return report;
}

} // namespace varnel::components
