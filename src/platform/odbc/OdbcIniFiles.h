#pragma once
// The files that define ODBC data sources (the user's and the system's odbc.ini, as the unixODBC
// installer names them), written the safe way: under the folder's lock, to a temporary file in the same
// folder, flushed, renamed into place. A failed write leaves the old file and is reported; readers
// (unixODBC included) see either the old file or the new one, never a half-written one.

#include "platform/stores/IniDocument.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace varnel::platform {

enum class OdbcScope { User, System };

// The odbc.ini unixODBC reads for the scope (ODBCINI or the home folder's .odbc.ini; ODBCSYSINI's or the
// installation's odbc.ini).
std::filesystem::path odbcIniFile(OdbcScope scope);

// Changes the scope's odbc.ini under its lock; saves only when something changed. New files get 0644
// for the system scope and 0600 for the user's. Throws Error when the file cannot be read or written.
void updateOdbcIni(OdbcScope scope, const std::function<void(IniDocument&)>& change);

// Why the pair cannot go into odbc.ini, nullopt when it can: a data-source name with brackets, a key with
// "=", any control character (a line break would add keys of its own), or a line longer than unixODBC
// reads. value may be null (a removal).
std::optional<std::string> odbcIniRefusal(const std::string& dataSource, const std::string& key,
                                          const std::string* value);

// Adds the data source (replacing a definition of the same name) with its driver.
void writeDataSourceDefinition(OdbcScope scope, const std::string& name, const std::string& driver);

// Removes the data source's section; true when there was one.
bool removeDataSourceDefinition(OdbcScope scope, const std::string& name);

} // namespace varnel::platform
