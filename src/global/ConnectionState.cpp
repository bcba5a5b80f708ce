/*
 * Defines the per-thread connection globals and the reset that puts them back to their start
 * values. Each thread that runs the control has its own handles, strings and flags, so a reset on
 * one thread leaves the others unchanged.
 */
#include "global/ConnectionState.h"

namespace varnel::global {

thread_local SQLHENV henv = SQL_NULL_HENV;
thread_local SQLHDBC hdbc = SQL_NULL_HDBC;
thread_local std::int32_t mODBCConnected = 0;
thread_local std::string connect_out;
thread_local std::string gConnect_out;
thread_local std::string gDSN;
thread_local std::string gODBC_Database;
thread_local std::string g_strConFilename;
thread_local std::string gCachePath;
thread_local platform::VBBool gODBC_ConnectFailed = platform::vbFalse;
thread_local platform::VBBool bln_mChangeDataSourceButtonClicked = platform::vbFalse;

thread_local std::string g_regDownloadCnStr;
thread_local std::string g_regUserId;
thread_local std::string g_regPassword;
thread_local std::string g_Trusted_Conn;
thread_local std::string g_regDataBase;
thread_local std::string g_regServer;
thread_local std::string g_ODBCServer;
thread_local std::string g_ODBCUserId;
thread_local std::string g_ODBCPassword;
thread_local std::string g_ODBCTrustedConn;

void resetConnectionModule() {
    // The handles are overwritten, not freed: called with a connection still open, this drops the
    // only reference to it.
    henv = SQL_NULL_HENV;
    hdbc = SQL_NULL_HDBC;
    mODBCConnected = 0;
    // This list names all sixteen string globals of the header; a string added there keeps its
    // value across a reset unless it is added here too.
    for (std::string* s :
         {&connect_out, &gConnect_out, &gDSN, &gODBC_Database, &g_strConFilename, &gCachePath,
          &g_regDownloadCnStr, &g_regUserId, &g_regPassword, &g_Trusted_Conn, &g_regDataBase, &g_regServer,
          &g_ODBCServer, &g_ODBCUserId, &g_ODBCPassword, &g_ODBCTrustedConn})
        s->clear();
    gODBC_ConnectFailed = platform::vbFalse;
    bln_mChangeDataSourceButtonClicked = platform::vbFalse;
}

} // namespace varnel::global
