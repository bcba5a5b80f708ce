#pragma once
// A small owner of ODBC handles for the code that does not follow the procedures' own ODBC calls
// (the recordset, the components). Diagnostics become OdbcError.

#include "platform/system/CallDeadline.h"
#include "platform/vb/Error.h"

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

class OdbcError : public Error {
public:
    OdbcError(std::string sqlState, std::int32_t nativeCode, const std::string& message);
    const std::string& sqlState() const noexcept { return sqlState_; }
    std::int32_t nativeCode() const noexcept { return nativeCode_; }

private:
    std::string sqlState_;
    std::int32_t nativeCode_;
};

// First diagnostic record of a handle only: reading more crashes some drivers under unixODBC.
OdbcError odbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& context);

// The error of a call whose deadline passed: the server did not answer within seconds (SQLSTATE HYT00).
OdbcError deadlineError(const std::string& context, std::uint32_t seconds);

// Whether the error says the connection itself failed (SQLSTATE class 08, or a call that timed out):
// nothing the statement asked of the database can be concluded from it.
bool isConnectionLost(const OdbcError& error);

// What a call may wait beyond the driver's own timeout before its deadline ends it: the driver's answer
// to a timeout of its own comes first, with its better reason.
inline constexpr std::chrono::seconds kDeadlineGrace{1};

// The database engine's own name (SQL_DBMS_NAME) of a connected handle: "SQLite", "PostgreSQL",
// "Microsoft SQL Server", ...
std::string dbmsName(SQLHDBC connection);

class OdbcEnvironment {
public:
    OdbcEnvironment();
    ~OdbcEnvironment();
    OdbcEnvironment(const OdbcEnvironment&) = delete;
    OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;
    SQLHENV handle() const { return env_; }

private:
    SQLHENV env_ = SQL_NULL_HENV;
};

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // The seconds a connect may wait for the server (SQL_ATTR_LOGIN_TIMEOUT, and a deadline of this
    // process's own); set before connect.
    void setLoginTimeout(std::uint32_t seconds);
    // Seconds each call on this connection may wait (0: no limit): the driver's query timeout and a
    // deadline of this process's own; on a database file also how long a statement waits for another
    // process's lock.
    void setQueryTimeout(std::uint32_t seconds);
    // From now on the calls on this connection wait no more than seconds in all: a piece of work of
    // several statements ends within one query timeout, not one per statement.
    void limitWaits(std::uint32_t seconds);
    // The seconds the next call may wait: the query timeout, or what is left of limitWaits if less
    // (at least 1); 0 for no limit.
    std::uint32_t callTimeout() const;
    // SQLDriverConnect without prompting; returns the completed connection string.
    std::string connect(const std::string& connectionString);
    void disconnect() noexcept;
    bool connected() const { return connected_; }
    SQLHDBC handle() const { return dbc_; }
    std::string dbmsName() { return platform::dbmsName(dbc_); }
    // The deadline of one call that may wait seconds (0: none) on this connection's sockets.
    std::unique_ptr<CallDeadline> deadline(std::uint32_t seconds) const;
    // Before a statement: a database file's lock wait follows callTimeout().
    void prepareCall();

private:
    std::shared_ptr<OdbcEnvironment> env_;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool databaseFile_ = false;
    std::uint32_t loginTimeout_ = 0;
    std::uint32_t queryTimeout_ = 0;
    std::optional<std::chrono::steady_clock::time_point> waitsEnd_;
    std::uint64_t busyMilliseconds_ = 0;
    std::vector<NetworkSocket> sockets_;

    void applyBusyTimeout(std::uint64_t milliseconds);
};

// A transaction on a connection: autocommit is off while it lives; commit() ends it, and a transaction
// that goes without commit() is rolled back. Each step waits no longer than a statement may.
class OdbcTransaction {
public:
    explicit OdbcTransaction(OdbcConnection& connection);
    ~OdbcTransaction();
    OdbcTransaction(const OdbcTransaction&) = delete;
    OdbcTransaction& operator=(const OdbcTransaction&) = delete;
    void commit();

private:
    OdbcConnection& connection_;
    bool open_ = true;
};

class OdbcStatement {
public:
    explicit OdbcStatement(OdbcConnection& connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // The seconds each call of this statement may wait (SQL_ATTR_QUERY_TIMEOUT, and a deadline of this
    // process's own), in place of the connection's; set before execute.
    void setQueryTimeout(std::uint32_t seconds);
    // Runs the SQL with its '?' markers bound, in order, to the given texts.
    void execute(const std::string& sql, const std::vector<std::string>& parameters = {});
    bool fetch();
    // Column by 1-based number or by name (without regard to case); nullopt for NULL.
    std::optional<std::string> text(SQLUSMALLINT column);
    std::optional<std::string> text(const std::string& columnName);
    SQLLEN rowCount();
    void closeCursor() noexcept;

private:
    OdbcConnection& connection_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::optional<std::uint32_t> queryTimeout_;
    std::vector<std::string> boundParameters_;
    std::vector<SQLLEN> boundLengths_;

    std::uint32_t callTimeout() const;
};

// A connection string value wrapped in braces when it holds characters that would end or change it (a
// semicolon, a brace, blanks at either end) or is empty; blanks within and "=" need none.
std::string odbcQuoteValue(const std::string& value);

// Who a connection signs in as: a login of the server's own (user and password), or a trusted one (the
// user's ticket; the user named only where the driver takes the login from the string).
struct OdbcLogin {
    std::string user;
    std::string password;
    bool trusted = false;
};

// The login's keywords of a connection string, the one way every connect writes them: "UID=...;PWD=...;",
// or "Trusted_Connection=Yes;" after the user's UID when one is named; values quoted where they must be,
// a keyword of an empty value left out.
std::string odbcLoginKeywords(const OdbcLogin& login);

} // namespace varnel::platform
