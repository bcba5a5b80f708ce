/*
 * Builds a self-contained product environment in one folder and fills it with local database
 * files. prepareEnvironment makes the folder tree, writes the ODBC driver list and env.sh, and
 * points this process's variables at the root. initProductEnvironment then adds the local data
 * sources and the settings for kind 0, and creates the SQLite files with the schema.
 * makeWholeOrNothing wraps the whole build, so a failure puts the folder back as it was. The data
 * sources and the process variables are in place before createProductDatabase connects, so the
 * driver manager reads this folder's odbcinst.ini and odbc.ini.
 */
#include "components/server/ProductEnvironment.h"

#include "components/server/ProductSchema.h"
#include "components/session/DialogEnvironment.h"
#include "components/session/Languages.h"
#include "components/session/SessionService.h"
#include "connection/ProductKeywords.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/System.h"
#include "platform/vb/Error.h"

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::components {

namespace fs = std::filesystem;

namespace {

using outside::registry::kAccessDriver;
using outside::registry::kPostgresDriver;
using outside::registry::kSqlServerDriver;

// Creates the folder and any missing parents, then gives it mode 0700; the chmod reaches only the
// last folder, not the parents that create_directories made.
void makeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
}

// Wraps text in single quotes for a POSIX shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The product's own ODBC setup library (ConfigDSN), in the folder varnel below the components' libraries.
std::string odbcSetupLibrary() {
    // When the variable is set it wins over the default path, whether or not it names an existing
    // file.
    if (const char* overridden = std::getenv("VARNEL_ODBC_SETUP_LIBRARY"))
        return overridden;
    return (fs::path(platform::componentFolder()) / "varnel" / "libvarnel-odbc-setup.so").string();
}

// A driver library of Debian's packages, in the multiarch folder of this machine.
std::string debianOdbcDriver(const char* file) {
    // Tries the x86-64 folder first, then the ARM64 one; when neither holds the file, the x86-64
    // path is still returned, so the driver entry is always written.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/"}) {
        if (fs::exists(std::string(folder) + file))
            return std::string(folder) + file;
    }
    return std::string("/usr/lib/x86_64-linux-gnu/odbc/") + file;
}

void writeDrivers(const fs::path& dir) {
    // sqliteOdbcDriver throws when no SQLite driver is found, so the build stops before
    // odbcinst.ini is touched.
    const std::string driver = sqliteOdbcDriver().string();
    const std::string setup = odbcSetupLibrary();
    platform::IniDocument::update(dir / "odbc" / "odbcinst.ini", 0644, [&](platform::IniDocument& drivers) {
        // The same SQLite library backs both the SQLite3 entry and the entry named as the Access
        // driver, so data sources that name the Access driver open SQLite files.
        for (const char* name : {"SQLite3", kAccessDriver}) {
            drivers.set(name, "Description", "SQLite3 ODBC driver over local database files");
            drivers.set(name, "Driver", driver);
        }
        // NOTE: SQLConfigDataSource loads the library named by the driver's Setup= line and calls its
        // ConfigDSN.
        drivers.set(kAccessDriver, "Setup", setup);
        drivers.set(kSqlServerDriver, "Description", "FreeTDS ODBC driver for SQL Server");
        drivers.set(kSqlServerDriver, "Driver", debianOdbcDriver("libtdsodbc.so"));
        drivers.set(kSqlServerDriver, "Setup", setup);
        // The PostgreSQL entry gets no Setup line, so SQLConfigDataSource has no product ConfigDSN
        // to call for it.
        drivers.set(kPostgresDriver, "Description", "psqlODBC driver for PostgreSQL");
        drivers.set(kPostgresDriver, "Driver", debianOdbcDriver("psqlodbcw.so"));
    });
    // The user data-source file starts empty and owner only (0600).
    platform::writeFileAtomically(dir / "home" / ".odbc.ini", "", 0600);
}

void writeLocalDataSources(const fs::path& dir) {
    // Read once, then copied into the section of every local data source.
    const auto driverSettings = outside::localDatabaseDriverSettings();
    platform::IniDocument::update(dir / "odbc" / "odbc.ini", 0644, [&](platform::IniDocument& sources) {
        for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
            const std::string name = database.dataSource;
            // Each database is listed under ODBC Data Sources and gets its own section that names
            // the Access driver; Database holds the absolute path of the file below the
            // environment's drive_c.
            sources.set("ODBC Data Sources", name, kAccessDriver);
            sources.set(name, "Driver", kAccessDriver);
            sources.set(name, "Description", "Varnel " + name + " database");
            sources.set(name, "Database", (dir / "drive_c/varnel/database" / database.file).string());
            for (const auto& [key, value] : driverSettings)
                sources.set(name, key, value);
        }
    });
}

