#include "platform/odbc/Odbc.h"

#include "platform/vb/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

namespace varnel::platform {

OdbcError::OdbcError(std::string sqlState, std::int32_t nativeCode, const std::string& message)
    : Error(errnum::ProviderError, message, "ODBC"), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {
}

// Only diagnostic record 1 is read; a null handle or a missing record gives HY000 with "no
// diagnostic available". The state buffer holds the five-character SQLSTATE and its terminator.
OdbcError odbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& context) {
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

// E.g. "SQLFetch" and 30 give "SQLFetch: [HYT00] timeout expired: ... within 30 seconds; ...", and
// the HYT00 state makes isConnectionLost treat it as lost.
OdbcError deadlineError(const std::string& context, std::uint32_t seconds) {
    return OdbcError("HYT00", 0,
                     context + ": [HYT00] timeout expired: the database server did not answer within " +
                         std::to_string(seconds) + " seconds; the connection to it was closed");
}

bool isConnectionLost(const OdbcError& error) {
    const std::string& state = error.sqlState();
    // rfind at position 0 is a prefix test: it matches every class 08 state, and the two timeout
    // states are added.
    return state.rfind("08", 0) == 0 || state == "HYT00" || state == "HYT01";
}

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds deadlineAfter(std::uint32_t seconds) {
    // Zero seconds means no deadline. Otherwise kDeadlineGrace is added, so a statement's driver
    // timeout, set to the same seconds, has the first chance to end the call.
    if (seconds == 0)
        return std::chrono::milliseconds::zero();
    return std::chrono::seconds(seconds) + kDeadlineGrace;
}

// A failed call's error: the deadline's when it ended the call, else the driver's first diagnostic.
OdbcError callError(const CallDeadline& deadline, std::uint32_t seconds, SQLSMALLINT handleType,
                    SQLHANDLE handle, const std::string& context) {
    // Checked first: once the deadline has ended the call, the timeout is reported whatever the
    // driver's diagnostic says.
    if (deadline.expired())
        return deadlineError(context, seconds);
    return odbcDiagnostic(handleType, handle, context);
}

} // namespace

OdbcEnvironment::OdbcEnvironment() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw OdbcError("HY001", 0, "cannot allocate an ODBC environment");
    // ODBC requires the version attribute to be set before any connection handle is allocated on
    // the environment.
    const SQLRETURN rc =
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) {
        auto error = odbcDiagnostic(SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
        // A throwing constructor runs no destructor, so the handle is freed here, after its
        // diagnostic was read.
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw error;
    }
}

OdbcEnvironment::~OdbcEnvironment() {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Each connection owns its environment; members are destroyed after the destructor body, so the
// environment outlives the freed connection handle.
OdbcConnection::OdbcConnection() : env_(std::make_shared<OdbcEnvironment>()) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_->handle(), &dbc_)))
        throw odbcDiagnostic(SQL_HANDLE_ENV, env_->handle(), "SQLAllocHandle");
}

