/*
 * Moves the product's settings between a Windows .reg export and this platform's stores.
 * importRegistryFile keeps only the product's key and ODBC.INI in the machine and user hives. It
 * turns their values into Stored entries and data sources into DataSourcePlans, and checks
 * everything, connection strings included, before any write. It then writes registry.ini, the file
 * of dword kinds and the user and system odbc.ini; StoresAsTheyWere puts all four back when a
 * write fails. exportRegistryFile rebuilds .reg keys from the registry store and its data sources.
 * It maps drivers back to Windows libraries and Database back to DBQ, and uses the kinds file to
 * mark dwords.
 */
#include "components/server/RegistryMigration.h"

#include "connection/ProductKeywords.h"
#include "outside/DataSourceKeywords.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryIniText.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
// The Windows libraries written as the Driver of exported data sources.
constexpr const char* kAccessLibrary = "C:\\WINDOWS\\system32\\odbcjt32.dll";
constexpr const char* kSqlServerLibrary = "C:\\WINDOWS\\system32\\SQLSRV32.dll";
constexpr std::string_view kProductKeys = "Software\\Ostrane";
// The machine hive's spelling; the comparisons ignore case, so the user hive's
// Software\ODBC\ODBC.INI matches it as well.
constexpr std::string_view kOdbcIni = "SOFTWARE\\ODBC\\ODBC.INI";
constexpr std::string_view kDataSourceList = "ODBC Data Sources";
constexpr const char* kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char* kUser = "HKEY_CURRENT_USER";
constexpr const char* kDword = "dword";
// A dword of no bytes (hex(4): with nothing after it): kept as an empty text, written back as such.
constexpr const char* kEmptyDword = "hex(4)";

// Which stored values were dwords on Windows: section the key path, key the value name.
fs::path kindsFile() {
    return platform::productRoot() / "registry-kinds.ini";
}

// True for root itself or for root followed by a backslash: Software\Ostrane\X matches,
// Software\OstraneX does not.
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

Location locate(const std::string& key) {
    const auto slash = key.find('\\');
    // Hive names are compared upper-cased, in long or short form; a key with no backslash gets an
    // empty path.
    const std::string hive = platform::asciiUpper(key.substr(0, slash));
    Location where;
    where.hive = hive == "HKEY_LOCAL_MACHINE" || hive == "HKLM"  ? Hive::Machine
                 : hive == "HKEY_CURRENT_USER" || hive == "HKCU" ? Hive::User
                                                                 : Hive::Other;
    where.path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    // SOFTWARE\WOW6432Node\Ostrane becomes SOFTWARE\Ostrane, so a 32-bit view's export lands on
    // the same keys.
    constexpr std::string_view wow = "SOFTWARE\\WOW6432Node\\";
    if (asciiStartsWithIgnoringCase(where.path, wow))
        where.path = "SOFTWARE\\" + where.path.substr(wow.size());
    return where;
}

// The driver this product registers for a Windows driver, named as the data-source list names it or by
// its library.
std::optional<std::string> productDriver(const std::string& windowsDriver) {
    // Keeps the lower-cased text after the last backslash, or all of it when there is none (npos +
    // 1 is 0): C:\WINDOWS\system32\ODBCJT32.DLL becomes odbcjt32.dll.
    const std::string name = platform::asciiLower(windowsDriver.substr(windowsDriver.find_last_of('\\') + 1));
    const auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
    // The Access test runs first, so a name that matches both families maps to the Access driver;
    // an empty name matches neither.
    if (has("access") || name == "odbcjt32.dll" || name.rfind("aceodbc", 0) == 0)
        return kAccessDriver;
    if (name == "sql server" || has("sql native client") || has("sql server native client") ||
        (has("odbc driver") && has("sql server")) || name == "sqlsrv32.dll" ||
        name.rfind("sqlncli", 0) == 0 || name.rfind("msodbcsql", 0) == 0)
        return kSqlServerDriver;
    return std::nullopt;
}

std::string valueLabel(const std::string& key, const RegValue& value) {
    // The unnamed default value shows as @, as in .reg files.
    return key + "\\" + (value.name.empty() ? "@" : value.name);
}

