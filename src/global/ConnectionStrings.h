#pragma once
// Reading keyword=value pairs out of connection strings, the way the procedures search them: keywords
// with regard to case, the first occurrence counting.

#include "datasource/OdbcSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnel::global {

// The value after the first "DATABASE=" (exact case): up to the next ";", else the next blank, else the
// next CR LF, else the end. nullopt when the keyword is absent.
std::optional<std::string> databaseValueOf(std::string_view text);

// Fills the record from a driver manager's connection string: DSN=, Server=, DATABASE=,
// Trusted_Connection=, UID=, PWD=. An absent keyword leaves its field as it was.
void parseConnectOut(std::string_view text, odbcSettings& settings);

// The values the stored Download connection string gives the connection-settings globals.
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

} // namespace varnel::global
