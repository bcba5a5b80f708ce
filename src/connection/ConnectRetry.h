#pragma once
// A connect the database server or its pooler refuses for want of a free connection is tried again,
// after a jittered back-off, for as long as the login timeout allows: a site's workstations signing on
// at once then wait their turn instead of failing.

#include "platform/odbc/Odbc.h"

#include <chrono>
#include <string>

namespace varnel::connection {

// Whether the connect failed because the server (SQLSTATE 53300, "too many clients") or the pooler
// ("no more connections allowed") had no connection to spare.
bool isTooManyConnections(const platform::OdbcError& error);

// Connects; a connect refused for too many connections is retried until timeout has passed, each retry
// traced. Throws the last refusal, or any other failure at once.
void connectRetrying(platform::OdbcConnection& db, const std::string& connectionString,
                     std::chrono::seconds timeout);

} // namespace varnel::connection