// The keys of the stored connection strings, main and backup.
bool isConnectionStringKey(const std::string& key) {
    return platform::asciiEqualsIgnoringCase(key, outside::registry::REGPATH_CONN_STRING) ||
           platform::asciiEqualsIgnoringCase(key, outside::registry::REGPATH_CONN_STRING_BACKUP);
}

[[noreturn]] void refuse(int line, const std::string& what) {
    throw platform::Error(platform::errnum::InvalidProcedureCall,
                          "The file cannot be imported (line " + std::to_string(line) + "): " + what);
}

// What the stores cannot hold at all: their lines end there.
bool breaksLines(const std::string& text) {
    // The string_view has length 3, so the NUL is part of the set; a bare literal would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// One value to store: where, what, of which kind ("" text, "dword", or "hex(4)" for a dword of no
// bytes), and the file's line it came from.
struct Stored {
    std::string key;
    std::string name;
    std::string data;
    std::string kind;
    int line = 0;
};

struct DataSourcePlan {
    std::string name;
    bool system = false;
    std::string driver;
    std::vector<Stored> values;
};

// The text of REG_SZ data given as hex(1) bytes (UTF-16 LE, its closing NULs dropped); nullopt when the
// bytes are no such text.
std::optional<std::string> textOfHex(const std::vector<std::uint8_t>& bytes) {
    // An odd byte count cannot be UTF-16.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u32string characters;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        characters += static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8));
    // Trailing NULs are the REG_SZ terminator, but a NUL left inside means the bytes are not one
    // text.
    while (!characters.empty() && characters.back() == 0)
        characters.pop_back();
    if (characters.find(char32_t{0}) != std::u32string::npos ||
        std::any_of(characters.begin(), characters.end(),
                    [](char32_t c) { return c >= 0xD800 && c < 0xE000; }))
        return std::nullopt;
    return platform::utf8Text(characters);
}

// What a value of a kept key becomes; nullopt (with the reason in the report) for one left out.
std::optional<Stored> storable(const std::string& key, const RegValue& value, MigrationReport& report) {
    const std::string label = valueLabel(key, value);
    // Starts as text holding the file's data as it stands; only the cases below change the data or
    // the kind.
    Stored stored{key, value.name, value.data, "", value.line};
    switch (value.kind) {
    case RegValueKind::Remove:
        report.skipped.push_back(label + ": a removal; the import only adds and changes values");
        return std::nullopt;
    case RegValueKind::Other: {
        std::optional<std::string> text;
        if (value.hexType == 1)
            text = textOfHex(value.bytes);
        if (text) {
            stored.data = *text;
        } else if (value.hexType == 4 && (value.bytes.size() == 4 || value.bytes.empty())) {
            std::uint32_t number = 0;
            for (std::size_t i = 0; i < value.bytes.size(); ++i)
                number |= std::uint32_t{value.bytes[i]} << (8 * i);
            stored.data = value.bytes.empty() ? "" : std::to_string(number);
            stored.kind = value.bytes.empty() ? kEmptyDword : kDword;
        } else {
            // The part of the data before the colon names the kind, for example hex(7).
            report.skipped.push_back(label + ": " + value.data.substr(0, value.data.find(':')) +
                                     " data, a kind the product does not read");
            return std::nullopt;
        }
        break;
    }
    case RegValueKind::Dword:
        stored.kind = kDword;
        break;
    case RegValueKind::String:
        break;
    }
    // Checked after the kind is settled, so text decoded from hex(1) is checked too; refuse throws
    // and ends the import before any store is written.
    if (breaksLines(stored.name) || breaksLines(stored.data))
        refuse(value.line, label + " holds a line break or NUL, which the registry store cannot hold");
    return stored;
}

std::optional<DataSourcePlan> planDataSource(const RegKey& key, const Location& where,
                                             const std::string& name,
                                             const std::map<std::string, std::string>& listed,
                                             MigrationReport& report) {
    const std::string odbcKey = std::string(outside::registry::REGPATH_ODBC_INI) + name;
    std::string windowsDriver;
    // The ODBC Data Sources list gives the driver first; the key's own Driver value is used only
    // when the list has no entry for this name.
    if (const auto found = listed.find(platform::asciiLower(name)); found != listed.end())
        windowsDriver = found->second;
    for (const RegValue& value : key.values) {
        if (windowsDriver.empty() && platform::asciiEqualsIgnoringCase(value.name, "Driver"))
            windowsDriver = value.data;
    }
    // With no driver named anywhere the name is empty and matches nothing, so the data source is
    // skipped.
    const auto driver = productDriver(windowsDriver);
    if (!driver) {
        report.skipped.push_back("data source " + name + ": the driver \"" + windowsDriver +
                                 "\" has no Linux driver in this product (\"" + kAccessDriver + "\", \"" +
                                 kSqlServerDriver + "\")");
        return std::nullopt;
    }
    if (const auto problem = platform::odbcIniRefusal(name, "Driver", &*driver))
        refuse(key.line, "data source " + name + ": " + *problem);
    // Data sources of HKLM go to the system odbc.ini, the others to the user one.
    DataSourcePlan plan{name, where.hive == Hive::Machine, *driver, {}};
    report.taken.push_back("data source " + name + " (" + (plan.system ? "system" : "user") + "): driver \"" +
                           windowsDriver + "\" as \"" + *driver + "\"");
    for (const RegValue& value : key.values) {
        const std::string label = valueLabel(odbcKey, value);
        if (platform::asciiEqualsIgnoringCase(value.name, "Driver"))
            continue;
        if (platform::asciiEqualsIgnoringCase(value.name, "PWD") ||
            platform::asciiEqualsIgnoringCase(value.name, "Password")) {
            report.skipped.push_back(label +
                                     ": passwords are not kept in odbc.ini, which other users may read");
            continue;
        }
        // Only what the product itself writes for the driver: anything else could make the driver load
        // a library or open another file on the next connect.
        if (!outside::keywords::isAccepted(plan.driver, value.name)) {
            report.skipped.push_back(label + ": not a setting the product writes for a data source of \"" +
                                     plan.driver + "\"");
            continue;
        }
        auto stored = storable(odbcKey, value, report);
        if (!stored)
            continue;
        if (!stored->data.empty() && (stored->data.front() == ' ' || stored->data.front() == '\t' ||
                                      stored->data.back() == ' ' || stored->data.back() == '\t')) {
            report.skipped.push_back(label + ": odbc.ini cannot keep blanks at either end of a value");
            continue;
        }
        if (const auto problem = platform::odbcIniRefusal(name, stored->name, &stored->data))
            refuse(value.line, label + ": " + *problem);
        report.taken.push_back(label);
        plan.values.push_back(*stored);
        // NOTE: the SQLite driver opens "Database"; the database file comes as a stored Windows path.
        if (plan.driver == kAccessDriver && platform::asciiEqualsIgnoringCase(value.name, "DBQ")) {
            Stored database{odbcKey, "Database", platform::toHostPath(stored->data).string(), "", value.line};
            if (const auto problem = platform::odbcIniRefusal(name, database.name, &database.data))
                refuse(value.line, label + ": " + *problem);
            plan.values.push_back(std::move(database));
            report.taken.push_back(odbcKey + "\\Database: the host file of DBQ, which the driver opens");
        }
    }
    // The platform's driver settings are added after the file's values, so when they are written
    // to odbc.ini in order they are set last.
    if (plan.driver == kAccessDriver) {
        for (const auto& [setting, value] : outside::localDatabaseDriverSettings())
            plan.values.push_back({odbcKey, setting, value, "", key.line});
    }
    return plan;
}

// The file's bytes: only a regular file (a pipe or a device could block or never end), and no larger
// than [Import] MaxRegFileBytes.
std::string readRegFile(const fs::path& file) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        throw platform::Error(platform::errnum::FileNotFound,
                              "Cannot read " + file.string() + ": " + std::strerror(errno));
    struct stat info {};
    // fstat looks at the descriptor already opened, so the file checked is the file read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              file.string() + " is not a regular file: only a .reg file can be imported");
    const std::uint64_t limit =
        outside::readWholeNumber(outside::settings::RegImportMaxBytes, 1, std::uint64_t{1} << 40);
    const auto tooLarge = [&] {
        return platform::Error(
            platform::errnum::InvalidProcedureCall,
            file.string() + " is larger than " + std::to_string(limit) +
                " bytes, the most [Import] MaxRegFileBytes in varnel.ini lets the import read");
    };
    // The size is checked up front and again while reading, since the file may grow after fstat.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        throw tooLarge();
    std::string bytes;
    std::array<char, 65536> buffer{};
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw platform::Error(platform::errnum::PathFileAccess,
                                  "Cannot read " + file.string() + ": " + std::strerror(errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        if (bytes.size() > limit)
            throw tooLarge();
    }
}

bool isDword(const std::string& data) {
    std::uint32_t number = 0;
    const auto [end, problem] = std::from_chars(data.data(), data.data() + data.size(), number);
    // The whole text must be an unsigned 32-bit decimal: "42" passes, while "", "-1", "4294967296"
    // and "42 " do not.
    return !data.empty() && problem == std::errc() && end == data.data() + data.size();
}

// The files an import changes, as they were: put back whole when a later write fails.
class StoresAsTheyWere {
public:
    // Every file is read when the object is built; a file that was missing gets no bytes, so
    // putBack removes it.
    explicit StoresAsTheyWere(std::vector<fs::path> files) {
        for (fs::path& file : files) {
            auto bytes = platform::readFileBytes(file);
            saved_.push_back({std::move(file), std::move(bytes), platform::existingModeOr(file, 0600)});
        }
    }
    void putBack() const noexcept {
        for (const Saved& saved : saved_) {
            try {
                // Each file is restored under a lock on its own folder, and a failure to restore
                // one does not stop the others.
                const platform::FolderLock lock(saved.file.parent_path());
                if (saved.bytes)
                    platform::writeFileAtomically(saved.file, *saved.bytes, saved.mode);
                else
                    fs::remove(saved.file);
            } catch (...) {
                // NOTE: the first failure is what is reported; a store that cannot be put back stays as
                // the failed write left it, which is whole (each write is one rename).
            }
        }
    }

private:
    struct Saved {
        fs::path file;
        std::optional<std::string> bytes;
        mode_t mode;
    };
    std::vector<Saved> saved_;
};

} // namespace

