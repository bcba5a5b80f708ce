#pragma once
// The global connection state: the one ODBC connection to the product database and what the last
// connect published, and the connection-settings globals read from the registry. One copy per thread
// that runs the control, like the rest of the module data.

#include "platform/VbTypes.h"

#include <sql.h>

#include <cstdint>
#include <string>

namespace varnel::global {

// --- The ODBC connection --------------------------------------------------------------------------
extern thread_local SQLHENV henv;                // 0: not allocated
extern thread_local SQLHDBC hdbc;                // 0: not allocated
extern thread_local std::int32_t mODBCConnected; // -1: a connection is open on hdbc
// The last complete connection string (the driver's output string; before a connect it may already hold
// the string rebuilt from the registry settings). It holds a password: never trace it unredacted.
extern thread_local std::string connect_out;
extern thread_local std::string gConnect_out;
extern thread_local std::string gDSN;
extern thread_local std::string gODBC_Database;
extern thread_local std::string g_strConFilename; // the cache file's full path (stored form)
extern thread_local std::string gCachePath;       // the cache folder (stored form), set at dialog start-up
// A connect got SQL_ERROR; cleared again by a connect that succeeds.
extern thread_local platform::VBBool gODBC_ConnectFailed;
// The operator is choosing a data source through the change-data-source button.
extern thread_local platform::VBBool bln_mChangeDataSourceButtonClicked;

// --- Connection settings from the registry ------------------------------------------------------------
extern thread_local std::string g_regDownloadCnStr;
extern thread_local std::string g_regUserId;
extern thread_local std::string g_regPassword;
extern thread_local std::string g_Trusted_Conn;
extern thread_local std::string g_regDataBase;
extern thread_local std::string g_regServer;
// Of the current connection, set when its connection string is formed.
extern thread_local std::string g_ODBCServer;
extern thread_local std::string g_ODBCUserId;
extern thread_local std::string g_ODBCPassword;
extern thread_local std::string g_ODBCTrustedConn;

// The fixed data source of the product database.
inline constexpr const char* kProductDataSource = "SqlVarnel";

// Puts this thread's connection state back to its start (strings empty, flags and numbers 0), without
// touching the handles' objects: call odbc_disconnect first.
void resetConnectionModule();

} // namespace varnel::global
