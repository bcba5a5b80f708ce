/*
 * Wraps ODBC environment, connection, transaction and statement handles; each destructor frees its
 * handle, and failed calls become OdbcError built from the handle's first diagnostic record. A
 * connection owns its own environment through a shared pointer. Statements are made on a connected
 * OdbcConnection and take the connection's query timeout when they are created. A statement is
 * prepared and executed with text parameters, then read row by row with fetch and text. Connecting
 * to SQLite also sets a busy timeout equal to the query timeout.
 */
#include "platform/Odbc.h"

#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace varnel::platform {

OdbcError::OdbcError(std::string sqlState, std::int32_t nativeCode, const std::string& message)
    : Error(errnum::ProviderError, message, "ODBC"), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {
}

OdbcError odbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& context) {
    // Five characters of SQLSTATE plus the terminator; the zero fill keeps both strings terminated
    // even if the driver writes fewer bytes.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    // NOTE: only the first record; asking unixODBC for further records crashes some drivers.
    const SQLRETURN rc =
        handle ? SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text, &length) : SQL_ERROR;
    if (!SQL_SUCCEEDED(rc))
        return OdbcError("HY000", 0, context + ": no diagnostic available");
    return OdbcError(reinterpret_cast<const char*>(state), native,
                     context + ": [" + reinterpret_cast<const char*>(state) + "] " +
                         reinterpret_cast<const char*>(text));
}

// The ODBC 3 version must be set on the environment before a connection handle can be allocated
// from it.
OdbcEnvironment::OdbcEnvironment() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw OdbcError("HY001", 0, "cannot allocate an ODBC environment");
    const SQLRETURN rc =
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) {
        auto error = odbcDiagnostic(SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
        // The constructor is throwing, so the destructor will not run; the handle is freed here,
        // after its diagnostic has been read.
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw error;
    }
}

OdbcEnvironment::~OdbcEnvironment() {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Each connection creates its own environment; the shared pointer keeps it alive until the
// connection handle has been freed.
OdbcConnection::OdbcConnection() : env_(std::make_shared<OdbcEnvironment>()) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_->handle(), &dbc_)))
        throw odbcDiagnostic(SQL_HANDLE_ENV, env_->handle(), "SQLAllocHandle");
}

OdbcConnection::~OdbcConnection() {
    // Disconnecting first, because a connection handle that is still connected cannot be freed.
    disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::string OdbcConnection::connect(const std::string& connectionString) {
    SQLCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    // Copied because SQLDriverConnect takes a non-const buffer.
    std::string in = connectionString;
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                          static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &outLength,
                                          SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        throw odbcDiagnostic(SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
    connected_ = true;
    applyBusyTimeout();
    return reinterpret_cast<const char*>(out);
}

// Only statements created after this call pick up the new value; statements that already exist
// keep their own timeout.
void OdbcConnection::setQueryTimeout(std::uint32_t seconds) {
    queryTimeout_ = seconds;
    if (connected_)
        applyBusyTimeout();
}

// A database file locked by another process is waited for as long as a statement may run, not for
// the driver's own default of minutes.
void OdbcConnection::applyBusyTimeout() {
    if (queryTimeout_ == 0 || asciiLower(dbmsName()) != "sqlite")
        return;
    OdbcStatement pragma(*this);
    pragma.execute("PRAGMA busy_timeout = " + std::to_string(std::uint64_t{queryTimeout_} * 1000));
}

void OdbcConnection::setLoginTimeout(std::uint32_t seconds) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
}

// The 128-byte zero-filled buffer keeps the name terminated even when the driver truncates it.
std::string dbmsName(SQLHDBC connection) {
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, connection, "SQLGetInfo");
    return reinterpret_cast<const char*>(name);
}

// Does nothing when not connected, so it can be called repeatedly, including from the destructor.
void OdbcConnection::disconnect() noexcept {
    if (connected_) {
        SQLDisconnect(dbc_);
        connected_ = false;
    }
}

namespace {
// Throws with the connection's diagnostic when the driver refuses the change.
void setAutocommit(SQLHDBC dbc, bool on) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(
            dbc, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
}
} // namespace

// Autocommit is switched off for the whole connection, so other statements on it join this
// transaction until it ends.
OdbcTransaction::OdbcTransaction(OdbcConnection& connection) : connection_(connection) {
    setAutocommit(connection_.handle(), false);
}