MigrationReport importRegistryFile(const fs::path& file) {
    const platform::RegFile reg = platform::parseRegFile(readRegFile(file));
    MigrationReport report;

    // Data sources by name and the Windows driver the list gives them, per hive.
    std::map<Hive, std::map<std::string, std::string>> listed;
    // First pass: the ODBC Data Sources lists are gathered before any data-source key is planned,
    // since a list may come after its keys in the file.
    for (const RegKey& key : reg.keys) {
        const Location where = locate(key.path);
        if (!key.remove && platform::asciiEqualsIgnoringCase(where.path, std::string(kOdbcIni) + "\\" +
                                                                             std::string(kDataSourceList))) {
            for (const RegValue& value : key.values)
                listed[where.hive][platform::asciiLower(value.name)] = value.data;
        }
    }

    // The whole file is read and checked before any store changes.
    std::vector<Stored> values;
    std::vector<std::string> keys;
    std::vector<DataSourcePlan> sources;
    for (const RegKey& key : reg.keys) {
        const Location where = locate(key.path);
        const bool product = under(where.path, kProductKeys);
        const bool odbc = under(where.path, kOdbcIni);
        if (where.hive == Hive::Other || (!product && !odbc)) {
            report.skipped.push_back("[" + key.path + "]: not a key of the product");
            continue;
        }
        if (key.remove) {
            report.skipped.push_back("[-" + key.path +
                                     "]: a removal; the import only adds and changes values");
            continue;
        }
        if (product) {
            if (breaksLines(where.path))
                refuse(key.line, "[" + key.path +
                                     "] holds a line break or NUL, which the registry store "
                                     "cannot hold");
            // Every product key is passed to setValues, including keys that have no values.
            keys.push_back(where.path);
            if (key.values.empty())
                report.taken.push_back("[" + where.path + "]");
            for (const RegValue& value : key.values) {
                if (auto stored = storable(where.path, value, report)) {
                    report.taken.push_back(valueLabel(where.path, value));
                    values.push_back(std::move(*stored));
                }
            }
            continue;
        }
        // The part after ODBC.INI\, so ...\ODBC.INI\Download gives Download; the root key itself
        // gives an empty name and is passed over.
        const std::string below =
            where.path.size() > kOdbcIni.size() ? where.path.substr(kOdbcIni.size() + 1) : "";
        if (below.empty() || platform::asciiEqualsIgnoringCase(below, kDataSourceList))
            continue;
        if (below.find('\\') != std::string::npos) {
            report.skipped.push_back("[" + key.path +
                                     "]: a key below a data source, which odbc.ini has no place for");
            continue;
        }
        if (auto plan = planDataSource(key, where, below, listed[where.hive], report))
            sources.push_back(std::move(*plan));
    }

    // The stored connection strings and their templates reach the driver manager at every connect: only
    // the product's keywords, and a DSN of the environment or of this file.
    const connection::DataSourceDriver driverOf = [&](const std::string& name) -> std::optional<std::string> {
        for (const DataSourcePlan& source : sources) {
            if (platform::asciiEqualsIgnoringCase(source.name, name))
                return source.driver;
        }
        return connection::environmentDataSourceDriver(name);
    };
    for (const Stored& stored : values) {
        const bool connectionString = isConnectionStringKey(stored.key);
        const bool format =
            platform::asciiEqualsIgnoringCase(stored.key, outside::registry::REGPATH_SHELL) &&
            (platform::asciiEqualsIgnoringCase(stored.name, outside::registry::REGKEY_SQLFORMAT) ||
             platform::asciiEqualsIgnoringCase(stored.name, outside::registry::REGKEY_ACCESSFORMAT));
        // Only the stored connection strings and the two templates are checked; other values pass
        // unchanged.
        if (!connectionString && !format)
            continue;
        // A template's DSN is a placeholder, filled when the string is made.
        if (const std::string problem = connection::productKeywordProblem(
                stored.data, format ? connection::KeywordCheck::Template : connection::KeywordCheck::Stored,
                driverOf);
            !problem.empty())
            refuse(stored.line,
                   stored.key + "\\" + (stored.name.empty() ? "@" : stored.name) + ": " + problem);
    }

    // Each store written once, in one locked rename; a failure puts back every store already written.
    const StoresAsTheyWere before({platform::productRoot() / "registry.ini", kindsFile(),
                                   platform::odbcIniFile(platform::OdbcScope::User),
                                   platform::odbcIniFile(platform::OdbcScope::System)});
    try {
        std::vector<RegistryStore::Value> writes;
        writes.reserve(values.size());
        for (const Stored& stored : values)
            writes.push_back({stored.key, stored.name, stored.data});
        RegistryStore::setValues(writes, keys);

        platform::IniDocument::update(kindsFile(), 0600, [&](platform::IniDocument& kinds) {
            std::vector<platform::IniDocument::Entry> kept;
            std::vector<platform::IniDocument::Entry> gone;
            // A value of no kind is removed from the kinds file, so a value that was a dword and
            // now comes as text loses its mark.
            const auto record = [&](const Stored& stored) {
                platform::IniDocument::Entry entry{platform::iniSectionOfKey(stored.key),
                                                   platform::iniKeyOfValueName(stored.name), stored.kind};
                (stored.kind.empty() ? gone : kept).push_back(std::move(entry));
            };
            std::for_each(values.begin(), values.end(), record);
            // Data-source values are recorded too, under their ODBC.INI key paths.
            for (const DataSourcePlan& source : sources)
                std::for_each(source.values.begin(), source.values.end(), record);
            kinds.removeKeys(gone);
            kinds.setAll(kept);
        });

        // The user scope is written before the system one; a scope with no source from the file is
        // not touched.
        for (const bool system : {false, true}) {
            if (std::none_of(sources.begin(), sources.end(),
                             [&](const DataSourcePlan& source) { return source.system == system; }))
                continue;
            platform::updateOdbcIni(system ? platform::OdbcScope::System : platform::OdbcScope::User,
                                    [&](platform::IniDocument& odbcIni) {
                                        for (const DataSourcePlan& source : sources) {
                                            if (source.system != system)
                                                continue;
                                            // The section is removed first, so a data source from
                                            // the file replaces the old one whole and none of its
                                            // old settings survive.
                                            odbcIni.removeSection(source.name);
                                            odbcIni.set(source.name, "Driver", source.driver);
                                            for (const Stored& stored : source.values)
                                                odbcIni.set(source.name, stored.name, stored.data);
                                        }
                                    });
        }
    } catch (...) {
        // Every store goes back, including those not yet written, which get their own earlier
        // bytes again.
        before.putBack();
        throw;
    }
    return report;
}

