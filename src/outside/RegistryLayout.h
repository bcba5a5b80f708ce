#pragma once
// Where the product keeps its settings in the registry: the contract between the dialog, the connection
// module, the session service and the tools that create an environment.

namespace varnel::outside::registry {

inline constexpr const char* REGPATH_HYBRID = "Software\\Ostrane\\VARNEL";
inline constexpr const char* REGKEY_HYBRID = "Hybrid";

// Templates of the connection strings and the data-source kind.
inline constexpr const char* REGPATH_SHELL = "Software\\Ostrane\\VARNEL\\Shell";
inline constexpr const char* REGKEY_DBPROVIDER = "DBProvider"; // 1 or more: SQL Server; below 1: files
inline constexpr const char* REGKEY_SQLFORMAT = "SQLFormat";
inline constexpr const char* REGKEY_ACCESSFORMAT = "AccessFormat";

// The connection strings of the three product databases, and their backup copies.
inline constexpr const char* REGPATH_CONN_STRING = "Software\\Ostrane\\VARNEL\\ConnectionString";
inline constexpr const char* REGPATH_CONN_STRING_BACKUP = "Software\\Ostrane\\VARNELBackup\\ConnectionString";
inline constexpr const char* REGKEY_HISTORY = "HISTORYOS";
inline constexpr const char* REGKEY_DOWNLOAD = "DOWNLOADOS";
inline constexpr const char* REGKEY_M50007 = "M50007OS";

// Followed by a data source's name: that data source's own values ("Server", "Database").
inline constexpr const char* REGPATH_ODBC_INI = "SOFTWARE\\ODBC\\ODBC.INI\\";

// The ODBC drivers the product registers, named as the Windows drivers they stand for.
inline constexpr const char* kAccessDriver = "Microsoft Access Driver (*.mdb)";
inline constexpr const char* kSqlServerDriver = "SQL Server";
// The driver of a product database on a PostgreSQL server.
inline constexpr const char* kPostgresDriver = "PostgreSQL";

// The data source the connect code opens for the product database.
inline constexpr const char* kProductDataSource = "SqlVarnel";

// A product database over local files: its data source, the stored string that names it, its file.
struct LocalDatabase {
    const char* registryValue;
    const char* dataSource;
    const char* storedString;
    const char* file;
};

// In the order the connection strings are stored.
inline constexpr LocalDatabase kLocalDatabases[] = {
    {REGKEY_HISTORY, "History", "DSN=History;", "History.mdb"},
    {REGKEY_DOWNLOAD, "Download", "DSN=Download;", "Download.mdb"},
    {REGKEY_M50007, "M50007", "DSN=M50007;", "M50007.mdb"},
};

// What a new environment stores for the templates.
inline constexpr const char* kDefaultSqlFormat =
    "Provider=SQLOLEDB;Data Source='Data Source';Initial Catalog='Initial Catalog';User ID='User ID';"
    "Password='Password';Trusted_Connection='yes';";
inline constexpr const char* kDefaultAccessFormat = "DSN='DSN';";

} // namespace varnel::outside::registry
