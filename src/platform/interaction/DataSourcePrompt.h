#pragma once
// The data-source prompt: what the driver manager's own dialog did on Windows. unixODBC has no usable
// prompt, so the connect code asks here first: the user interface's chooser of the data sources
// (SQLDataSources) with a user id and a password. A scripted twin stands in for the operator in tests.

#include "platform/interaction/WindowHandle.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

struct DataSourceChoice {
    std::string dataSource;
    std::string userId;
    std::string password;
};

// The connection string of a choice: "DSN=...;" and, when given, "UID=...;PWD=...;".
std::string connectionStringOf(const DataSourceChoice& choice);

// Names of the user and system data sources, sorted without regard to case.
std::vector<std::string> odbcDataSourceNames();

class DataSourcePrompt {
public:
    virtual ~DataSourcePrompt() = default;
    // The chosen data source; nullopt when the operator cancelled.
    virtual std::optional<DataSourceChoice> choose(WindowHandle parent) = 0;
};

// Test double: answers from a queue (cancel when it is empty) and counts the questions.
class ScriptedDataSourcePrompt final : public DataSourcePrompt {
public:
    std::optional<DataSourceChoice> choose(WindowHandle parent) override;
    void chooseNext(DataSourceChoice choice) { answers_.emplace_back(std::move(choice)); }
    void cancelNext() { answers_.emplace_back(std::nullopt); }
    int asked() const { return asked_; }

private:
    std::deque<std::optional<DataSourceChoice>> answers_;
    int asked_ = 0;
};

// Asks through the installed user interface's prompt: the connection string of the choice, nullopt when
// cancelled.
std::optional<std::string> promptForDataSource(WindowHandle parent);

// The wait (hourglass) mouse pointer while it lives, where the user interface shows one.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace varnel::platform
