#pragma once
// What a database login may do on its server, asked before the product keeps the login.

#include <string>

namespace varnel::connection {

// Whether the login of connectionString administers its server: on PostgreSQL a superuser or a role
// that may create roles. False on other engines (their logins are the site's to choose). Connects once;
// an error comes out as platform::OdbcError.
bool administersTheServer(const std::string& connectionString);

} // namespace varnel::connection