OdbcConnection::~OdbcConnection() {
    // Disconnected first, since ODBC does not free a connection handle that is still connected.
    disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::string OdbcConnection::connect(const std::string& connectionString) {
    SQLCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    std::string in = connectionString;
    SQLRETURN rc = SQL_ERROR;
    {
        // The deadline covers only the driver call; a loginTimeout_ of zero gives none.
        const CallDeadline deadline(deadlineAfter(loginTimeout_), {}, true);
        rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                              static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &outLength,
                              SQL_DRIVER_NOPROMPT);
        if (deadline.expired()) {
            // A connection that came up after the deadline is closed again, because connected_ is
            // not yet set and the destructor would not close it.
            if (SQL_SUCCEEDED(rc))
                SQLDisconnect(dbc_);
            throw deadlineError("SQLDriverConnect", loginTimeout_);
        }
        if (!SQL_SUCCEEDED(rc))
            throw odbcDiagnostic(SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
        // The sockets opened during the connect are kept, and every later deadline of this
        // connection is given them.
        sockets_ = deadline.openedSockets();
    }
    connected_ = true;
    databaseFile_ = asciiLower(dbmsName()) == "sqlite";
    // Reset so the new connection gets its busy timeout even when the value equals the previous
    // connection's.
    busyMilliseconds_ = 0;
    // Widened before multiplying: a timeout of 30 gives 30000 ms, while the largest 32-bit seconds
    // value times 1000 would not fit in 32 bits.
    if (databaseFile_ && queryTimeout_ > 0)
        applyBusyTimeout(std::uint64_t{queryTimeout_} * 1000);
    return reinterpret_cast<const char*>(out);
}

void OdbcConnection::setQueryTimeout(std::uint32_t seconds) {
    queryTimeout_ = seconds;
    // Before connecting, the value is only stored, and connect applies it itself.
    if (connected_ && databaseFile_ && seconds > 0)
        applyBusyTimeout(std::uint64_t{seconds} * 1000);
}

void OdbcConnection::limitWaits(std::uint32_t seconds) {
    waitsEnd_ = Clock::now() + std::chrono::seconds(seconds);
}

std::uint32_t OdbcConnection::callTimeout() const {
    if (!waitsEnd_)
        return queryTimeout_;
    // Seconds left are rounded up and kept at least 1, since 0 would mean no limit. E.g. 12.3 s
    // left gives 13, and the smaller of that and a nonzero query timeout is used.
    const auto left = std::chrono::ceil<std::chrono::seconds>(*waitsEnd_ - Clock::now()).count();
    const auto remaining = static_cast<std::uint32_t>(std::max<std::int64_t>(left, 1));
    return queryTimeout_ == 0 ? remaining : std::min(queryTimeout_, remaining);
}

std::unique_ptr<CallDeadline> OdbcConnection::deadline(std::uint32_t seconds) const {
    // Without a socket (a database file) there is nothing to end: the lock wait is the driver's.
    return std::make_unique<CallDeadline>(
        sockets_.empty() ? std::chrono::milliseconds::zero() : deadlineAfter(seconds), sockets_, false);
}

void OdbcConnection::prepareCall() {
    // Only a database file with a wait limit needs this. E.g. 4500 ms left and a query timeout of
    // 3 send busy_timeout 3000, and an end already passed sends 1.
    if (!databaseFile_ || !waitsEnd_)
        return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*waitsEnd_ - Clock::now()).count();
    std::uint64_t milliseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(left, 1));
    if (queryTimeout_ > 0)
        milliseconds = std::min<std::uint64_t>(milliseconds, std::uint64_t{queryTimeout_} * 1000);
    applyBusyTimeout(milliseconds);
}

// A database file locked by another process is waited for as long as a call may wait, not for the
// driver's own default of minutes.
void OdbcConnection::applyBusyTimeout(std::uint64_t milliseconds) {
    if (milliseconds == busyMilliseconds_)
        return;
    SQLHSTMT pragma = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &pragma)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    std::string sql = "PRAGMA busy_timeout = " + std::to_string(milliseconds);
    const SQLRETURN rc = SQLExecDirect(pragma, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        auto error = odbcDiagnostic(SQL_HANDLE_STMT, pragma, "SQLExecDirect");
        SQLFreeHandle(SQL_HANDLE_STMT, pragma);
        throw error;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, pragma);
    // Recorded only after success, so a failed value is sent again the next time it is asked for.
    busyMilliseconds_ = milliseconds;
}

void OdbcConnection::setLoginTimeout(std::uint32_t seconds) {
    // Set on the handle for the driver; the copy in loginTimeout_ sizes connect's deadline and its
    // message.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
    loginTimeout_ = seconds;
}

std::string dbmsName(SQLHDBC connection) {
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, connection, "SQLGetInfo");
    return reinterpret_cast<const char*>(name);
}

