#pragma once
// Reading keyword=value pairs out of connection strings, by the two rules in use.
//
// exactCase: the rule of the connection procedures. Keywords are searched as written, with regard to
// case ("DATABASE=" does not find "Database="), the first occurrence counting, and a value runs to the
// next ";" found from there.
//
// anyCase: the rule of the driver manager, which the session service follows. The string is split at
// every ";" into pairs; keywords and values are trimmed, keywords compared without regard to case, and
// the first pair of a keyword counts.

#include "connection/OdbcSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::connection {

namespace exactCase {

// The value after the first "DATABASE=": up to the next ";", else the next blank, else the next CR LF,
// else the end. nullopt when the keyword is absent.
std::optional<std::string> databaseValueOf(std::string_view text);

// Fills the record from a driver manager's connection string: DSN=, Server=, DATABASE=,
// Trusted_Connection=, UID=, PWD=. An absent keyword leaves its field as it was.
void parseConnectOut(std::string_view text, odbcSettings& settings);

// The values the stored Download connection string gives the connection settings.
struct StoredConnectionValues {
    std::string userId;      // "User ID"
    std::string password;    // "Password"
    std::string trustedConn; // "Trusted_Connection", "No" when absent
    std::string database;    // "Initial Catalog", trimmed
    std::string server;      // "Data Source", empty when absent
};

// Updates the values from a stored connection string. A name found with no ";" after it keeps its
// value; a name followed at once by ";" raises error 5 (the value's length comes out negative), after
// the values before it were set.
void splitStoredConnectionString(std::string_view stored, StoredConnectionValues& values);

} // namespace exactCase

namespace anyCase {

// keyword (in lower case) and value, in the order of the string, one pair a keyword.
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(std::string_view text);

// The value of keyword (any case); empty when absent.
std::string valueOf(const Pairs& pairs, std::string_view keyword);
bool has(const Pairs& pairs, std::string_view keyword);

} // namespace anyCase

// The encryption a connection string asks of its driver, as the drivers spell it: psqlODBC's "SSLmode"
// (disable, allow, prefer, require, verify-ca, verify-full) and FreeTDS's "Encryption" (off, request,
// require, strict). Whether text asks for less than the data source's own settings do (dataSourceMode:
// the data source's value of the same keyword); a string that names neither keyword leaves the data
// source's setting in force. Keywords and values without regard to case.
bool asksLessEncryption(std::string_view text, const std::string& keyword, const std::string& dataSourceMode);

// How a connection reaches a data source's server, in one rule for every driver: by the data source's
// name when server is empty or names the data source's own server (host, and port when it names one:
// "HOST,PORT", the SQL Server form, or "HOST:PORT"), else by the data source's driver and settings with
// that server and port put in their place. Never both a data source name and a server: FreeTDS refuses
// that. A data source that does not exist is reached through driverIfUnknown on that server when one is
// named, else by its name (and the driver manager says it is missing). Ends with ";"; the caller adds
// the database and the login.
std::string reachDataSource(const std::string& dataSource, const std::string& server,
                            const std::string& driverIfUnknown = "");

// The servers a data source names, with their ports (empty: none named): the list libpq takes in
// "Servername", else its "Server"; the ports from "Port" or, for a list, the libpq options' "port".
std::vector<std::pair<std::string, std::string>> dataSourceServers(const std::string& dataSource);

// The SQL Server form of the stored connection strings ("...User ID='User ID';Password='Password';
// Trusted_Connection='yes';") with its login filled in: the user and password, or with trustedConn "Yes"
// (any case) no login and the trust in their place.
std::string withSqlFormatLogin(std::string format, const std::string& user, const std::string& password,
                               const std::string& trustedConn);

// A server in the SQL Server form: "HOST,PORT", or the host alone when no port is named.
std::string sqlServerName(const std::string& host, const std::string& port);
// A connection string of the SQL Server form with its mirror named, as "Failover Partner" before its
// "Initial Catalog".
std::string withFailoverPartner(const std::string& text, const std::string& partner);

// A server named "HOST,PORT" or "HOST:PORT" split; the port empty when none is named.
std::pair<std::string, std::string> splitServer(const std::string& server);

// Why a database's name cannot be carried from init to the sign-on in the product's connection strings
// and data sources; empty when it can. Refused: an empty name, a control character (a line break), ";",
// "=", a brace (psqlODBC keeps braces as part of the name), blanks at either end (the stored strings'
// readers trim them). Blanks within, quotes and any other character travel as they are.
std::string databaseNameProblem(const std::string& name);

} // namespace varnel::connection
