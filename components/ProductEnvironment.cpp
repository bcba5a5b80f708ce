#include "components/ProductEnvironment.h"

#include "components/DialogEnvironment.h"
#include "components/Languages.h"
#include "components/SessionService.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Odbc.h"
#include "platform/ProfileStrings.h"
#include "platform/RegistryStore.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace varnel::components {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccessDriver = "Microsoft Access Driver (*.mdb)";
constexpr const char* kSqlServerDriver = "SQL Server";

void makeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The product's own ODBC setup library (ConfigDSN), built beside the components' libraries.
std::string odbcSetupLibrary() {
    if (const char* overridden = std::getenv("VARNEL_ODBC_SETUP_LIBRARY"))
        return overridden;
    return (fs::path(platform::componentFolder()) / "libvarnel-odbc-setup.so").string();
}

// FreeTDS, registered as "SQL Server".
std::string freeTdsDriver() {
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"}) {
        if (fs::exists(candidate))
            return candidate;
    }
    return "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";
}

void writeOdbcFiles(const fs::path& dir) {
    const std::string driver = sqliteOdbcDriver().string();
    const std::string setup = odbcSetupLibrary();
    platform::IniDocument drivers(dir / "odbc" / "odbcinst.ini");
    for (const char* name : {"SQLite3", kAccessDriver}) {
        drivers.set(name, "Description", "SQLite3 ODBC driver over local database files");
        drivers.set(name, "Driver", driver);
    }
    // NOTE: SQLConfigDataSource loads the library named by the driver's Setup= line and calls its ConfigDSN.
    drivers.set(kAccessDriver, "Setup", setup);
    drivers.set(kSqlServerDriver, "Description", "FreeTDS ODBC driver for SQL Server");
    drivers.set(kSqlServerDriver, "Driver", freeTdsDriver());
    drivers.set(kSqlServerDriver, "Setup", setup);
    drivers.save(0644);

    platform::IniDocument sources(dir / "odbc" / "odbc.ini");
    for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
        const std::string name = database.dataSource;
        sources.set("ODBC Data Sources", name, kAccessDriver);
        sources.set(name, "Driver", kAccessDriver);
        sources.set(name, "Description", "Varnel " + name + " database");
        sources.set(name, "Database", (dir / "drive_c/varnel/database" / database.file).string());
    }
    sources.save(0644);
    platform::writeFileAtomically(dir / "home" / ".odbc.ini", "", 0600);
}

void writeSettings(const fs::path& dir, std::int32_t languageId) {
    using platform::RegistryStore;
    using namespace outside::registry;
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_DBPROVIDER, "0");
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_SQLFORMAT, kDefaultSqlFormat);
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_ACCESSFORMAT, kDefaultAccessFormat);
    for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
        for (const LocalDatabase& database : kLocalDatabases)
            RegistryStore::setValue(key, database.registryValue, database.storedString);
    }

    // The product INI holds the password of the local data sources: owner only.
    platform::IniDocument ini(dir / "varnel.ini");
    for (const outside::Setting* setting : outside::kAllSettings)
        ini.set(setting->section, setting->key, setting->defaultValue);
    ini.set(outside::settings::LanguageId.section, outside::settings::LanguageId.key,
            std::to_string(languageId));
    ini.save(0600);

    platform::WritePrivateProfileStringA("database", "ODBC", "0", "download.ini");
}

void createProductDatabase(const fs::path& dir) {
    for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
        platform::OdbcConnection db;
        db.connect(database.storedString);
        // The database holds the operators' password hashes: owner only.
        ::chmod((dir / "drive_c/varnel/database" / database.file).c_str(), 0600);
        if (std::string(database.registryValue) != outside::registry::REGKEY_DOWNLOAD)
            continue;
        platform::OdbcStatement create(db);
        create.execute("CREATE TABLE IF NOT EXISTS users (name VARCHAR(25) NOT NULL PRIMARY KEY, "
                       "password_hash VARCHAR(255) NOT NULL)");
        create.execute("CREATE TABLE IF NOT EXISTS sign_ons (context_id INTEGER NOT NULL, "
                       "operator_name VARCHAR(25) NOT NULL, session_time VARCHAR(32) NOT NULL, "
                       "computer_name VARCHAR(255) NOT NULL)");
    }
}

} // namespace