void OdbcConnection::disconnect() noexcept {
    // The flag makes a second call do nothing, and SQLDisconnect's result is ignored, so this can
    // run from the destructor.
    if (connected_) {
        SQLDisconnect(dbc_);
        connected_ = false;
    }
}

namespace {
SQLRETURN setAutocommit(SQLHDBC dbc, bool on) {
    return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                             SQL_IS_UINTEGER);
}

// Autocommit on or off, or the end of the transaction: each may wait on the server.
void transactionStep(OdbcConnection& connection, const char* context,
                     const std::function<SQLRETURN()>& step) {
    // The timeout is taken anew for each step, so a limitWaits end shrinks each step's share.
    const std::uint32_t seconds = connection.callTimeout();
    const auto deadline = connection.deadline(seconds);
    if (!SQL_SUCCEEDED(step()))
        throw callError(*deadline, seconds, SQL_HANDLE_DBC, connection.handle(), context);
}
} // namespace

OdbcTransaction::OdbcTransaction(OdbcConnection& connection) : connection_(connection) {
    // A failure here throws from the constructor, so no destructor runs and no rollback is
    // attempted.
    transactionStep(connection_, "SQLSetConnectAttr",
                    [&] { return setAutocommit(connection_.handle(), false); });
}

OdbcTransaction::~OdbcTransaction() {
    // Results are ignored, as the destructor must not throw; the deadline still bounds how long
    // the rollback waits.
    if (!open_)
        return;
    const auto deadline = connection_.deadline(connection_.callTimeout());
    SQLEndTran(SQL_HANDLE_DBC, connection_.handle(), SQL_ROLLBACK);
    setAutocommit(connection_.handle(), true);
}

void OdbcTransaction::commit() {
    transactionStep(connection_, "SQLEndTran",
                    [&] { return SQLEndTran(SQL_HANDLE_DBC, connection_.handle(), SQL_COMMIT); });
    // Cleared between the two steps: once committed, a failure to turn autocommit back on must not
    // make the destructor roll back. If the commit itself throws, open_ stays set and the
    // destructor rolls back.
    open_ = false;
    transactionStep(connection_, "SQLSetConnectAttr",
                    [&] { return setAutocommit(connection_.handle(), true); });
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) : connection_(connection) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_)))
        throw odbcDiagnostic(SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
}

OdbcStatement::~OdbcStatement() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcStatement::setQueryTimeout(std::uint32_t seconds) {
    queryTimeout_ = seconds;
}

std::uint32_t OdbcStatement::callTimeout() const {
    return queryTimeout_ ? *queryTimeout_ : connection_.callTimeout();
}

void OdbcStatement::execute(const std::string& sql, const std::vector<std::string>& parameters) {
    // Order matters: the previous cursor is closed so the handle can be reused, the busy timeout
    // is sent, and then one deadline covers preparing, binding and executing.
    closeCursor();
    connection_.prepareCall();
    const std::uint32_t seconds = callTimeout();
    // NOTE: a driver that cannot time statements out answers with a warning (01S02) and is let be.
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                   0);
    const auto deadline = connection_.deadline(seconds);
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
        throw callError(*deadline, seconds, SQL_HANDLE_STMT, stmt_, "SQLPrepare");
    // The bound buffers must outlive SQLExecute, so they live in the statement.
    boundParameters_ = parameters;
    // Sized before the loop, so the length addresses handed to the driver do not move.
    boundLengths_.assign(parameters.size(), 0);
    for (std::size_t i = 0; i < boundParameters_.size(); ++i) {
        auto& value = boundParameters_[i];
        boundLengths_[i] = static_cast<SQLLEN>(value.size());
        // An empty value still declares size 1 while its length stays 0.
        const SQLULEN columnSize = std::max<SQLULEN>(value.size(), 1);
        const SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                              SQL_C_CHAR, SQL_VARCHAR, columnSize, 0, value.data(),
                                              static_cast<SQLLEN>(value.size()), &boundLengths_[i]);
        if (!SQL_SUCCEEDED(rc))
            throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
    const SQLRETURN rc = SQLExecute(stmt_);
    // SQL_NO_DATA, as for an UPDATE that matches no rows, is not an error.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw callError(*deadline, seconds, SQL_HANDLE_STMT, stmt_, "SQLExecute");
}

