#pragma once
// A product environment over a database on a server: what its server database must be, making the
// environment (the data sources with their encryption, the product's schema, the workstation login, the
// list of the server's databases), and bringing an environment's database to this release.

#include "components/server/ServerSignOnSchema.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// A server of a site: its name and port (empty: the driver's default).
struct ServerAddress {
    std::string host;
    std::string port;
};

// A product database on a server.
struct ServerDatabase {
    enum class Kind { PostgreSQL, SqlServer };
    Kind kind = Kind::PostgreSQL;
    std::string host;
    std::string port; // empty: the driver's default
    std::string database;
    std::string user;
    std::string password;
    // How every connection to the server is encrypted: psqlODBC's SSL mode (disable, allow, prefer,
    // require, verify-ca, verify-full; for the SQL Server kind the FreeTDS encryption that matches it),
    // and the file of the authorities the server's certificate is checked against (empty: the system's
    // trusted authorities).
    std::string sslMode = "verify-full";
    std::string caFile;
    // The servers that take over when this one fails (a standby promoted): every connection goes to
    // whichever of them takes writes now. PostgreSQL only.
    std::vector<ServerAddress> failoverPartners;
    // A trusted environment: the workstations, and the user given here, prove themselves with their
    // Kerberos tickets and no password is kept or read (Trusted_Connection=Yes).
    bool trusted = false;
    // A workstation enrolled with an administrator's token (Enrolment.h): user and password are the
    // token's login; the server's function makes the workstation's own login, and the product's schema
    // is the administrator's to make. PostgreSQL only.
    bool enrolling = false;
};

// The system's trusted certificate authorities, used when no authority file is given.
inline constexpr const char* kSystemCertificateAuthorities = "/etc/ssl/certs/ca-certificates.crt";

// What in a server database's names and password a stored connection string cannot hold, or in its
// encryption settings the drivers cannot use; empty when nothing.
std::string serverDatabaseProblem(const ServerDatabase& server);

// Creates the environment in dir over the database on the server, and points this process at it: the
// product's schema is made in that database (or brought to this release's) as the user given, and on
// PostgreSQL the list of the server's databases is made in the database "master" when it is missing and
// the user may. Every connection of the environment is encrypted as the server database says; an
// authority file given is copied into the environment (odbc/server-ca.crt, owner only). On PostgreSQL
// the environment signs on through a workstation login of its own, made here (by the enrolment function
// when enrolling, which leaves the schema and the list of databases to the administrator); the user's
// password is
// not kept. Returns the notes of what it could not do but need not stop for, and warnings of a weak
// encryption chosen.
std::vector<std::string> initServerEnvironment(const std::filesystem::path& dir, const ServerDatabase& server,
                                               std::int32_t languageId = 9);

// What init writes of a server environment before it reaches the server: the folders, the data sources
// with their encryption, and the stored connection strings with the login given (which then is kept).
// For a configuration tried without the server's database; made whole or not at all.
void writeServerConfiguration(const std::filesystem::path& dir, const ServerDatabase& server,
                              std::int32_t languageId = 9);

// Brings the product database of the environment this process uses to this release's schema, in one
// transaction (on local files that is all), as admin on a server; on PostgreSQL an environment that still
// stores the administrator's login gets a workstation login of its own in its place. Returns notes for
// the administrator (operators that need a new password, connections that are not encrypted).
std::vector<std::string> upgradeEnvironment(const std::optional<DatabaseLogin>& admin = std::nullopt);

// The login the environment's workstations sign on with: the user of its stored connection strings.
std::string workstationLogin();

// A new password for the environment's workstation login, set on the server as admin and stored in every
// connection string in one write (the cache of the last good connection goes); a stored login that is
// none of the product's workstation logins gets one in its place (said in notes). PostgreSQL only.
// Returns the login with its new password.
DatabaseLogin resetWorkstationLogin(const DatabaseLogin& admin, std::vector<std::string>& notes);

} // namespace varnel::components
