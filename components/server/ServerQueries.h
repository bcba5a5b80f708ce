#pragma once
// The few ways the server's administration talks to it: its connection as the administrator, a statement
// run for its effect, the first value of a query, and a statement of the sign-on's with its search path
// filled in.

#include "components/server/ServerSignOnSchema.h"
#include "platform/odbc/Odbc.h"

#include <memory>
#include <string>
#include <vector>

namespace varnel::components {

void run(platform::OdbcConnection& db, const std::string& sql);

// The first column of the first row; an error when the server answers no row.
std::string firstValue(platform::OdbcConnection& db, const std::string& sql,
                       const std::vector<std::string>& parameters = {});

// The environment's product database as its administrator, on the PostgreSQL server that keeps what the
// command works on; elsewhere an error that says why (otherwise).
std::unique_ptr<platform::OdbcConnection> connectPostgresAsAdministrator(const DatabaseLogin& admin,
                                                                         const std::string& otherwise);

// The statement with its search path (@PATH@) and pgcrypto's schema (@CRYPTO@) filled in.
std::string withPath(std::string sql, const std::string& path, const std::string& cryptoSchema);

} // namespace varnel::components
