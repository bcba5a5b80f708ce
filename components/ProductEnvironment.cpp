/*
 * Builds and keeps up a product environment in one folder: its folders, its ODBC driver and
 * data-source files, its stored settings and its product database, either over local SQLite files
 * or on a PostgreSQL or SQL Server server. initProductEnvironment and initServerEnvironment both
 * check the language first, then run prepareEnvironment, which points this process's variables at
 * the folder before anything else is written. After that they write the data sources, the settings
 * and the schema. The operator functions and upgradeEnvironment work on the environment already in
 * use through connectProductDatabase, and choose between the server's functions and plain SQL on
 * the users table by isPostgres.
 */
#include "components/ProductEnvironment.h"

#include "components/DialogEnvironment.h"
#include "components/Languages.h"
#include "components/ProductSchema.h"
#include "components/SessionService.h"
#include "connection/ConnectionStrings.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Odbc.h"
#include "platform/ProfileStrings.h"
#include "platform/RegistryStore.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/VbStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

namespace varnel::components {

namespace fs = std::filesystem;

namespace {

using outside::registry::kAccessDriver;
using outside::registry::kSqlServerDriver;
constexpr const char* kPostgresDriver = "PostgreSQL";

// create_directories makes any missing parents too, but only the last folder is set to owner-only
// (0700). Parents keep their default mode.
void makeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
}

// Wraps text in single quotes for sh and turns each quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s', which sh reads back as one word.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The product's own ODBC setup library (ConfigDSN), built beside the components' libraries.
std::string odbcSetupLibrary() {
    // The variable, when set, wins over the library in the component folder, and no existence
    // check is made.
    if (const char* overridden = std::getenv("VARNEL_ODBC_SETUP_LIBRARY"))
        return overridden;
    return (fs::path(platform::componentFolder()) / "libvarnel-odbc-setup.so").string();
}

// A driver library of Debian's packages, in the multiarch folder of this machine.
std::string debianOdbcDriver(const char* file) {
    // The first of the two multiarch folders that holds the file wins.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/"}) {
        if (fs::exists(std::string(folder) + file))
            return std::string(folder) + file;
    }
    // When neither folder holds it, the x86_64 path is written anyway, so a missing driver shows
    // only when it is loaded.
    return std::string("/usr/lib/x86_64-linux-gnu/odbc/") + file;
}

void writeDrivers(const fs::path& dir) {
    // sqliteOdbcDriver throws when no SQLite driver is found, so odbcinst.ini is not written at
    // all then.
    const std::string driver = sqliteOdbcDriver().string();
    const std::string setup = odbcSetupLibrary();
    platform::IniDocument::update(dir / "odbc" / "odbcinst.ini", 0644, [&](platform::IniDocument& drivers) {
        // Both SQLite3 and the Access driver's name lead to the SQLite library, so every local
        // data source, which names the Access driver, opens a SQLite file.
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
        // PostgreSQL gets no Setup line, unlike the Access and SQL Server drivers.
        drivers.set(kPostgresDriver, "Description", "psqlODBC driver for PostgreSQL");
        drivers.set(kPostgresDriver, "Driver", debianOdbcDriver("psqlodbcw.so"));
    });
    // The user data-source file is written empty on each call, so the system odbc.ini holds every
    // data source the environment defines.
    platform::writeFileAtomically(dir / "home" / ".odbc.ini", "", 0600);
}

void writeLocalDataSources(const fs::path& dir) {
    const auto driverSettings = outside::localDatabaseDriverSettings();
    // Each local database gets one data source named by its dataSource, listed under ODBC Data
    // Sources and pointing at its file under drive_c/varnel/database.
    platform::IniDocument::update(dir / "odbc" / "odbc.ini", 0644, [&](platform::IniDocument& sources) {
        for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
            const std::string name = database.dataSource;
            sources.set("ODBC Data Sources", name, kAccessDriver);
            sources.set(name, "Driver", kAccessDriver);
            sources.set(name, "Description", "Varnel " + name + " database");
            sources.set(name, "Database", (dir / "drive_c/varnel/database" / database.file).string());
            // The driver settings are set after Driver, Description and Database, so a setting
            // with one of those keys replaces the value written above.
            for (const auto& [key, value] : driverSettings)
                sources.set(name, key, value);
        }
    });
}