OdbcTransaction::~OdbcTransaction() {
    // After a successful commit nothing is left to undo.
    if (!open_)
        return;
    // A destructor cannot throw, so the rollback and the return to autocommit ignore any failure.
    SQLEndTran(SQL_HANDLE_DBC, connection_.handle(), SQL_ROLLBACK);
    SQLSetConnectAttr(connection_.handle(), SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

// If SQLEndTran fails, open_ stays true and the destructor rolls back. open_ is cleared before
// autocommit is restored, so a failure there does not roll back work that is already committed.
void OdbcTransaction::commit() {
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, connection_.handle(), SQL_COMMIT)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, connection_.handle(), "SQLEndTran");
    open_ = false;
    setAutocommit(connection_.handle(), true);
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
    // A timeout of zero is not set, leaving the driver's default of no limit.
    if (connection.queryTimeout() > 0)
        setQueryTimeout(connection.queryTimeout());
}

OdbcStatement::~OdbcStatement() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcStatement::setQueryTimeout(std::uint32_t seconds) {
    // NOTE: a driver that cannot time statements out answers with a warning (01S02) and is let be.
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                   0);
}

// Closing any open cursor first lets the same statement be executed again while an earlier result
// is unread.
void OdbcStatement::execute(const std::string& sql, const std::vector<std::string>& parameters) {
    closeCursor();
    // Copied because SQLPrepare takes a non-const buffer.
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLPrepare");
    // The bound buffers must outlive SQLExecute, so they live in the statement.
    boundParameters_ = parameters;
    // Each length is kept next to its value, because the driver reads the length indicator at
    // SQLExecute, not at bind time.
    boundLengths_.assign(parameters.size(), 0);
    for (std::size_t i = 0; i < boundParameters_.size(); ++i) {
        auto& value = boundParameters_[i];
        boundLengths_[i] = static_cast<SQLLEN>(value.size());
        // An empty text is still declared with a column size of 1, while its length indicator
        // stays 0.
        const SQLULEN columnSize = std::max<SQLULEN>(value.size(), 1);
        const SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                              SQL_C_CHAR, SQL_VARCHAR, columnSize, 0, value.data(),
                                              static_cast<SQLLEN>(value.size()), &boundLengths_[i]);
        if (!SQL_SUCCEEDED(rc))
            throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
    const SQLRETURN rc = SQLExecute(stmt_);
    // SQL_NO_DATA is accepted, as for an UPDATE or DELETE that matched no rows.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLExecute");
}

// Returns false once the rows are exhausted; any other failure throws.
bool OdbcStatement::fetch() {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(rc))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLFetch");
    return true;
}

std::optional<std::string> OdbcStatement::text(SQLUSMALLINT column) {
    std::string value;
    char chunk[512];
    // Long values arrive in pieces: SQL_SUCCESS_WITH_INFO marks a truncated piece and the loop
    // asks again, while SQL_SUCCESS or SQL_NO_DATA ends it.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // Each piece is terminated by the driver, so a full chunk carries 511 characters; a
        // 1200-character value arrives as 511, 511 and 178.
        value.append(chunk, strnlen(chunk, sizeof chunk));
        if (rc == SQL_SUCCESS)
            break;
    }
    return value;
}

// Column names are compared after lowering ASCII letters on both sides, and the first matching
// column wins. A column whose name cannot be read is skipped.
std::optional<std::string> OdbcStatement::text(const std::string& columnName) {
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &columns)))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    const std::string wanted = asciiLower(columnName);
    for (SQLSMALLINT i = 1; i <= columns; ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        if (SQL_SUCCEEDED(SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(i), SQL_DESC_NAME, name,
                                          sizeof name, &nameLength, nullptr)) &&
            asciiLower(reinterpret_cast<const char*>(name)) == wanted)
            return text(static_cast<SQLUSMALLINT>(i));
    }
    // Raised when no column has the name, as error 3265.
    throw Error(3265,
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

SQLLEN OdbcStatement::rowCount() {
    SQLLEN rows = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &rows)))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLRowCount");
    return rows;
}

// Errors are ignored; closing when no cursor is open is harmless to the callers here.
void OdbcStatement::closeCursor() noexcept {
    SQLFreeStmt(stmt_, SQL_CLOSE);
}

std::string odbcQuoteValue(const std::string& value) {
    // A non-empty value with none of these characters is returned unchanged. An empty value still
    // gets braces, giving "{}".
    if (value.find_first_of(";{}= ") == std::string::npos && !value.empty())
        return value;
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        // A closing brace inside the value is doubled, so "a}b" becomes "{a}}b}".
        if (c == '}')
            quoted += '}';
    }
    return quoted + "}";
}

} // namespace varnel::platform