void useEnvironment(const fs::path& dir) {
    const fs::path root = fs::absolute(dir);
    setenv("VARNEL_ROOT", root.c_str(), 1);
    setenv("ODBCSYSINI", (root / "odbc").c_str(), 1);
    setenv("ODBCINI", (root / "home" / ".odbc.ini").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
}

fs::path sqliteOdbcDriver() {
    if (const char* overridden = std::getenv("VARNEL_SQLITE_ODBC_DRIVER"))
        return overridden;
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
    if (!isAvailableLanguage(languageId)) {
        std::string shipped;
        for (const std::int32_t id : shippedLanguages())
            shipped += ", " + std::to_string(id);
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "No texts ship for language " + std::to_string(languageId) +
                                  " (available: 9 English" + shipped + ")");
    }
    const fs::path root = fs::absolute(dir);
    for (const char* folder : {"", "odbc", "home", "log", "lang", "drive_c/windows", "drive_c/varnel/cache",
                               "drive_c/varnel/database", "drive_c/varnel/Help"})
        makeFolder(root / folder);
    useEnvironment(root);
    writeOdbcFiles(root);
    writeSettings(root, languageId);
    installLanguages(root);
    writeDialogEnvironment(root);
    createProductDatabase(root);

    const std::string env = "# Points a shell at the Varnel product environment in this folder.\n"
                            "export VARNEL_ROOT=" +
                            shellQuote(root.string()) +
                            "\n"
                            "export ODBCSYSINI=" +
                            shellQuote((root / "odbc").string()) +
                            "\n"
                            "export ODBCINI=" +
                            shellQuote((root / "home/.odbc.ini").string()) +
                            "\n"
                            "export HOME=" +
                            shellQuote((root / "home").string()) + "\n";
    platform::writeFileAtomically(root / "env.sh", env, 0644);
}

std::string operatorNameProblem(const std::string& name) {
    if (name.empty())
        return "the operator name is empty";
    if (name.size() > 25)
        return "the operator name is longer than 25 characters";
    if (name.find('\'') != std::string::npos)
        return "the operator name holds an apostrophe, which the login dialog does not take";
    return {};
}

std::string passwordProblem(const std::string& password) {
    if (password.empty())
        return "the password is empty";
    if (password.size() > 10)
        return "the password is longer than the 10 characters the login dialog takes";
    if (password.find('\'') != std::string::npos)
        return "the password holds an apostrophe, which the login dialog does not take";
    if (password != platform::asciiUpper(password))
        return "the password holds lower-case letters, which the login dialog types in upper case";
    return {};
}

void addOperator(const std::string& name, const std::string& password) {
    auto db = connectProductDatabase();
    platform::OdbcStatement insert(*db);
    insert.execute("INSERT INTO users (name, password_hash) VALUES (?, ?)",
                   {platform::asciiUpper(name), hashPassword(password)});
}

void setOperatorPassword(const std::string& name, const std::string& password) {
    auto db = connectProductDatabase();
    platform::OdbcStatement update(*db);
    update.execute("UPDATE users SET password_hash = ? WHERE name = ?",
                   {hashPassword(password), platform::asciiUpper(name)});
    if (update.rowCount() < 1)
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "No operator named " + platform::asciiUpper(name));
}

void removeOperator(const std::string& name) {
    auto db = connectProductDatabase();
    platform::OdbcStatement remove(*db);
    remove.execute("DELETE FROM users WHERE name = ?", {platform::asciiUpper(name)});
    if (remove.rowCount() < 1)
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "No operator named " + platform::asciiUpper(name));
}

std::vector<std::string> listOperators() {
    auto db = connectProductDatabase();
    platform::OdbcStatement query(*db);
    query.execute("SELECT name FROM users ORDER BY name");
    std::vector<std::string> names;
    while (query.fetch())
        names.push_back(query.text(1).value_or(""));
    return names;
}

} // namespace varnel::components
