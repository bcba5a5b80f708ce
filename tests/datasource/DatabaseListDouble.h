#pragma once
// Test double at the recordset seam, named as such: no SQL Server can run on this machine, so the
// database list query is answered from given rows. It records what it was opened with.

#include "platform/Error.h"
#include "platform/Recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

struct DatabaseListScript {
    std::vector<std::optional<std::string>> rows; // nullopt: a Null name
    std::optional<std::size_t> failAtRow;         // reading this row raises an error
    std::string source;
    std::string connectionString;
    int opened = 0;
    int closed = 0;
};

class DatabaseListRecordsetDouble final : public platform::Recordset {
public:
    explicit DatabaseListRecordsetDouble(std::shared_ptr<DatabaseListScript> script)
        : script_(std::move(script)) {}

    // Installs a factory that makes doubles playing script.
    static void install(const std::shared_ptr<DatabaseListScript>& script) {
        platform::setRecordsetFactory(
            [script] { return std::make_unique<DatabaseListRecordsetDouble>(script); });
    }

    void put_CursorLocation(std::int32_t) override {}
    void Open(const std::string& source, const std::string& connectionString) override {
        script_->source = source;
        script_->connectionString = connectionString;
        ++script_->opened;
        open_ = true;
    }
    bool IsEOF() override { return row_ >= script_->rows.size(); }
    void MoveNext() override { ++row_; }
    std::optional<std::string> Field(const std::string& name) override {
        if (name != "name")
            throw platform::Error(3265, "Item cannot be found in the collection");
        if (script_->failAtRow && *script_->failAtRow == row_)
            throw platform::Error(-2147467259, "[double] the connection was lost");
        return script_->rows.at(row_);
    }
    std::int32_t State() override { return open_ ? adStateOpen : adStateClosed; }
    void Close() override {
        open_ = false;
        ++script_->closed;
    }

private:
    std::shared_ptr<DatabaseListScript> script_;
    std::size_t row_ = 0;
    bool open_ = false;
};

} // namespace varnel::test
