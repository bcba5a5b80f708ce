#pragma once
// Where the product keeps its settings in the registry.

namespace varnel::global::registry {

inline constexpr const char* REGPATH_HYBRID = "Software\\Ostrane\\VARNEL";
inline constexpr const char* REGKEY_HYBRID = "Hybrid";
// Templates of the connection strings and the data-source kind ("DBProvider").
inline constexpr const char* REGPATH_SHELL = "Software\\Ostrane\\VARNEL\\Shell";
inline constexpr const char* REGPATH_CONN_STRING = "Software\\Ostrane\\VARNEL\\ConnectionString";
inline constexpr const char* REGPATH_CONN_STRING_BACKUP = "Software\\Ostrane\\VARNELBackup\\ConnectionString";
inline constexpr const char* REGKEY_HISTORY = "HISTORYOS";
inline constexpr const char* REGKEY_DOWNLOAD = "DOWNLOADOS";
inline constexpr const char* REGKEY_M50007 = "M50007OS";
// Followed by a data source's name: that data source's own values ("Server", "Database").
inline constexpr const char* REGPATH_ODBC_INI = "SOFTWARE\\ODBC\\ODBC.INI\\";

} // namespace varnel::global::registry
