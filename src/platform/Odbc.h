#pragma once
// A small owner of ODBC handles for the code that does not follow the procedures' own ODBC calls
// (the recordset, the components). Diagnostics become OdbcError.

#include "platform/Error.h"

#include <sql.h>
#include <sqlext.h>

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

    // The seconds a connect may wait for the server (SQL_ATTR_LOGIN_TIMEOUT); set before connect.
    void setLoginTimeout(std::uint32_t seconds);
    // Seconds each statement of this connection may run (0: no limit); on a database file also how long
    // a statement waits for another process's lock.
    void setQueryTimeout(std::uint32_t seconds);
    std::uint32_t queryTimeout() const { return queryTimeout_; }
    // SQLDriverConnect without prompting; returns the completed connection string.
    std::string connect(const std::string& connectionString);
    void disconnect() noexcept;
    bool connected() const { return connected_; }
    SQLHDBC handle() const { return dbc_; }
    std::string dbmsName() { return platform::dbmsName(dbc_); }

private:
    std::shared_ptr<OdbcEnvironment> env_;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::uint32_t queryTimeout_ = 0;

    void applyBusyTimeout();
};

// A transaction on a connection: autocommit is off while it lives; commit() ends it, and a transaction
// that goes without commit() is rolled back.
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

    // The seconds a statement may run (SQL_ATTR_QUERY_TIMEOUT); set before execute.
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
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<std::string> boundParameters_;
    std::vector<SQLLEN> boundLengths_;
};

// A connection string value wrapped in braces when it holds characters that would end or change it.
std::string odbcQuoteValue(const std::string& value);

} // namespace varnel::platform
