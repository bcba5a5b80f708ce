/*
 * Keeps registry values in two places. Keys under SOFTWARE\ODBC\ODBC.INI\<name> go to unixODBC's
 * odbc.ini through the installer API, each call made under one process-wide mutex with the
 * configuration mode set for that call only. All other keys go to registry.ini, with the
 * normalised key path as section and "@" for the default value. Reads take a shared snapshot of
 * registry.ini without locking. Writes lock the product folder, load their own document, change it
 * and save it owner-only, so concurrent writers cannot lose each other's changes.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "platform/ProfileStrings.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <odbcinst.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

// The prefix ends in a backslash, so a match needs a name after it; odbcDataSourceName also
// rejects deeper keys.
constexpr std::string_view kOdbcIniKey = "SOFTWARE\\ODBC\\ODBC.INI\\";
constexpr const char* kOdbcIniFile = "odbc.ini";
constexpr mode_t kOwnerOnly = 0600;
// NOTE: unixODBC reads odbc.ini lines of up to 999 characters and silently cuts longer ones.
constexpr std::size_t kOdbcMaxLine = 999;

// Registry files written by regedit name a key's default (unnamed) value "@"; an INI key cannot be empty.
std::string storedValueName(const std::string& valueName) {
    return valueName.empty() ? "@" : valueName;
}

// "\Software\\Varnel\" and "Software\Varnel" are the same key.
std::string normalizedKeyPath(const std::string& keyPath) {
    std::string result;
    for (char c : keyPath) {
        // Skips a backslash at the start or right after another one, so runs collapse to one;
        // letter case is kept as written.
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

// Serialises read-modify-write cycles of the registry file between processes; readers need no lock
// because every write replaces the file in one rename.
class RegistryLock {
public:
    // The lock is on the folder, not on registry.ini, because save replaces the file and a lock on
    // the replaced file would stay with the old one.
    explicit RegistryLock(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!fd_)
            throw Error(errnum::PathFileAccess,
                        "Cannot open the registry folder '" + folder.string() + "': " + std::strerror(errno));
        // flock waits until other processes release the lock; a signal that interrupts the wait
        // retries it, and any other failure throws. The lock lasts while fd_ stays open.
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                throw Error(errnum::PathFileAccess, "Cannot lock the registry folder '" + folder.string() +
                                                        "': " + std::strerror(errno));
        }
    }

private:
    FileDescriptor fd_;
};

IniDocument openRegistryForWriting() {
    const fs::path file = registryFile();
    // Brings an existing file back to owner-only before it is read and rewritten; a missing file
    // is left for save to create with kOwnerOnly.
    if (struct stat info{}; ::stat(file.c_str(), &info) == 0 && (info.st_mode & 07777) != kOwnerOnly)
        ::chmod(file.c_str(), kOwnerOnly);
    return IniDocument(file);
}

// --- ODBC data sources -------------------------------------------------------------------------------

// The installer's configuration mode is one setting for the whole process.
std::mutex& odbcConfigMutex() {
    static std::mutex mutex;
    return mutex;
}

class ConfigMode {
public:
    // lock_ is taken before the mode is set. The destructor resets the mode to ODBC_BOTH_DSN
    // before lock_ is released, because members are destroyed after the body, so no other thread
    // runs under a mode set for another call.
    explicit ConfigMode(UWORD mode) : lock_(odbcConfigMutex()) { SQLSetConfigMode(mode); }
    ~ConfigMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

std::string installerError() {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    // Reads only the first error record the installer holds.
    const RETCODE rc = SQLInstallerError(1, &code, message, sizeof message, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        return "no details from the ODBC installer";
    return std::string(message) + " (installer error " + std::to_string(code) + ")";
}

// NOTE: unixODBC caches SQLGetPrivateProfileString results for 20 seconds, keyed on the exact
// arguments including the default (and answers larger buffers from a smaller one's cut value). A default
// used once per call makes each read come from the file, so changes by other processes are seen, and
// it tells a missing value from an empty one.
std::string missingMarker() {
    static std::atomic<unsigned long> counter{0};
    return "\x01varnel-missing-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::optional<std::string> readOdbcValue(const std::string& dataSource, const std::string& valueName) {
    // The marker comes back when the value or its section is missing, so both give nullopt, while
    // an empty value gives an empty string.
    const std::string missing = missingMarker();
    std::vector<char> buffer(4096);
    int length = 0;
    {
        // ODBC_BOTH_DSN lets the installer look in both the user and the system file.
        ConfigMode mode(ODBC_BOTH_DSN);
        length = SQLGetPrivateProfileString(dataSource.c_str(), valueName.c_str(), missing.c_str(),
                                            buffer.data(), static_cast<int>(buffer.size()), kOdbcIniFile);
    }
    if (length < 0)
        return std::nullopt;
    // At most size - 1 characters fit with the terminator, so length is clamped: a longer value is
    // cut to 4095 characters.
    std::string value(buffer.data(), std::min(static_cast<std::size_t>(length), buffer.size() - 1));
    if (value == missing)
        return std::nullopt;
    return value;
}

// The names the installer lists for a section (nullptr: the sections) of odbc.ini in one mode.
std::vector<std::string> listedNames(UWORD mode, const char* section) {
    std::vector<char> buffer(65536);
    int length = 0;
    {
        ConfigMode guard(mode);
        // With a null key the installer lists names separated by NULs and ends the list with an
        // empty one: "A\0B\0\0" gives A and B. Parsing stops at the empty name or at the returned
        // length.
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
        // Matches without regard to case, as the INI sections do.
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
    // The user file is checked first, so a name defined in both files counts as the user's.
    if (definesDataSource(ODBC_USER_DSN, dataSource))
        return ODBC_USER_DSN;
    if (definesDataSource(ODBC_SYSTEM_DSN, dataSource))
        return ODBC_SYSTEM_DSN;
    return std::nullopt;
}

void requireOdbcStorable(const std::string& dataSource, const std::string& valueName,
                         const std::string* data) {
    // data is null for deletions, which have no data to check. Brackets or line breaks in a
    // section name, and = or line breaks in a key, would change how odbc.ini is read back.
    const auto hasLineBreak = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    std::string problem;
    if (dataSource.find_first_of("[]") != std::string::npos || hasLineBreak(dataSource))
        problem = "the data-source name is not allowed";
    else if (valueName.empty() || valueName.find('=') != std::string::npos || hasLineBreak(valueName))
        problem = "the value name is not allowed";
    else if (data && hasLineBreak(*data))
        problem = "the value has a line break";
    else if (data && valueName.size() + 1 + data->size() > kOdbcMaxLine)
        problem = "the value is too long";
    if (!problem.empty())
        throw Error(errnum::InvalidProcedureCall,
                    "Cannot store [" + dataSource + "] " + valueName + " in odbc.ini: " + problem);
}

void writeOdbcValue(UWORD mode, const std::string& dataSource, const std::string& valueName,
                    const char* data) {
    BOOL written = 0;
    std::string failure;
    {
        ConfigMode guard(mode);
        // A null data deletes the key, which is how deleteValue uses this function.
        written = SQLWritePrivateProfileString(dataSource.c_str(), valueName.c_str(), data, kOdbcIniFile);
        // The error is read while the mutex and the mode are still held.
        if (!written)
            failure = installerError();
    }
    if (!written)
        throw Error(errnum::PathFileAccess, "Cannot write [" + dataSource + "] " + valueName + " to the " +
                                                (mode == ODBC_SYSTEM_DSN ? "system" : "user") +
                                                " odbc.ini: " + failure);
}

} // namespace

std::optional<std::string> RegistryStore::odbcDataSourceName(const std::string& keyPath) {
    const std::string key = normalizedKeyPath(keyPath);
    // Normalising first lets "\software\odbc\odbc.ini\\Dsn\" match. The bare key loses its
    // trailing backslash and so fails the prefix test, and "...\Dsn\Sub" is refused by the
    // backslash check.
    if (!asciiStartsWithIgnoringCase(key, kOdbcIniKey))
        return std::nullopt;
    std::string name = key.substr(kOdbcIniKey.size());
    if (name.empty() || name.find('\\') != std::string::npos)
        return std::nullopt;
    return name;
}

std::vector<std::string> RegistryStore::keyPaths() {
    return IniDocument::snapshot(registryFile())->sections();
}

std::vector<std::string> RegistryStore::valueNames(const std::string& keyPath) {
    std::vector<std::string> names;
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        // A data source that no odbc.ini defines has no values; otherwise the names come from the
        // file that defines it.
        if (const auto mode = definingMode(*dataSource))
            names = listedNames(*mode, dataSource->c_str());
        return names;
    }
    names = IniDocument::snapshot(registryFile())->keys(normalizedKeyPath(keyPath));
    for (std::string& name : names) {
        // The default value is stored as @ and returned as an empty name, the reverse of
        // storedValueName.
        if (name == "@")
            name.clear();
    }
    return names;
}

std::vector<RegistryStore::DataSource> RegistryStore::dataSources() {
    std::vector<DataSource> sources;
    // User sources come first, and a name defined in both files appears once for each, flagged by
    // the mode it was listed in.
    for (const UWORD mode : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        for (const std::string& name : listedNames(mode, nullptr)) {
            // These sections list or configure data sources instead of being one.
            if (asciiEqualsIgnoringCase(name, "ODBC Data Sources") || asciiEqualsIgnoringCase(name, "ODBC"))
                continue;
            // Driver is read in both modes; a missing value gives an empty string.
            sources.push_back({name, readOdbcValue(name, "Driver").value_or(""), mode == ODBC_SYSTEM_DSN});
        }
    }
    return sources;
}

void RegistryStore::defineDataSource(const std::string& name, const std::string& driver, bool system) {
    // Checks the name and the driver as the Driver=<driver> line they become.
    requireOdbcStorable(name, "Driver", &driver);
    BOOL written = 0;
    std::string failure;
    {
        ConfigMode guard(system ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
        written = SQLWriteDSNToIni(name.c_str(), driver.c_str());
        if (!written)
            failure = installerError();
    }
    if (!written)
        throw Error(errnum::PathFileAccess, "Cannot add the data source " + name + " to the " +
                                                (system ? "system" : "user") + " odbc.ini: " + failure);
}

std::optional<std::string> RegistryStore::getValue(const std::string& keyPath, const std::string& valueName) {
    if (auto dataSource = odbcDataSourceName(keyPath))
        return readOdbcValue(*dataSource, valueName);
    return IniDocument::snapshot(registryFile())->get(normalizedKeyPath(keyPath), storedValueName(valueName));
}

void RegistryStore::setValue(const std::string& keyPath, const std::string& valueName,
                             const std::string& data) {
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        requireOdbcStorable(*dataSource, valueName, &data);
        // A data source that no file defines is written to the user file, which creates its
        // section there.
        writeOdbcValue(definingMode(*dataSource).value_or(ODBC_USER_DSN), *dataSource, valueName,
                       data.c_str());
        return;
    }
    const fs::path root = productRoot();
    // The folder is created owner-only before the lock because the lock opens it. The lock is
    // taken before the document loads, so no other writer's change can land between reading and
    // saving.
    createFolders(root, 0700);
    RegistryLock lock(root);
    IniDocument registry = openRegistryForWriting();
    registry.set(normalizedKeyPath(keyPath), storedValueName(valueName), data);
    registry.save(kOwnerOnly);
}

void RegistryStore::deleteValue(const std::string& keyPath, const std::string& valueName) {
    if (auto dataSource = odbcDataSourceName(keyPath)) {
        requireOdbcStorable(*dataSource, valueName, nullptr);
        const std::optional<UWORD> mode = definingMode(*dataSource);
        // Writes only when the source is defined and the value exists, so odbc.ini is not touched
        // when there is nothing to remove.
        if (mode && readOdbcValue(*dataSource, valueName))
            writeOdbcValue(*mode, *dataSource, valueName, nullptr);
        return;
    }
    const fs::path root = productRoot();
    // No file means no values; returning here also keeps a delete from trying to lock a folder
    // that may not exist.
    if (!fs::exists(registryFile()))
        return;
    RegistryLock lock(root);
    IniDocument registry = openRegistryForWriting();
    const std::string section = normalizedKeyPath(keyPath);
    // An absent value leaves the file unwritten.
    if (!registry.get(section, storedValueName(valueName)))
        return;
    registry.removeKey(section, storedValueName(valueName));
    registry.save(kOwnerOnly);
}

} // namespace varnel::platform
