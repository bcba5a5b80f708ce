#include "components/ProductEnvironment.h"
#include "platform/Text.h"

#include "components/DialogEnvironment.h"
#include "components/ProductSettings.h"
#include "components/SessionService.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Odbc.h"
#include "platform/ProfileStrings.h"
#include "platform/RegistryStore.h"
#include "platform/System.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace varnel::components {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccessDriver = "Microsoft Access Driver (*.mdb)";
constexpr const char* kSqlServerDriver = "SQL Server";
constexpr const char* kDataSources[] = {"Download", "History", "M50007"};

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
    for (const char* name : kDataSources) {
        sources.set("ODBC Data Sources", name, kAccessDriver);
        sources.set(name, "Driver", kAccessDriver);
        sources.set(name, "Description", std::string("Varnel ") + name + " database");
        sources.set(name, "Database",
                    (dir / "drive_c/varnel/database" / (std::string(name) + ".mdb")).string());
    }
    sources.save(0644);
    platform::writeFileAtomically(dir / "home" / ".odbc.ini", "", 0600);
}

void writeSettings(const fs::path& dir) {
    using platform::RegistryStore;
    const std::string shell = "Software\\Ostrane\\VARNEL\\Shell";
    RegistryStore::setValue(shell, "DBProvider", "0");
    RegistryStore::setValue(shell, "SQLFormat",
                            "Provider=SQLOLEDB;Data Source='Data Source';Initial Catalog='Initial Catalog';"
                            "User ID='User ID';Password='Password';Trusted_Connection='yes';");
    RegistryStore::setValue(shell, "AccessFormat", "DSN='DSN';");
    for (const char* key : {"Software\\Ostrane\\VARNEL\\ConnectionString",
                            "Software\\Ostrane\\VARNELBackup\\ConnectionString"}) {
        RegistryStore::setValue(key, "HISTORYOS", "DSN=History;");
        RegistryStore::setValue(key, "DOWNLOADOS", "DSN=Download;");
        RegistryStore::setValue(key, "M50007OS", "DSN=M50007;");
    }

    platform::IniDocument ini(dir / "varnel.ini");
    ini.set("database", "CachePath", "c:\\varnel\\cache");
    ini.set("database", "mdbpath", "c:\\varnel\\database");
    ini.set("Download32", "ReleaseDB_Option", "0");
    ini.set("InstallationInfo", "InstalledPath", "c:\\varnel");
    ini.set("helpfileinfo", "helpfilepath", "c:\\varnel\\Help");
    ini.set("helpfileinfo", "helpfile", "Varnel.chm");
    ini.set("helpfileinfo", "helpIds", "c:\\varnel\\Help\\HelpIds.txt");
    for (const Setting& s :
         {settings::TraceLevel, settings::TraceFile, settings::LanguageId, settings::SessionDataSource})
        ini.set(s.section, s.key, s.defaultValue);
    ini.save(0600);

    platform::WritePrivateProfileStringA("database", "ODBC", "0", "download.ini");
}

void createProductDatabase(const fs::path& dir) {
    for (const char* name : kDataSources) {
        platform::OdbcConnection db;
        db.connect(std::string("DSN=") + name + ";");
        // The database holds the operators' password hashes: owner only.
        ::chmod((dir / "drive_c/varnel/database" / (std::string(name) + ".mdb")).c_str(), 0600);
        if (std::string(name) != "Download")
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

void initProductEnvironment(const fs::path& dir) {
    const fs::path root = fs::absolute(dir);
    for (const char* folder : {"", "odbc", "home", "log", "lang", "drive_c/windows", "drive_c/varnel/cache",
                               "drive_c/varnel/database", "drive_c/varnel/Help"})
        makeFolder(root / folder);
    useEnvironment(root);
    writeOdbcFiles(root);
    writeSettings(root);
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
