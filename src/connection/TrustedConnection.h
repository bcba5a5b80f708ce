#pragma once
// Trusted connections: the database login proven by the user's Kerberos ticket (GSSAPI) instead of a
// stored password. The connection strings name no user id and password; the driver takes the login
// from its data source ("Username"), else the user's own name.

#include "connection/ConnectionStrings.h"

#include <string>
#include <string_view>

namespace varnel::connection {

// Whether a connection string (or its keyword pairs) asks for a trusted connection: Trusted_Connection=Yes,
// in any case.
bool asksTrustedConnection(std::string_view connectionString);
bool asksTrustedConnection(const anyCase::Pairs& pairs);

// The driver's output string of a connect made with the connection string asked: trusted when the one
// asked was. NOTE: psqlODBC leaves Trusted_Connection out of its output, which the SQL Server driver
// hands back; the strings the product forms from the output would lose it.
std::string keepTrustedConnection(std::string_view asked, std::string completed);

// What the user must do after a trusted connect failed with the driver's message: get or renew a ticket
// (kinit), or have the server take it (pg_hba.conf, pg_ident.conf). Empty when the failure is none of
// Kerberos's.
std::string trustedConnectionAdvice(const std::string& driverMessage);

// The driver's message of a failed trusted connect with the advice before it, when there is one.
std::string withTrustedConnectionAdvice(const std::string& driverMessage);

} // namespace varnel::connection