// The product's settings: the data-source kind (0 local files, 1 a server), the templates, the three
// stored connection strings in both keys, the product INI (with the language of the texts) and
// download.ini.
void writeSettings(const fs::path& dir, int kind, const std::function<std::string(const char*)>& storedString,
                   std::int32_t languageId) {
    using platform::RegistryStore;
    using namespace outside::registry;
    // isServerEnvironment reads this value back and takes only "1" as a server.
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_DBPROVIDER, std::to_string(kind));
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_SQLFORMAT, kDefaultSqlFormat);
    RegistryStore::setValue(REGPATH_SHELL, REGKEY_ACCESSFORMAT, kDefaultAccessFormat);
    // Both keys get the same strings. storedString maps each database's local string to what is
    // stored: the string itself for local files, and the one server connection string for all
    // three on a server.
    for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
        for (const LocalDatabase& database : kLocalDatabases)
            RegistryStore::setValue(key, database.registryValue, storedString(database.storedString));
    }

    // The product INI holds the password of the local data sources: owner only.
    platform::IniDocument::update(dir / "varnel.ini", 0600, [&](platform::IniDocument& ini) {
        // Every known setting is reset to its default and only the language is then set, so
        // running this again drops values changed in varnel.ini since.
        for (const outside::Setting* setting : outside::kAllSettings)
            ini.set(setting->section, setting->key, setting->defaultValue);
        ini.set(outside::settings::LanguageId.section, outside::settings::LanguageId.key,
                std::to_string(languageId));
    });

    // The kind is also recorded as ODBC in the database section of download.ini.
    platform::WritePrivateProfileStringA("database", "ODBC", std::to_string(kind), "download.ini");
}

// A language that neither is English (9) nor ships is refused before anything is made.
void checkLanguage(std::int32_t languageId) {
    if (isAvailableLanguage(languageId))
        return;
    std::string shipped;
    // Example: for language 4 with shipped languages 3 and 5, the message ends "(available: 9
    // English, 3, 5)".
    for (const std::int32_t id : shippedLanguages())
        shipped += ", " + std::to_string(id);
    throw platform::Error(platform::errnum::InvalidProcedureCall,
                          "No texts ship for language " + std::to_string(languageId) +
                              " (available: 9 English" + shipped + ")");
}

// The folders, the drivers, the shipped languages, the dialog's help and message texts, and env.sh,
// common to both kinds.
fs::path prepareEnvironment(const fs::path& dir) {
    // The root is made absolute so that the variables and env.sh stay right whatever the working
    // folder becomes later.
    const fs::path root = fs::absolute(dir);
    // The empty name makes the root itself, before its subfolders.
    for (const char* folder : {"", "odbc", "home", "log", "lang", "drive_c/windows", "drive_c/varnel/cache",
                               "drive_c/varnel/database", "drive_c/varnel/Help"})
        makeFolder(root / folder);
    // The process is pointed at the folder before the drivers, languages and dialog texts are
    // written, so steps that go by these variables already see the new environment.
    useEnvironment(root);
    writeDrivers(root);
    installLanguages(root);
    writeDialogEnvironment(root);
    // env.sh sets the same four variables as useEnvironment, each value quoted for sh.
    const std::string env = "# Points a shell at the Varnel product environment in this folder.\n"
                            "export VARNEL_ROOT=" +
                            shellQuote(root.string()) + "\n" +
                            "export ODBCSYSINI=" + shellQuote((root / "odbc").string()) + "\n" +
                            "export ODBCINI=" + shellQuote((root / "home/.odbc.ini").string()) + "\n" +
                            "export HOME=" + shellQuote((root / "home").string()) + "\n";
    platform::writeFileAtomically(root / "env.sh", env, 0644);
    return root;
}

