#pragma once
// The ODBC installer's SQLConfigDataSource (ODBCCP32.DLL on Windows, unixODBC's odbcinst here): the
// installer loads the setup library named by the driver's Setup= line and calls its ConfigDSN.

#include <string>

namespace varnel::platform {

// The requests of SQLConfigDataSource that the product makes, with their ODBC values.
enum class DataSourceRequest { AddUser = 1, AddSystem = 4 };

// SQLConfigDataSource with no parent window. attributes is a list of "KEY=value" pairs each ended by a
// NUL; the list's final terminator is added here. True when the installer reports success.
bool SQLConfigDataSource(DataSourceRequest request, const std::string& driver, const std::string& attributes);

} // namespace varnel::platform