bool OdbcStatement::fetch() {
    const std::uint32_t seconds = callTimeout();
    const auto deadline = connection_.deadline(seconds);
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(rc))
        throw callError(*deadline, seconds, SQL_HANDLE_STMT, stmt_, "SQLFetch");
    return true;
}

std::optional<std::string> OdbcStatement::text(SQLUSMALLINT column) {
    std::string value;
    char chunk[512];
    // NOTE: some drivers read a row's data from the server only when it is asked for.
    const std::uint32_t seconds = callTimeout();
    const auto deadline = connection_.deadline(seconds);
    // Read in 512-byte chunks: while the driver returns SQL_SUCCESS_WITH_INFO more data remains,
    // and each such chunk holds 511 characters and a terminator. A 1200-character value takes 511,
    // 511 and 178.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            throw callError(*deadline, seconds, SQL_HANDLE_STMT, stmt_, "SQLGetData");
        // A NULL column gives nullopt, while an empty one gives an empty string.
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // strnlen is used rather than the indicator, which gives the whole remaining length or
        // SQL_NO_TOTAL, not this chunk's length.
        value.append(chunk, strnlen(chunk, sizeof chunk));
        if (rc == SQL_SUCCESS)
            break;
    }
    return value;
}

std::optional<std::string> OdbcStatement::text(const std::string& columnName) {
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &columns)))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    const std::string wanted = asciiLower(columnName);
    // The first column whose name matches without regard to case is read; no match raises 3265.
    for (SQLSMALLINT i = 1; i <= columns; ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        if (SQL_SUCCEEDED(SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(i), SQL_DESC_NAME, name,
                                          sizeof name, &nameLength, nullptr)) &&
            asciiLower(reinterpret_cast<const char*>(name)) == wanted)
            return text(static_cast<SQLUSMALLINT>(i));
    }
    throw Error(3265,
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

SQLLEN OdbcStatement::rowCount() {
    SQLLEN rows = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &rows)))
        throw odbcDiagnostic(SQL_HANDLE_STMT, stmt_, "SQLRowCount");
    return rows;
}

void OdbcStatement::closeCursor() noexcept {
    SQLFreeStmt(stmt_, SQL_CLOSE);
}

std::string odbcLoginKeywords(const OdbcLogin& login) {
    // An empty value is left out: the data source's own then counts, as it would for "UID=;".
    const auto pair = [](const char* keyword, const std::string& value) {
        // E.g. user "ann" and password "" give "UID=ann;"; a trusted login gives
        // "UID=ann;Trusted_Connection=Yes;" and never sends the password.
        return value.empty() ? std::string() : std::string(keyword) + "=" + odbcQuoteValue(value) + ";";
    };
    if (login.trusted)
        return pair("UID", login.user) + "Trusted_Connection=Yes;";
    return pair("UID", login.user) + pair("PWD", login.password);
}

std::string odbcQuoteValue(const std::string& value) {
    // NOTE: psqlODBC keeps the braces as part of the value (a database "{Sales 2024}"): braces only where
    // nothing else keeps the value whole, a semicolon, a brace or blanks at either end.
    if (value.find_first_of(";{}") == std::string::npos && !value.empty() && value.front() != ' ' &&
        value.back() != ' ')
        return value;
    // E.g. "a;b" gives "{a;b}", "x}y" gives "{x}}y}" with the closing brace doubled, and an empty
    // value gives "{}".
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}')
            quoted += '}';
    }
    return quoted + "}";
}

} // namespace varnel::platform