// serverDatabaseProblem refuses any mode outside this list.
constexpr const char* kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// Only these two modes check the server's certificate. For the others no authority file is named
// to FreeTDS.
bool verifiesServer(const std::string& sslMode) {
    return sslMode == "verify-ca" || sslMode == "verify-full";
}

// The authorities the server's certificate is checked against: a file given is copied into the
// environment, so that the environment does not depend on where it came from.
fs::path certificateAuthorities(const fs::path& dir, const ServerDatabase& server) {
    // The system bundle's path is returned unchecked here. serverDatabaseProblem checks that it
    // exists only for the verifying modes.
    if (server.caFile.empty())
        return kSystemCertificateAuthorities;
    const fs::path copy = dir / "odbc" / "server-ca.crt";
    // A file that cannot be read gives an empty copy, but initServerEnvironment runs
    // serverDatabaseProblem first, which refuses an unreadable file or one without a PEM
    // certificate.
    platform::writeFileAtomically(copy, platform::readFileBytes(server.caFile).value_or(""), 0600);
    return copy;
}

// A value of a libpq connection option, quoted as libpq reads it.
std::string libpqQuoted(const std::string& value) {
    // Backslash-escapes each backslash and apostrophe inside single quotes, so /a/b'c becomes
    // '/a/b\'c'.
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// psqlODBC hands pqopt to libpq: the authorities, and TCP keepalives and a bound on unacknowledged data,
// so that a peer that is gone ends a wait as well.
std::string libpqOptions(const fs::path& authorities) {
    // tcp_user_timeout is the login and query timeouts added and turned into milliseconds: 15 s
    // and 30 s give 45000. Keepalives start after 30 s idle, then 3 probes 10 s apart notice a
    // gone peer.
    const auto seconds = outside::readSeconds(outside::settings::LoginTimeout) +
                         outside::readSeconds(outside::settings::QueryTimeout);
    return "sslrootcert=" + libpqQuoted(authorities.string()) +
           " keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3 tcp_user_timeout=" +
           std::to_string(std::uint64_t{seconds} * 1000);
}

// FreeTDS's encryption for an SSL mode: it has no separate check of the name, see writeFreeTdsSettings.
std::string freeTdsEncryption(const std::string& sslMode) {
    // verify-ca and verify-full also give "require". The certificate check comes from the ca file
    // lines of writeFreeTdsSettings.
    if (sslMode == "disable")
        return "off";
    if (sslMode == "allow" || sslMode == "prefer")
        return "request";
    return "require";
}

// FreeTDS reads the authorities only from its configuration file, ~/.freetds.conf (HOME is the
// environment's home folder); its global encryption also covers the connects that name no data source.
void writeFreeTdsSettings(const fs::path& dir, const ServerDatabase& server, const fs::path& authorities) {
    std::string text =
        "; The FreeTDS settings of the Varnel product environment: encryption and the server's "
        "certificate.\n[global]\n\tencryption = " +
        freeTdsEncryption(server.sslMode) + "\n";
    // A ca file is named only for the verifying modes, and the host name is checked only for
    // verify-full.
    if (verifiesServer(server.sslMode))
        text += "\tca file = " + authorities.string() +
                "\n\tcheck certificate hostname = " + (server.sslMode == "verify-full" ? "yes" : "no") + "\n";
    // The file is replaced on each call and kept owner-only.
    platform::writeFileAtomically(dir / "home" / ".freetds.conf", text, 0600);
}

// The product's data sources on the server: SqlVarnel for the dialog's connect, Download for the session
// service. The server's name is the data source's "Server", which the product's connection string takes.
// Every connection through them is encrypted as the server database says.
void writeServerDataSources(const fs::path& dir, const ServerDatabase& server) {
    const bool postgres = server.kind == ServerDatabase::Kind::PostgreSQL;
    const char* driver = postgres ? kPostgresDriver : kSqlServerDriver;
    // The authority file is copied for either server kind and any SSL mode, even where nothing
    // verifies against it.
    const fs::path authorities = certificateAuthorities(dir, server);
    if (!postgres)
        writeFreeTdsSettings(dir, server, authorities);
    platform::IniDocument::update(dir / "odbc" / "odbc.ini", 0644, [&](platform::IniDocument& sources) {
        // Both data sources get the same settings, so the dialog and the session service reach the
        // same database in the same way.
        for (const char* name : {outside::registry::kProductDataSource, "Download"}) {
            sources.set("ODBC Data Sources", name, driver);
            sources.set(name, "Driver", driver);
            sources.set(name, "Description", std::string("Varnel product database on ") + server.host);
            // psqlODBC is also given Servername; Server is written for both drivers, since the
            // stored connection string reads it.
            if (postgres)
                sources.set(name, "Servername", server.host);
            sources.set(name, "Server", server.host);
            // No Port line is written when the port is empty, so the driver's default applies.
            if (!server.port.empty())
                sources.set(name, "Port", server.port);
            sources.set(name, "Database", server.database);
            if (postgres) {
                sources.set(name, "SSLmode", server.sslMode);
                sources.set(name, "pqopt", libpqOptions(authorities));
            } else {
                sources.set(name, "Encryption", freeTdsEncryption(server.sslMode));
            }
        }
    });
}

// What a site is told of the encryption it chose.
std::vector<std::string> encryptionWarnings(const ServerDatabase& server) {
    const std::string& mode = server.sslMode;
    // verify-full, the only other mode serverDatabaseProblem lets through, gets no warning.
    if (mode == "disable" || mode == "allow" || mode == "prefer")
        return {"warning: with --ssl-mode " + mode +
                " connections to the server may travel in clear text: operators' passwords and the "
                "workstation login's can be read on the network"};
    if (mode == "require")
        return {"warning: with --ssl-mode require the server's certificate is not checked: a machine "
                "that takes the server's place on the network reads every password"};
    if (mode == "verify-ca")
        return {"warning: with --ssl-mode verify-ca the server's name is not checked against its "
                "certificate: any server with a certificate of the same authority is trusted"};
    return {};
}

// The SQL Server form of the product's connection strings, from the template as the dialog fills it.
std::string serverConnectionString(const ServerDatabase& server) {
    using platform::vb::Replace;
    // The placeholders of the template are filled from the server database. The value 'yes' is
    // emptied and then an empty Trusted_Connection item is dropped, so a Trusted_Connection='yes';
    // item is removed and the string signs on with the user and password given.
    std::string text = outside::registry::kDefaultSqlFormat;
    text = Replace(text, "'User ID'", server.user);
    text = Replace(text, "'Password'", server.password);
    text = Replace(text, "'yes'", "");
    text = Replace(text, "Trusted_Connection=;", "");
    text = Replace(text, "'Data Source'", server.host);
    return Replace(text, "'Initial Catalog'", server.database);
}

// odbcQuoteValue quotes the user and password as ODBC connection values, for the Download data
// source's connects.
std::string login(const ServerDatabase& server) {
    return "UID=" + platform::odbcQuoteValue(server.user) +
           ";PWD=" + platform::odbcQuoteValue(server.password) + ";";
}

// A stored connection string with its user and password replaced.
std::string withLogin(const std::string& stored, const std::string& user, const std::string& password) {
    // Splits stored at each semicolon and keeps every non-empty item whose key (the text before
    // '=', trimmed and lower-cased) is not user id or password. "Server=h; User ID=a;Password=b"
    // with w and p gives "Server=h;User ID=w;Password=p;".
    std::string result;
    std::size_t pos = 0;
    while (pos < stored.size()) {
        // Without a further semicolon find gives npos, which min clamps to the size, so the last
        // item runs to the end and pos then passes the size.
        const std::size_t end = std::min(stored.find(';', pos), stored.size());
        const std::string item = stored.substr(pos, end - pos);
        // An item without '=' keeps its whole text as its key and so is kept.
        const std::string key = platform::asciiLower(platform::trimBlanks(item.substr(0, item.find('='))));
        if (!item.empty() && key != "user id" && key != "password")
            result += item + ";";
        pos = end + 1;
    }
    return result + "User ID=" + user + ";Password=" + password + ";";
}

bool saysAlreadyThere(const platform::Error& error) {
    // Only the text of the error is matched, in any case.
    return platform::asciiLower(error.description()).find("already exists") != std::string::npos;
}

// On PostgreSQL the list query reads master.dbo.sysdatabases inside the database master: a view over
// pg_database, made when it is missing and the user may make it.
std::vector<std::string> makeDatabaseListCatalog(const ServerDatabase& server) {
    // Signs on through the Download data source with the login given, choosing the database by an
    // added Database item.
    const std::string viaDownload = "DSN=Download;" + login(server);
    std::vector<std::string> notes;
    const auto connectTo = [&](const std::string& database, platform::OdbcConnection& db) {
        db.connect(viaDownload + "Database=" + platform::odbcQuoteValue(database) + ";");
    };
    platform::OdbcConnection master;
    useProductTimeouts(master);
    // When master cannot be reached, master is made from the product database and the connect is
    // tried once more. An existing master is tolerated, and any other failure ends with a note.
    try {
        connectTo("master", master);
    } catch (const platform::OdbcError&) {
        try {
            platform::OdbcConnection other;
            useProductTimeouts(other);
            connectTo(server.database, other);
            platform::OdbcStatement create(other);
            create.execute("CREATE DATABASE master");
        } catch (const platform::OdbcError& error) {
            if (!saysAlreadyThere(error)) {
                notes.push_back("the database master for the list of databases could not be made: " +
                                error.description());
                return notes;
            }
        }
        // This second connect is outside any try, so its error leaves initServerEnvironment as an
        // exception, not a note.
        connectTo("master", master);
    }
    platform::OdbcStatement probe(master);
    probe.execute("SELECT COUNT(*) FROM information_schema.views WHERE table_schema = 'dbo' AND "
                  "table_name = 'sysdatabases'");
    // The view counts as present when the count is anything but "0"; a NULL count is read as "0".
    if (probe.fetch() && probe.text(1).value_or("0") != "0")
        return notes;
    // The cursor is closed before the same connection runs the creating statements.
    probe.closeCursor();
    try {
        platform::OdbcStatement create(master);
        create.execute("CREATE SCHEMA IF NOT EXISTS dbo");
        // The list query reads a name column, which the view takes from pg_database's datname, cut
        // to varchar(128).
        create.execute(
            "CREATE VIEW dbo.sysdatabases AS SELECT datname::varchar(128) AS name FROM pg_database");
        // Every workstation's login reads the list, as every login may read pg_database.
        create.execute("GRANT USAGE ON SCHEMA dbo TO PUBLIC");
        create.execute("GRANT SELECT ON dbo.sysdatabases TO PUBLIC");
    } catch (const platform::OdbcError& error) {
        // A view made meanwhile by another run counts as done, and other failures become notes.
        if (!saysAlreadyThere(error))
            notes.push_back("the view master.dbo.sysdatabases for the list of databases could not be made: " +
                            error.description());
    }
    return notes;
}

void createProductDatabase(const fs::path& dir) {
    // Each local database is opened through its stored string, so a data source that does not open
    // stops the run. Only the Download database gets the schema.
    for (const outside::registry::LocalDatabase& database : outside::registry::kLocalDatabases) {
        // An empty file is an empty SQLite database; the data source does not make one. The database
        // holds the operators' password hashes: owner only.
        const fs::path file = dir / "drive_c/varnel/database" / database.file;
        if (!fs::exists(file))
            platform::writeFileAtomically(file, "", 0600);
        ::chmod(file.c_str(), 0600);
        platform::OdbcConnection db;
        useProductTimeouts(db);
        db.connect(database.storedString);
        if (std::string(database.registryValue) != outside::registry::REGKEY_DOWNLOAD)
            continue;
        createProductSchema(db);
    }
}

} // namespace

