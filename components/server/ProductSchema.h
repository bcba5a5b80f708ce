#pragma once
// The product database's schema: the operators ("users"), the journal of sign-ons ("sign_ons"), the
// number of operators ("operator_count", a view the dialog reads on a server) and the schema's version
// ("schema_version", one row), on each engine the product runs on. On PostgreSQL the sign-on itself runs
// on the server as well (ServerSignOnSchema.h).

#include "platform/odbc/Odbc.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// The version this release writes: 2 added operator_count and, on PostgreSQL, the server-side sign-on;
// 3 the server's throttling per source and the journal that workstations complete only through the
// server (local database files are the same as at 2).
inline constexpr int kProductSchemaVersion = 3;

// Whether this release works on a database of that schema version: local database files of the earlier
// releases still sign on as they did; a server's database needs this release's schema.
bool isAcceptedSchemaVersion(int version, bool localFiles);

// Brings the connected database to this release's schema in one transaction: makes what is missing,
// replaces the server-side functions and raises the version row. Running it again changes nothing.
// Returns what the administrator is told of it (a server's schema made safe for the sign-on).
std::vector<std::string> createProductSchema(platform::OdbcConnection& db);

// Whether the connected database is on PostgreSQL, where the hashes stay on the server.
bool isPostgres(platform::OdbcConnection& db);

// On PostgreSQL, the role that owns the connected database: the product's databases on the server are
// those it owns.
std::string databaseOwner(platform::OdbcConnection& db);

// The schema version of the connected database: its version row, or 1 for the first release's tables,
// which had none; nullopt when the database holds no product schema.
std::optional<int> productSchemaVersion(platform::OdbcConnection& db);

} // namespace varnel::components
