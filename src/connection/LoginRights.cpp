/*
 * Connects once with the given string and reads the login's own role flags from pg_roles, to
 * decide before the login is kept whether it administers a PostgreSQL server.
 */
#include "connection/LoginRights.h"

#include "outside/ProductSettings.h"
#include "platform/odbc/Odbc.h"
#include "platform/vb/Text.h"

namespace varnel::connection {

bool administersTheServer(const std::string& connectionString) {
    platform::OdbcConnection db;
    db.setLoginTimeout(outside::readSeconds(outside::settings::LoginTimeout));
    db.setQueryTimeout(outside::readSeconds(outside::settings::QueryTimeout));
    db.connect(connectionString);
    // Any engine whose name does not contain "postgresql" answers false without running a query.
    if (platform::asciiLower(db.dbmsName()).find("postgresql") == std::string::npos)
        return false;
    platform::OdbcStatement statement(db);
    // If no row is returned for current_user, or the value comes back NULL and is read as "1", the
    // login counts as an administrator.
    statement.execute("SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END FROM pg_roles "
                      "WHERE rolname = current_user");
    // A login the catalogue does not show is not taken on trust.
    return !statement.fetch() || platform::trimBlanks(statement.text(1).value_or("1")) != "0";
}

} // namespace varnel::connection