bool isProductEnvironment(const fs::path& dir) {
    std::error_code ec;
    // The error code keeps a folder that cannot be read from throwing: it then counts as no
    // environment.
    return fs::exists(dir / "registry.ini", ec) || fs::exists(dir / "varnel.ini", ec);
}

void useEnvironment(const fs::path& dir) {
    const fs::path root = fs::absolute(dir);
    // The last argument 1 replaces any value already set. Child processes get the variables too.
    setenv("VARNEL_ROOT", root.c_str(), 1);
    setenv("ODBCSYSINI", (root / "odbc").c_str(), 1);
    setenv("ODBCINI", (root / "home" / ".odbc.ini").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
}

fs::path sqliteOdbcDriver() {
    // The variable wins without an existence check. Otherwise the first listed path that exists
    // wins, and without one FileNotFound is thrown.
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
    // The language is checked before any folder is made.
    checkLanguage(languageId);
    const fs::path root = prepareEnvironment(dir);
    writeLocalDataSources(root);
    writeSettings(
        root, 0, [](const char* localString) { return std::string(localString); }, languageId);
    // The database comes last, since its connects go through the data sources just written.
    createProductDatabase(root);
}

std::string serverDatabaseProblem(const ServerDatabase& server) {
    // These characters would break a connection string item: ; and = split items, braces quote
    // values.
    const auto unfit = [](const std::string& text) {
        return text.find_first_of(";={}\r\n") != std::string::npos;
    };
    if (server.host.empty() || unfit(server.host))
        return "the server name is empty or holds a character a connection string cannot take (; = { } line "
               "break)";
    if (server.database.empty() || unfit(server.database))
        return "the database name is empty or holds a character a connection string cannot take (; = { } "
               "line break)";
    if (server.user.empty() || unfit(server.user))
        return "the user name is empty or holds a character a connection string cannot take (; = { } line "
               "break)";
    // The password may hold '=' and braces but no semicolon or line break, since withLogin and the
    // template store it unquoted.
    if (server.password.find_first_of(";\r\n") != std::string::npos)
        return "the password holds a semicolon or a line break, which the product's connection string cannot "
               "keep";
    // An empty port is allowed and means the driver's default; otherwise only ASCII digits pass.
    if (!server.port.empty() && server.port.find_first_not_of("0123456789") != std::string::npos)
        return "the port is not a number";
    if (std::find(std::begin(kSslModes), std::end(kSslModes), server.sslMode) == std::end(kSslModes))
        return "the SSL mode is none of disable, allow, prefer, require, verify-ca and verify-full";
    if (!server.caFile.empty()) {
        const auto authorities = platform::readFileBytes(server.caFile);
        // The file must read and hold a PEM certificate header, whatever the SSL mode.
        if (!authorities || authorities->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return "the CA file " + server.caFile + " cannot be read or holds no certificate (PEM)";
    } else if (verifiesServer(server.sslMode) && !fs::exists(kSystemCertificateAuthorities)) {
        return std::string("no CA file is given and the system's trusted authorities (") +
               kSystemCertificateAuthorities + ") are missing: give --ca-file FILE";
    }
    return {};
}

std::vector<std::string> initServerEnvironment(const fs::path& dir, const ServerDatabase& server,
                                               std::int32_t languageId) {
    // The server database and the language are both checked before any file is written.
    if (const std::string problem = serverDatabaseProblem(server); !problem.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall, problem);
    checkLanguage(languageId);
    const fs::path root = prepareEnvironment(dir);
    // Read after prepareEnvironment points at the folder, so this is the string an earlier init
    // left there, whose login is dropped below when it changes.
    const std::string previous = storedProductConnectionString();
    writeServerDataSources(root, server);

    std::vector<std::string> notes = encryptionWarnings(server);
    platform::OdbcConnection db;
    useProductTimeouts(db);
    // The schema is made as the user given, through the Download data source just written.
    db.connect("DSN=Download;" + login(server));
    createProductSchema(db);
    ServerDatabase stored = server;
    // The kind is decided by the connection here, but by server.kind for the list of databases
    // below.
    if (isPostgres(db)) {
        // The workstation signs on through a login of its own; the administrator's stays with him.
        const DatabaseLogin workstation = createWorkstationLogin(db, notes);
        stored.user = workstation.user;
        stored.password = workstation.password;
        const std::string previousUser =
            connection::anyCase::valueOf(connection::anyCase::pairsOf(previous), "user id");
        // The earlier workstation login is dropped only when the new one has another name.
        if (previousUser != workstation.user)
            dropWorkstationLogin(db, previousUser);
    }
    writeSettings(
        root, 1, [&](const char*) { return serverConnectionString(stored); }, languageId);
    if (server.kind == ServerDatabase::Kind::PostgreSQL) {
        // The list of databases is made with the user's login, not the workstation's, since it may
        // need to create master.
        const auto list = makeDatabaseListCatalog(server);
        notes.insert(notes.end(), list.begin(), list.end());
    }
    return notes;
}

namespace {

// What keeps a text from being typed into an entry box of the dialog that takes maxLength characters
// (counted as the box counts them, in UTF-16 units); empty when nothing does.
std::string untypable(const std::string& what, const std::string& text, std::size_t maxLength) {
    // Lengths are counted in UTF-16 units: a character at or above 0x10000 counts 2, so 24 ASCII
    // letters and one emoji make 26 units, over a limit of 25. A control character or apostrophe
    // is reported before any length.
    const auto characters = platform::utf8Characters(text);
    if (!characters)
        return "the " + what + " is no valid UTF-8 text";
    if (characters->empty())
        return "the " + what + " is empty";
    std::size_t units = 0;
    for (const char32_t c : *characters) {
        units += c >= 0x10000 ? 2 : 1;
        if (platform::isControlCharacter(c))
            return "the " + what +
                   " holds a control character (a line break, a tab, ...), which the login dialog "
                   "does not take";
        if (c == '\'')
            return "the " + what + " holds an apostrophe, which the login dialog does not take";
    }
    if (units > maxLength)
        return "the " + what + " is longer than the " + std::to_string(maxLength) +
               " characters the login dialog takes";
    return {};
}

} // namespace

std::string operatorNameProblem(const std::string& name) {
    if (std::string problem = untypable("operator name", name, 25); !problem.empty())
        return problem;
    // front and back are safe here, since untypable refuses an empty name.
    if (name.front() == ' ' || name.back() == ' ')
        return "the operator name begins or ends with a blank";
    return {};
}

std::string passwordProblem(const std::string& password) {
    // Ten units at most, and the password must equal its upper case: ABC1 passes, abc does not.
    if (std::string problem = untypable("password", password, 10); !problem.empty())
        return problem;
    if (password != platform::unicodeUpper(password))
        return "the password holds lower-case letters, which the login dialog types in upper case";
    return {};
}

bool isServerEnvironment() {
    // A missing value reads as "0", the local kind.
    return platform::RegistryStore::getValue(outside::registry::REGPATH_SHELL,
                                             outside::registry::REGKEY_DBPROVIDER)
               .value_or("0") == "1";
}

namespace {

std::string noOperator(const std::string& name) {
    return "No operator named " + name;
}

// The one number a statement yields.
std::string answer(platform::OdbcStatement& statement) {
    // The first column of the first row, or empty when there is no row or it is NULL.
    return statement.fetch() ? statement.text(1).value_or("") : "";
}

} // namespace

void addOperator(const std::string& name, const std::string& password,
                 const std::optional<DatabaseLogin>& admin) {
    // The name is stored upper-cased in both branches. PostgreSQL has the server hash the
    // password, and local files use hashPassword.
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement insert(*db);
    if (isPostgres(*db))
        insert.execute(kAddOperatorCall, {platform::unicodeUpper(name), serverPasswordHash(*db, password)});
    else
        insert.execute("INSERT INTO users (name, password_hash) VALUES (?, ?)",
                       {platform::unicodeUpper(name), hashPassword(password)});
}

void setOperatorPassword(const std::string& name, const std::string& password,
                         const std::optional<DatabaseLogin>& admin) {
    const std::string upper = platform::unicodeUpper(name);
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement update(*db);
    bool found = false;
    if (isPostgres(*db)) {
        update.execute(kSetPasswordCall, {upper, serverPasswordHash(*db, password)});
        // The server's function answers "1" when it found the operator, and local files go by the
        // rows changed.
        found = answer(update) == "1";
    } else {
        update.execute("UPDATE users SET password_hash = ? WHERE name = ?", {hashPassword(password), upper});
        found = update.rowCount() >= 1;
    }
    if (!found)
        throw platform::Error(platform::errnum::InvalidProcedureCall, noOperator(upper));
}

void removeOperator(const std::string& name, const std::optional<DatabaseLogin>& admin) {
    const std::string upper = platform::unicodeUpper(name);
    // The name is upper-cased as addOperator stores it, so a name given in any case finds it.
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement remove(*db);
    bool found = false;
    if (isPostgres(*db)) {
        remove.execute(kRemoveOperatorCall, {upper});
        found = answer(remove) == "1";
    } else {
        remove.execute("DELETE FROM users WHERE name = ?", {upper});
        found = remove.rowCount() >= 1;
    }
    if (!found)
        throw platform::Error(platform::errnum::InvalidProcedureCall, noOperator(upper));
}

std::vector<std::string> listOperators(const std::optional<DatabaseLogin>& admin) {
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement query(*db);
    // Sorted by name; a NULL name is listed as an empty string.
    query.execute("SELECT name FROM users ORDER BY name");
    std::vector<std::string> names;
    while (query.fetch())
        names.push_back(query.text(1).value_or(""));
    return names;
}

std::vector<std::string> upgradeEnvironment(const std::optional<DatabaseLogin>& admin) {
    auto db = connectProductDatabase(admin);
    // The schema is brought up first. Local files then return with no notes.
    createProductSchema(*db);
    std::vector<std::string> notes;
    if (!isPostgres(*db))
        return notes;
    for (const std::string& name : operatorsWithoutServerHash(*db))
        notes.push_back("operator " + name + " needs a new password (login-admin set-password " + name +
                        "): the server cannot check the one kept by the earlier release");
    // The data sources of an earlier release name no encryption: the driver's default is clear text.
    const std::string sslMode = platform::RegistryStore::getValue(
                                    std::string(outside::registry::REGPATH_ODBC_INI) + "Download", "SSLmode")
                                    .value_or("");
    if (sslMode.empty())
        notes.push_back(
            "the environment's connections to the server are not encrypted: make its configuration "
            "anew with login-admin init DIR --force --server ... --ca-file FILE (the operators stay)");
    // An environment of the earlier release stores the administrator's login: it gets a workstation's.
    const auto pairs = connection::anyCase::pairsOf(storedProductConnectionString());
    // When the stored login already is a workstation's, only quietenLogging's notes are added and
    // nothing is rewritten.
    if (const std::string user = connection::anyCase::valueOf(pairs, "user id"); isWorkstationLogin(user)) {
        const auto quiet = quietenLogging(*db, user);
        notes.insert(notes.end(), quiet.begin(), quiet.end());
        return notes;
    }
    const DatabaseLogin workstation = createWorkstationLogin(*db, notes);
    using namespace outside::registry;
    // Every non-empty stored string in both keys gets the new workstation login through withLogin.
    // Its other items stay as stored.
    for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
        for (const LocalDatabase& database : kLocalDatabases) {
            const std::string stored =
                platform::RegistryStore::getValue(key, database.registryValue).value_or("");
            if (stored.empty())
                continue;
            platform::RegistryStore::setValue(key, database.registryValue,
                                              withLogin(stored, workstation.user, workstation.password));
        }
    }
    notes.push_back("the environment now signs on as the workstation login " + workstation.user +
                    "; the administrator's password is no longer stored in it");
    return notes;
}

} // namespace varnel::components