void createProductDatabase(const fs::path& dir) {
    for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
        // An empty file is an empty SQLite database; the data source does not make one. The database
        // holds the operators' password hashes: owner only.
        const fs::path file = dir / "drive_c/varnel/database" / database.file;
        if (!fs::exists(file))
            platform::writeFileAtomically(file, "", 0600);
        ::chmod(file.c_str(), 0600);
        // Every database is connected, so a data source that does not open fails the build; only
        // the one whose registry value is REGKEY_DOWNLOAD gets the schema.
        platform::OdbcConnection db;
        useProductTimeouts(db);
        db.connect(database.storedString);
        if (std::string(database.registryValue) != outside::registry::REGKEY_DOWNLOAD)
            continue;
        createProductSchema(db);
    }
}

} // namespace

// The product's settings: the data-source kind (0 local files, 1 a server), the templates, the three
// stored connection strings in both keys, the product INI (with the language of the texts) and
// download.ini.
void writeSettings(const fs::path& dir, int kind, const std::function<std::string(const char*)>& storedString,
                   std::int32_t languageId) {
    using platform::RegistryStore;
    using namespace outside::registry;
    // The kind is stored as its decimal text; the same number goes to download.ini at the end.
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_DBPROVIDER, std::to_string(kind));
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_SQLFORMAT, kDefaultSqlFormat);
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_ACCESSFORMAT, kDefaultAccessFormat);
    // Both the main key and the backup key get every stored string. requireProductKeywords runs
    // before each write, so a refused string throws before its value is set.
    for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
        for (const LocalDatabase& database : kLocalDatabases) {
            const std::string stored = storedString(database.storedString);
            connection::requireProductKeywords(stored, database.registryValue);
            RegistryStore::setValue(key, database.registryValue, stored);
        }
    }

    // The product INI holds the password of the local data sources: owner only.
    platform::IniDocument::update(dir / "varnel.ini", 0600, [&](platform::IniDocument& ini) {
        // Every setting is set to its default first; LanguageId is then set again to the chosen
        // language, and that last set is the one kept.
        for (const outside::Setting* setting : outside::kAllSettings)
            ini.set(setting->section, setting->key, setting->defaultValue);
        ini.set(outside::settings::LanguageId.section, outside::settings::LanguageId.key,
                std::to_string(languageId));
    });

    platform::WritePrivateProfileStringA("database", "ODBC", std::to_string(kind), "download.ini");
}

// A language that neither is English (9) nor ships is refused before anything is made.
void checkLanguage(std::int32_t languageId) {
    if (isAvailableLanguage(languageId))
        return;
    // Each shipped id is added with a leading comma and space, so with 7 and 12 shipped the
    // message ends "available: 9 English, 7, 12".
    std::string shipped;
    for (const std::int32_t id : shippedLanguages())
        shipped += ", " + std::to_string(id);
    throw platform::Error(platform::errnum::InvalidProcedureCall,
                          "No texts ship for language " + std::to_string(languageId) +
                              " (available: 9 English" + shipped + ")");
}

// The folders, the drivers, the shipped languages, the dialog's help and message texts, and env.sh,
// common to both kinds.
fs::path prepareEnvironment(const fs::path& dir) {
    // Every path below is built from the absolute root, so env.sh and the variables stay valid
    // after the working directory changes.
    const fs::path root = fs::absolute(dir);
    // The empty name makes the root itself first, before its subfolders.
    for (const char* folder : {"", "odbc", "home", "log", "lang", "drive_c/windows", "drive_c/varnel/cache",
                               "drive_c/varnel/database", "drive_c/varnel/Help"})
        makeFolder(root / folder);
    useEnvironment(root);
    writeDrivers(root);
    installLanguages(root);
    writeDialogEnvironment(root);
    // Every path is shell-quoted, so a root that holds spaces or quotes still sources correctly.
    const std::string env = "# Points a shell at the Varnel product environment in this folder.\n"
                            "export VARNEL_ROOT=" +
                            shellQuote(root.string()) + "\n" +
                            "export ODBCSYSINI=" + shellQuote((root / "odbc").string()) + "\n" +
                            "export ODBCINI=" + shellQuote((root / "home/.odbc.ini").string()) + "\n" +
                            "export HOME=" + shellQuote((root / "home").string()) + "\n";
    platform::writeFileAtomically(root / "env.sh", env, 0644);
    return root;
}

