#include "components/server/ServerProvisioning.h"

#include "components/server/Enrolment.h"
#include "components/server/ProductEnvironment.h"
#include "components/server/ProductSchema.h"
#include "components/server/ServerQueries.h"
#include "components/session/SessionService.h"
#include "connection/ConnectionStrings.h"
#include "connection/ProductKeywords.h"
#include "connection/TrustedConnection.h"
#include "outside/DataSourceKeywords.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbStrings.h"

#include <algorithm>
#include <stdexcept>

namespace varnel::components {

namespace fs = std::filesystem;

namespace {

using outside::registry::kPostgresDriver;
using outside::registry::kSqlServerDriver;

using outside::keywords::kSslModes;

bool verifiesServer(const std::string& sslMode) {
    return sslMode == "verify-ca" || sslMode == "verify-full";
}

// The authorities the server's certificate is checked against: a file given is copied into the
// environment, so that the environment does not depend on where it came from.
fs::path certificateAuthorities(const fs::path& dir, const ServerDatabase& server) {
    if (server.caFile.empty())
        return kSystemCertificateAuthorities;
    const fs::path copy = dir / "odbc" / "server-ca.crt";
    platform::writeFileAtomically(copy, platform::readFileBytes(server.caFile).value_or(""), 0600);
    return copy;
}

// A value of a libpq connection option, quoted as libpq reads it.
std::string libpqQuoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

constexpr const char* kPostgresDefaultPort = "5432";

// The server and its failover partners, in that order.
std::vector<ServerAddress> serversOf(const ServerDatabase& server) {
    std::vector<ServerAddress> servers{{server.host, server.port}};
    servers.insert(servers.end(), server.failoverPartners.begin(), server.failoverPartners.end());
    return servers;
}

std::string joined(const std::vector<ServerAddress>& servers, std::string ServerAddress::*part,
                   const std::string& ifEmpty, const std::string& separator) {
    std::string text;
    for (const ServerAddress& address : servers)
        text += (text.empty() ? "" : separator) + ((address.*part).empty() ? ifEmpty : address.*part);
    return text;
}

// psqlODBC hands pqopt to libpq: the authorities, and TCP keepalives and a bound on unacknowledged data,
// so that a peer that is gone ends a wait as well. A site of several servers gets their ports here (the
// driver cuts its own port setting at nine characters) and connects to the one that takes writes.
std::string libpqOptions(const ServerDatabase& server, const fs::path& authorities) {
    const auto seconds = outside::readSeconds(outside::settings::LoginTimeout) +
                         outside::readSeconds(outside::settings::QueryTimeout);
    std::string servers;
    if (!server.failoverPartners.empty())
        servers = "port=" + joined(serversOf(server), &ServerAddress::port, kPostgresDefaultPort, ",") +
                  " target_session_attrs=read-write ";
    return servers + "sslrootcert=" + libpqQuoted(authorities.string()) +
           " keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3 tcp_user_timeout=" +
           std::to_string(std::uint64_t{seconds} * 1000);
}

// FreeTDS's encryption for an SSL mode: it has no separate check of the name, see writeFreeTdsSettings.
std::string freeTdsEncryption(const std::string& sslMode) {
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
    if (verifiesServer(server.sslMode))
        text += "\tca file = " + authorities.string() +
                "\n\tcheck certificate hostname = " + (server.sslMode == "verify-full" ? "yes" : "no") + "\n";
    platform::writeFileAtomically(dir / "home" / ".freetds.conf", text, 0600);
}

// The product's data sources on the server: SqlVarnel for the dialog's connect, Download for the session
// service. The server's name is the data source's "Server", which the product's connection string takes.
// Every connection through them is encrypted as the server database says. In a trusted environment on
// PostgreSQL the driver takes the workstation login from them ("Username"): the stored connection strings
// name none.
void writeServerDataSources(const fs::path& dir, const ServerDatabase& server,
                            const std::string& trustedLogin = {}) {
    const bool postgres = server.kind == ServerDatabase::Kind::PostgreSQL;
    const char* driver = postgres ? kPostgresDriver : kSqlServerDriver;
    const fs::path authorities = certificateAuthorities(dir, server);
    if (!postgres)
        writeFreeTdsSettings(dir, server, authorities);
    platform::IniDocument::update(dir / "odbc" / "odbc.ini", 0644, [&](platform::IniDocument& sources) {
        for (const char* name : {outside::registry::kProductDataSource, "Download"}) {
            // Only the keywords the product writes for the driver.
            const auto set = [&](std::string_view keyword, const std::string& value) {
                const outside::keywords::Keyword* known = outside::keywords::find(driver, keyword);
                if (!known || !known->written)
                    throw std::logic_error("not a keyword the product writes: " + std::string(keyword));
                sources.set(name, std::string(keyword), value);
            };
            sources.set("ODBC Data Sources", name, driver);
            sources.set(name, "Driver", driver);
            set("Description",
                "Varnel product database on " + joined(serversOf(server), &ServerAddress::host, "", ", "));
            // libpq takes a list of servers; the product's own "Server" is the first of them.
            if (postgres)
                set("Servername", joined(serversOf(server), &ServerAddress::host, "", ","));
            set("Server", server.host);
            if (!server.port.empty() && server.failoverPartners.empty())
                set("Port", server.port);
            set("Database", server.database);
            if (postgres) {
                if (!trustedLogin.empty())
                    set("Username", trustedLogin);
                set(outside::keywords::kSslMode, server.sslMode);
                set("pqopt", libpqOptions(server, authorities));
            } else {
                // The protocol of SQL Server 2012 and later, named rather than left to freetds.conf.
                set("TDS_Version", "7.4");
                set(outside::keywords::kEncryption, freeTdsEncryption(server.sslMode));
            }
        }
    });
}

// What a site is told of the encryption it chose.
std::vector<std::string> encryptionWarnings(const ServerDatabase& server) {
    const std::string& mode = server.sslMode;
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
    // As the dialog fills it; a trusted environment's strings name no login.
    std::string text = connection::withSqlFormatLogin(outside::registry::kDefaultSqlFormat, server.user,
                                                      server.password, server.trusted ? "Yes" : "No");
    // The port kept in the SQL Server form of a server's name.
    text = Replace(text, "'Data Source'", connection::sqlServerName(server.host, server.port));
    // The SQL Server form names one mirror; the data sources name every partner.
    if (const auto& partners = server.failoverPartners; !partners.empty())
        text = connection::withFailoverPartner(
            text, connection::sqlServerName(partners.front().host, partners.front().port));
    return Replace(text, "'Initial Catalog'", server.database);
}

// What the server needs before the workstations of a trusted environment can sign on.
std::string trustedLoginNote(const std::string& user) {
    return "the workstations sign on as " + user +
           ", proven by their Kerberos tickets: the server's pg_hba.conf needs a gss line for it (for "
           "example \"hostgssenc all " +
           user +
           " 0.0.0.0/0 gss include_realm=1 map=varnel\") and its pg_ident.conf a map of the "
           "workstations' principals to it (for example \"varnel /^.*@EXAMPLE\\.COM$ " +
           user + "\")";
}

// The administrator's connect to the server database of an environment being made.
void connectAsAdministrator(platform::OdbcConnection& db, const ServerDatabase& server,
                            const std::string& database = {}) {
    std::string text =
        "DSN=Download;" + loginKeywords(DatabaseLogin{server.user, server.password, server.trusted});
    if (!database.empty())
        text += "Database=" + platform::odbcQuoteValue(database) + ";";
    try {
        db.connect(text);
    } catch (const platform::OdbcError& error) {
        if (!server.trusted)
            throw;
        throw platform::OdbcError(error.sqlState(), error.nativeCode(),
                                  connection::withTrustedConnectionAdvice(error.description()));
    }
}

// A stored connection string with its user and password replaced.
std::string withLogin(const std::string& stored, const std::string& user, const std::string& password) {
    std::string result;
    std::size_t pos = 0;
    while (pos < stored.size()) {
        const std::size_t end = std::min(stored.find(';', pos), stored.size());
        const std::string item = stored.substr(pos, end - pos);
        const std::string key = platform::asciiLower(platform::trimBlanks(item.substr(0, item.find('='))));
        if (!item.empty() && key != "user id" && key != "password")
            result += item + ";";
        pos = end + 1;
    }
    return result + "User ID=" + user + ";Password=" + password + ";";
}

// The login put into every stored connection string (main and backup), in one write of the store; the
// cache of the last good connection, which holds the password it replaces, goes.
void storeLogin(const DatabaseLogin& login) {
    using namespace outside::registry;
    std::vector<platform::RegistryStore::Value> values;
    for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
        for (const LocalDatabase& database : kLocalDatabases) {
            const std::string stored =
                platform::RegistryStore::getValue(key, database.registryValue).value_or("");
            if (stored.empty())
                continue;
            std::string changed = withLogin(stored, login.user, login.password);
            connection::requireProductKeywords(changed, database.registryValue);
            values.push_back({key, database.registryValue, std::move(changed)});
        }
    }
    platform::RegistryStore::setValues(values);
    std::error_code ec;
    fs::remove(platform::toHostPath(outside::readSetting(outside::settings::CachePath)) / "odbc.con", ec);
}

void recordDatabaseOwner(const fs::path& root, const std::string& owner) {
    platform::IniDocument::update(root / "varnel.ini", 0600, [&](platform::IniDocument& ini) {
        ini.set(outside::settings::DatabaseOwner.section, outside::settings::DatabaseOwner.key, owner);
    });
}

std::string ownerNote(const std::string& owner) {
    return "the list of databases offers, and OK takes, only the databases of the server that the role " +
           owner + " owns, as it owns this one";
}

bool saysAlreadyThere(const platform::Error& error) {
    return platform::asciiLower(error.description()).find("already exists") != std::string::npos;
}

// On PostgreSQL the list query reads master.dbo.sysdatabases inside the database master: a view over
// pg_database, made when it is missing and the user may make it.
// The databases the list offers: those a workstation can sign on to. Templates, databases that take no
// connections and the server's maintenance database are left out, as the list leaves out a SQL Server's
// system databases.
constexpr const char* kSignOnDatabases = "SELECT datname::varchar(128) AS name FROM pg_database WHERE "
                                         "datallowconn AND NOT datistemplate AND datname <> 'postgres'";

std::vector<std::string> makeDatabaseListCatalog(const ServerDatabase& server) {
    std::vector<std::string> notes;
    const auto connectTo = [&](const std::string& database, platform::OdbcConnection& db) {
        connectAsAdministrator(db, server, database);
    };
    platform::OdbcConnection master;
    useProductTimeouts(master);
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
        connectTo("master", master);
    }
    // Made, or made anew over an earlier release's view, which listed every database.
    try {
        platform::OdbcStatement create(master);
        create.execute("CREATE SCHEMA IF NOT EXISTS dbo");
        create.execute(std::string("CREATE OR REPLACE VIEW dbo.sysdatabases AS ") + kSignOnDatabases);
        // Every workstation's login reads the list, as every login may read pg_database.
        create.execute("GRANT USAGE ON SCHEMA dbo TO PUBLIC");
        create.execute("GRANT SELECT ON dbo.sysdatabases TO PUBLIC");
    } catch (const platform::OdbcError& error) {
        if (!saysAlreadyThere(error))
            notes.push_back("the view master.dbo.sysdatabases for the list of databases could not be made "
                            "(or made anew, so that it leaves out the databases nobody signs on to): " +
                            error.description());
    }
    return notes;
}

} // namespace

