/*
 * Adapts the Recordset interface to OdbcConnection and OdbcStatement: Open connects, runs the SQL
 * and fetches the first row, and from then on eof_ tells Field and MoveNext whether there is a
 * current record. Each recordset owns its own connection and statement and drops them on Close or
 * when destroyed. Creation goes through a process-wide factory guarded by a mutex, with the ODBC
 * recordset as the fallback when no factory is set.
 */
#include "platform/odbc/Recordset.h"

#include "platform/odbc/Odbc.h"
#include "platform/vb/Error.h"

#include <mutex>

namespace varnel::platform {

namespace {

class OdbcRecordset final : public Recordset {
public:
    // NOTE: rows are read as they are fetched whatever the cursor location; only the value is checked.
    void put_CursorLocation(std::int32_t location) override {
        // Values other than 2 and adUseClient throw 3001; an accepted value changes nothing.
        if (location != 2 && location != adUseClient)
            throw Error(3001,
                        "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
                        "with one another.");
    }

    void put_ConnectionTimeout(std::int32_t seconds) override { connectionTimeout_ = seconds; }
    void put_CommandTimeout(std::int32_t seconds) override { commandTimeout_ = seconds; }

    void Open(const std::string& source, const std::string& connectionString) override {
        if (statement_)
            throw Error(3705, "Operation is not allowed when the object is open.");
        auto connection = std::make_unique<OdbcConnection>();
        // Only positive timeouts are passed on, so 0 keeps the driver's default and a negative
        // value is never cast to a huge unsigned count.
        if (connectionTimeout_ > 0)
            connection->setLoginTimeout(static_cast<std::uint32_t>(connectionTimeout_));
        connection->connect(connectionString);
        auto statement = std::make_unique<OdbcStatement>(*connection);
        if (commandTimeout_ > 0)
            statement->setQueryTimeout(static_cast<std::uint32_t>(commandTimeout_));
        statement->execute(source);
        const bool hasRecord = statement->fetch();
        // The members are set only after connect, execute and the first fetch have all succeeded;
        // a throw before this destroys the local statement and then its connection, and the
        // recordset stays closed.
        connection_ = std::move(connection);
        statement_ = std::move(statement);
        eof_ = !hasRecord;
    }

    bool IsEOF() override {
        requireOpen();
        return eof_;
    }

    void MoveNext() override {
        requireCurrent();
        // Once fetch returns false, eof_ stays true, and a further MoveNext or Field throws 3021.
        eof_ = !statement_->fetch();
    }

    std::optional<std::string> Field(const std::string& name) override {
        requireCurrent();
        return statement_->text(name);
    }

    // Unlike the other members, State never throws on a closed recordset.
    std::int32_t State() override { return statement_ ? adStateOpen : adStateClosed; }

    void Close() override {
        requireOpen();
        statement_.reset();
        connection_.reset();
        eof_ = true;
    }

private:
    std::int32_t connectionTimeout_ = 0;
    std::int32_t commandTimeout_ = 0;
    void requireOpen() const {
        if (!statement_)
            throw Error(3704, "Operation is not allowed when the object is closed.");
    }
    void requireCurrent() const {
        requireOpen();
        if (eof_)
            throw Error(3021, "Either BOF or EOF is True, or the current record has been deleted. Requested "
                              "operation requires a current record.");
    }

    // The statement goes before its connection.
    std::unique_ptr<OdbcConnection> connection_;
    std::unique_ptr<OdbcStatement> statement_;
    bool eof_ = true;
};

std::mutex factoryMutex;
RecordsetFactory currentFactory;

// The factory is copied under the lock, so createRecordset calls it without holding the mutex.
RecordsetFactory factoryInUse() {
    const std::lock_guard lock(factoryMutex);
    return currentFactory;
}

} // namespace

std::unique_ptr<Recordset> makeOdbcRecordset() {
    return std::make_unique<OdbcRecordset>();
}

std::unique_ptr<Recordset> createRecordset() {
    const RecordsetFactory factory = factoryInUse();
    return factory ? factory() : makeOdbcRecordset();
}

void setRecordsetFactory(RecordsetFactory factory) {
    const std::lock_guard lock(factoryMutex);
    currentFactory = std::move(factory);
}

} // namespace varnel::platform