MigrationReport exportRegistryFile(const fs::path& file, platform::RegFormat format) {
    MigrationReport report;
    const auto kinds = platform::IniDocument::snapshot(kindsFile());
    const auto valueOf = [&](const std::string& key, const std::string& name, const std::string& data) {
        const auto kind = kinds->get(platform::iniSectionOfKey(key), platform::iniKeyOfValueName(name));
        // An empty value marked hex(4) goes back as hex(4): with no bytes.
        if (kind == kEmptyDword && data.empty())
            return RegValue{name, RegValueKind::Other, "hex(4):", 0, 4, {}};
        // A value goes out as a dword only when it is marked so and is still a number; otherwise
        // it goes out as text.
        const bool dword = kind == kDword && isDword(data);
        return RegValue{name, dword ? RegValueKind::Dword : RegValueKind::String, data, 0};
    };
    const auto driverSettings = outside::localDatabaseDriverSettings();

    std::vector<RegKey> keys;
    for (const std::string& path : RegistryStore::keyPaths()) {
        // Every store key is exported under HKEY_LOCAL_MACHINE, whatever hive it came from.
        RegKey key{std::string(kMachine) + "\\" + path, false, {}, 0};
        for (const std::string& name : RegistryStore::valueNames(path))
            key.values.push_back(valueOf(path, name, RegistryStore::getValue(path, name).value_or("")));
        keys.push_back(std::move(key));
        report.taken.push_back("[" + path + "]");
    }

    // System data sources come first, then user ones; the user root uses the Software spelling.
    for (const bool system : {true, false}) {
        const std::string root = std::string(system ? kMachine : kUser) + "\\" +
                                 (system ? std::string(kOdbcIni) : std::string("Software\\ODBC\\ODBC.INI"));
        RegKey list{root + "\\" + std::string(kDataSourceList), false, {}, 0};
        std::vector<RegKey> sources;
        for (const RegistryStore::DataSource& source : RegistryStore::dataSources()) {
            if (source.system != system)
                continue;
            if (source.driver != kAccessDriver && source.driver != kSqlServerDriver) {
                report.skipped.push_back("data source " + source.name + ": the driver \"" + source.driver +
                                         "\" is none the product uses on Windows");
                continue;
            }
            const bool access = source.driver == kAccessDriver;
            const std::string odbcKey = std::string(outside::registry::REGPATH_ODBC_INI) + source.name;
            // The list names the product's driver, while the key's Driver value below is the
            // Windows library.
            list.values.push_back({source.name, RegValueKind::String, source.driver, 0});
            RegKey key{root + "\\" + source.name, false, {}, 0};
            key.values.push_back(
                {"Driver", RegValueKind::String, access ? kAccessLibrary : kSqlServerLibrary, 0});
            const auto names = RegistryStore::valueNames(odbcKey);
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
                // Skipped only for the Access driver, whose extra settings are the ones this
                // platform adds.
                if (access && std::any_of(driverSettings.begin(), driverSettings.end(), isDriverSetting))
                    continue;
                // The host file the driver opens goes back as the stored Windows path it stands for.
                if (access && platform::asciiEqualsIgnoringCase(name, "Database")) {
                    // Database becomes DBQ only when the source has no DBQ of its own, so a stored
                    // DBQ is kept as it is.
                    if (!hasDbq)
                        key.values.push_back({"DBQ", RegValueKind::String, platform::toWindowsPath(data), 0});
                    continue;
                }
                key.values.push_back(valueOf(odbcKey, name, data));
            }
            sources.push_back(std::move(key));
            report.taken.push_back("data source " + source.name);
        }
        // A hive with no exportable data source gets neither a list nor any source keys.
        if (list.values.empty())
            continue;
        keys.push_back(std::move(list));
        keys.insert(keys.end(), std::make_move_iterator(sources.begin()),
                    std::make_move_iterator(sources.end()));
    }
    // The export may hold connection strings, so it is written owner only (0600).
    platform::writeFileAtomically(file, platform::writeRegFile(keys, format), 0600);
    return report;
}

} // namespace varnel::components