std::string serverDatabaseProblem(const ServerDatabase& server) {
    const auto unfit = [](const std::string& text) {
        return text.find_first_of(";={}\r\n") != std::string::npos;
    };
    if (server.host.empty() || unfit(server.host))
        return "the server name is empty or holds a character a connection string cannot take (; = { } line "
               "break)";
    if (std::string problem = connection::databaseNameProblem(server.database); !problem.empty())
        return problem;
    if (server.user.empty() || unfit(server.user))
        return "the user name is empty or holds a character a connection string cannot take (; = { } line "
               "break)";
    if (server.trusted && !server.password.empty())
        return "a trusted environment keeps no password: the user proves himself with his Kerberos ticket";
    if (server.enrolling && (server.trusted || server.kind != ServerDatabase::Kind::PostgreSQL))
        return "a token enrols a workstation on PostgreSQL with a password login; trusted workstations prove "
               "themselves with their Kerberos tickets (--trusted --user ADMIN)";
    if (server.password.find_first_of(";\r\n") != std::string::npos)
        return "the password holds a semicolon or a line break, which the product's connection string cannot "
               "keep";
    if (!server.port.empty() && server.port.find_first_not_of("0123456789") != std::string::npos)
        return "the port is not a number";
    for (const ServerAddress& partner : server.failoverPartners) {
        if (partner.host.empty() || unfit(partner.host) ||
            partner.host.find_first_of(", ") != std::string::npos)
            return "a failover partner's name is empty or holds a character a connection string cannot take "
                   "(; = { } , blank line break)";
        if (!partner.port.empty() && partner.port.find_first_not_of("0123456789") != std::string::npos)
            return "a failover partner's port is not a number";
    }
    if (!server.failoverPartners.empty() && server.kind != ServerDatabase::Kind::PostgreSQL)
        return "failover partners need a PostgreSQL server: the SQL Server kind's driver connects to one "
               "server only";
    if (!server.failoverPartners.empty() && server.host.find_first_of(", ") != std::string::npos)
        return "with failover partners the server's name cannot hold a comma or a blank";
    if (std::find(std::begin(kSslModes), std::end(kSslModes), server.sslMode) == std::end(kSslModes))
        return "the SSL mode is none of disable, allow, prefer, require, verify-ca and verify-full";
    if (!server.caFile.empty()) {
        const auto authorities = platform::readFileBytes(server.caFile);
        if (!authorities || authorities->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return "the CA file " + server.caFile + " cannot be read or holds no certificate (PEM)";
    } else if (verifiesServer(server.sslMode) && !fs::exists(kSystemCertificateAuthorities)) {
        return std::string("no CA file is given and the system's trusted authorities (") +
               kSystemCertificateAuthorities + ") are missing: give --ca-file FILE";
    }
    return {};
}

void writeServerConfiguration(const fs::path& dir, const ServerDatabase& server, std::int32_t languageId) {
    if (const std::string problem = serverDatabaseProblem(server); !problem.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall, problem);
    checkLanguage(languageId);
    makeWholeOrNothing(dir, [&] {
        const fs::path root = prepareEnvironment(dir);
        writeServerDataSources(root, server, server.trusted ? server.user : "");
        writeSettings(
            root, 1, [&](const char*) { return serverConnectionString(server); }, languageId);
    });
}

namespace {

// The workstation's login, made by the server's enrolment function on the token's connection.
DatabaseLogin enrolled(platform::OdbcConnection& db, std::vector<std::string>& notes) {
    try {
        return enrolWorkstation(db, notes);
    } catch (const platform::OdbcError& error) {
        if (isTokenRefused(error))
            throw platform::Error(platform::errnum::InvalidProcedureCall, kTokenRefused);
        if (error.sqlState() == "42883")
            throw platform::Error(
                platform::errnum::InvalidProcedureCall,
                "the server's product database has no enrolment yet: the administrator runs "
                "login-admin upgrade --user ADMIN");
        throw;
    }
}

} // namespace

std::vector<std::string> initServerEnvironment(const fs::path& dir, const ServerDatabase& server,
                                               std::int32_t languageId) {
    if (const std::string problem = serverDatabaseProblem(server); !problem.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall, problem);
    checkLanguage(languageId);
    std::vector<std::string> notes = encryptionWarnings(server);
    // Made once the process points at the environment: the driver manager reads its settings then.
    std::optional<platform::OdbcConnection> db;
    std::string previousUser;
    std::optional<DatabaseLogin> workstation;
    const auto make = [&] {
        const fs::path root = prepareEnvironment(dir);
        previousUser = workstationLogin();
        // Named before the driver first reads the data sources: it keeps what it read for a while.
        const std::string trustedLogin = server.trusted && server.kind == ServerDatabase::Kind::PostgreSQL
                                             ? newWorkstationLoginName()
                                             : "";
        writeServerDataSources(root, server, trustedLogin);
        db.emplace();
        useProductTimeouts(*db);
        try {
            connectAsAdministrator(*db, server);
        } catch (const platform::OdbcError& error) {
            if (server.enrolling && isTokenRefused(error))
                throw platform::Error(platform::errnum::InvalidProcedureCall, kTokenRefused);
            throw;
        }
        if (!server.enrolling) {
            const auto schemaNotes = createProductSchema(*db);
            notes.insert(notes.end(), schemaNotes.begin(), schemaNotes.end());
        }
        ServerDatabase stored = server;
        if (server.enrolling) {
            workstation = enrolled(*db, notes);
            stored.user = workstation->user;
            stored.password = workstation->password;
        } else if (isPostgres(*db)) {
            // The workstation signs on through a login of its own; the administrator's stays with him.
            workstation = trustedLogin.empty() ? createWorkstationLogin(*db, notes)
                                               : createTrustedWorkstationLogin(*db, trustedLogin, notes);
            stored.user = workstation->user;
            stored.password = workstation->password;
            if (server.trusted)
                notes.push_back(trustedLoginNote(workstation->user));
        }
        writeSettings(
            root, 1, [&](const char*) { return serverConnectionString(stored); }, languageId);
        if (isPostgres(*db)) {
            const std::string owner = databaseOwner(*db);
            recordDatabaseOwner(root, owner);
            if (owner != server.user && !server.enrolling)
                notes.push_back(ownerNote(owner));
        }
    };
    try {
        makeWholeOrNothing(dir, make);
    } catch (...) {
        // No environment holds the login made for it. (A token's login may not drop it: it stays unused.)
        if (workstation && !server.enrolling) {
            try {
                dropWorkstationLogin(*db, workstation->user);
            } catch (const platform::Error&) {
                // It stays on the server, unused.
            }
        }
        throw;
    }
    // The environment's earlier login goes once nothing can bring it back; a token's login may not drop
    // it, which is said.
    if (workstation && previousUser != workstation->user && server.enrolling &&
        isWorkstationLogin(previousUser))
        notes.push_back("the environment's earlier workstation login " + previousUser +
                        " stays on the server: the administrator drops it (DROP ROLE)");
    else if (workstation && previousUser != workstation->user)
        dropWorkstationLogin(*db, previousUser);
    if (server.kind == ServerDatabase::Kind::PostgreSQL && !server.enrolling) {
        const auto list = makeDatabaseListCatalog(server);
        notes.insert(notes.end(), list.begin(), list.end());
    }
    return notes;
}

std::vector<std::string> upgradeEnvironment(const std::optional<DatabaseLogin>& admin) {
    auto db = connectProductDatabase(admin);
    std::vector<std::string> notes = createProductSchema(*db);
    if (!isPostgres(*db))
        return notes;
    // An environment of an earlier release names no owner of the product's databases.
    if (platform::trimBlanks(outside::readSetting(outside::settings::DatabaseOwner)).empty()) {
        const std::string owner = databaseOwner(*db);
        recordDatabaseOwner(platform::productRoot(), owner);
        notes.push_back(ownerNote(owner));
    }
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
    // An environment of the earlier release stores the administrator's login: it gets a workstation's. A
    // trusted one stores none.
    if (connection::asksTrustedConnection(storedProductConnectionString()))
        return notes;
    if (const std::string user = workstationLogin(); isWorkstationLogin(user)) {
        const auto quiet = quietenLogging(*db, user);
        notes.insert(notes.end(), quiet.begin(), quiet.end());
        return notes;
    }
    const DatabaseLogin workstation = createWorkstationLogin(*db, notes);
    storeLogin(workstation);
    notes.push_back("the environment now signs on as the workstation login " + workstation.user +
                    "; the administrator's password is no longer stored in it");
    return notes;
}

std::string workstationLogin() {
    const std::string stored = storedProductConnectionString();
    if (connection::asksTrustedConnection(stored))
        return platform::RegistryStore::getValue(
                   std::string(outside::registry::REGPATH_ODBC_INI) + "Download", "Username")
            .value_or("");
    return connection::anyCase::valueOf(connection::anyCase::pairsOf(stored), "user id");
}

DatabaseLogin resetWorkstationLogin(const DatabaseLogin& admin, std::vector<std::string>& notes) {
    if (connection::asksTrustedConnection(storedProductConnectionString()))
        throw platform::Error(
            platform::errnum::InvalidProcedureCall,
            "the workstations of a trusted environment sign on with their Kerberos tickets: "
            "their login has no password to reset");
    auto db = connectPostgresAsAdministrator(
        admin,
        "only an environment on a PostgreSQL server has a workstation login of the product's own; on SQL "
        "Server change the stored login's password on the server, then make the configuration anew with "
        "init --force");
    const std::string previous = workstationLogin();
    auto login = renewWorkstationPassword(*db, previous, notes);
    if (!login) {
        // The stored login is none of the product's (an earlier release's, or one typed at the
        // data-source prompt): the environment gets a workstation login of its own.
        login = createWorkstationLogin(*db, notes);
        notes.push_back("the environment stored the login " + previous + "; it now signs on as " +
                        login->user);
    }
    storeLogin(*login);
    return *login;
}

} // namespace varnel::components