bool isProductEnvironment(const fs::path& dir) {
    // With the error_code overloads, a folder that cannot be examined counts as no environment
    // rather than throwing.
    std::error_code ec;
    return fs::exists(dir / "registry.ini", ec) || fs::exists(dir / "varnel.ini", ec);
}

void useEnvironment(const fs::path& dir) {
    const fs::path root = fs::absolute(dir);
    // The final argument 1 overwrites existing values, so the caller's own HOME and ODBCINI are
    // replaced for the rest of the process.
    setenv("VARNEL_ROOT", root.c_str(), 1);
    setenv("ODBCSYSINI", (root / "odbc").c_str(), 1);
    setenv("ODBCINI", (root / "home" / ".odbc.ini").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
}

fs::path sqliteOdbcDriver() {
    if (const char* overridden = std::getenv("VARNEL_SQLITE_ODBC_DRIVER"))
        return overridden;
    // Candidates are tried in order: Debian x86-64, Debian ARM64, then two other layouts; the
    // first that exists wins.
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                                  "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                                  "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"}) {
        if (fs::exists(candidate))
            return candidate;
    }
    throw platform::Error(platform::errnum::FileNotFound,
                          "The SQLite ODBC driver (libsqlite3odbc.so) is not installed");
}

void initProductEnvironment(const fs::path& dir, std::int32_t languageId) {
    // The language is checked outside makeWholeOrNothing, so a refused language leaves dir
    // untouched.
    checkLanguage(languageId);
    makeWholeOrNothing(dir, [&] {
        const fs::path root = prepareEnvironment(dir);
        writeLocalDataSources(root);
        // Kind 0, with each stored connection string kept exactly as the local one.
        writeSettings(
            root, 0, [](const char* localString) { return std::string(localString); }, languageId);
        createProductDatabase(root);
    });
}

namespace {

// A name beside target that nothing holds yet.
fs::path freeSibling(const fs::path& target, const std::string& tag) {
    // Candidates look like Env.before-4711-0, then Env.before-4711-1; the pid keeps two processes
    // apart, and attempt counts up until a name is free.
    for (int attempt = 0;; ++attempt) {
        const fs::path candidate =
            target.parent_path() / (target.filename().string() + "." + tag + "-" +
                                    std::to_string(::getpid()) + "-" + std::to_string(attempt));
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

} // namespace

void makeWholeOrNothing(const fs::path& dir, const std::function<void()>& make) {
    // lexically_normal drops a trailing slash, so that in freeSibling parent_path and filename
    // give the folder's parent and its name rather than the folder itself and an empty name.
    const fs::path target = fs::absolute(dir).lexically_normal();
    std::error_code ec;
    const bool existed = fs::exists(target, ec);
    // This leaves three cases for the rollback: dir absent, present and empty, or present with
    // content, which is copied aside first.
    const bool wasEmpty = existed && fs::is_directory(target, ec) && fs::is_empty(target, ec);
    // An environment made anew over an earlier one: a copy beside it stands ready to be put back.
    fs::path before;
    if (existed && !wasEmpty) {
        before = freeSibling(target, "before");
        // copy_symlinks copies links as links instead of copying what they point to.
        fs::copy(target, before, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    try {
        make();
    } catch (...) {
        if (!before.empty()) {
            // Two renames: a process ended between them leaves both folders whole.
            const fs::path failed = freeSibling(target, "failed");
            // Errors of these renames and removals go to ec and are not thrown, so the throw below
            // rethrows the original failure.
            fs::rename(target, failed, ec);
            fs::rename(before, target, ec);
            fs::remove_all(failed, ec);
        } else if (wasEmpty) {
            // An empty folder that existed is emptied but kept, so the folder itself stays where
            // and as it was.
            for (const fs::directory_entry& entry : fs::directory_iterator(target, ec))
                fs::remove_all(entry.path(), ec);
        } else {
            // Reached only when dir did not exist before make ran.
            fs::remove_all(target, ec);
        }
        throw;
    }
    // On success the copy of the earlier environment is dropped.
    if (!before.empty())
        fs::remove_all(before, ec);
}

} // namespace varnel::components
