#pragma once
// A product environment in one folder: the product root, its own ODBC sandbox and the product database.
//
//   DIR/registry.ini, DIR/varnel.ini, DIR/drive_c/...   the product root (VARNEL_ROOT)
//   DIR/odbc/odbcinst.ini, DIR/odbc/odbc.ini             drivers and system data sources (ODBCSYSINI)
//   DIR/home/.odbc.ini                                   user data sources (HOME, ODBCINI)
//   DIR/lang/<id>/                                       the shipped languages' texts
//   DIR/env.sh                                           points a shell at all of the above
//
// The product database is either local files (DIR/drive_c/varnel/database/Download.mdb, a SQLite file,
// with History.mdb and M50007.mdb beside it; the data sources Download, History and M50007 over them),
// or a database on a server (the data sources SqlVarnel, for the dialog's connect, and Download, for the
// session service, on it; the stored connection strings name the server and the database).

#include "components/ServerSignOnSchema.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// Whether dir holds a product environment already.
bool isProductEnvironment(const std::filesystem::path& dir);

// Points this process at the environment in dir (sets VARNEL_ROOT, ODBCSYSINI, ODBCINI, HOME).
void useEnvironment(const std::filesystem::path& dir);

// Creates the environment in dir (which may exist and be empty) over local database files, with every
// shipped language in its lang/ folder and the texts of languageId chosen, and points this process at
// it. A language that neither is English (9) nor ships is refused before anything is made.
void initProductEnvironment(const std::filesystem::path& dir, std::int32_t languageId = 9);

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
// the environment signs on through a workstation login of its own, made here; the user's password is
// not kept. Returns the notes of what it could not do but need not stop for, and warnings of a weak
// encryption chosen.
std::vector<std::string> initServerEnvironment(const std::filesystem::path& dir, const ServerDatabase& server,
                                               std::int32_t languageId = 9);

// The SQLite ODBC driver library (VARNEL_SQLITE_ODBC_DRIVER overrides the search).
std::filesystem::path sqliteOdbcDriver();

// Whether the environment this process uses keeps its product database on a server.
bool isServerEnvironment();

// Operators of the product database that the stored connection string reaches. On a server they are
// kept by the schema's administrator (admin; the stored login may not read them), through the server's
// functions on PostgreSQL; on local files by the stored connection.
void addOperator(const std::string& name, const std::string& password,
                 const std::optional<DatabaseLogin>& admin = std::nullopt);
void setOperatorPassword(const std::string& name, const std::string& password,
                         const std::optional<DatabaseLogin>& admin = std::nullopt);
void removeOperator(const std::string& name, const std::optional<DatabaseLogin>& admin = std::nullopt);
std::vector<std::string> listOperators(const std::optional<DatabaseLogin>& admin = std::nullopt);

// Brings the product database of the environment this process uses to this release's schema, in one
// transaction, as admin on a server; on PostgreSQL an environment that still stores the administrator's
// login gets a workstation login of its own in its place. Returns notes for the administrator (operators
// that need a new password).
std::vector<std::string> upgradeEnvironment(const std::optional<DatabaseLogin>& admin = std::nullopt);

// Checks an operator name or password as the login dialog would let it be typed; the reason when not.
std::string operatorNameProblem(const std::string& name);
std::string passwordProblem(const std::string& password);

} // namespace varnel::components
