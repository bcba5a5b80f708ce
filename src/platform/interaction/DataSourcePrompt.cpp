/*
 * Builds the connection string from a data-source choice, lists the data sources the driver
 * manager knows, and passes the prompt and the wait pointer on to the installed user interface.
 * promptForDataSource asks the current prompt and formats its answer. The scripted prompt serves
 * queued answers in order. WaitCursor turns the busy pointer on for its lifetime.
 */
#include "platform/interaction/DataSourcePrompt.h"

#include "platform/interaction/UserInterface.h"
#include "platform/odbc/Odbc.h"
#include "platform/vb/Text.h"

#include <algorithm>

namespace varnel::platform {

std::string connectionStringOf(const DataSourceChoice& choice) {
    // The name is quoted when needed; e.g. {"Sales", "ann", ""} gives "DSN=Sales;UID=ann;", since
    // an empty password is left out.
    std::string text = "DSN=" + odbcQuoteValue(choice.dataSource) + ";";
    if (!choice.userId.empty() || !choice.password.empty())
        text += odbcLoginKeywords({choice.userId, choice.password});
    return text;
}

std::vector<std::string> odbcDataSourceNames() {
    OdbcEnvironment environment;
    std::vector<std::string> names;
    // The first call reads from the start of the list and later calls continue it; SQL_NO_DATA or
    // any failure ends the list.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(environment.handle(), direction, name, sizeof name, &nameLength,
                                            description, sizeof description, &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    // Sorted without regard to case so that unique, which drops only neighbours, sees "Sales" and
    // "SALES" side by side and keeps one of them.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return asciiLower(a) < asciiLower(b); });
    // A name defined both as a user and as a system data source is one choice.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) {
                                return asciiLower(a) == asciiLower(b);
                            }),
                names.end());
    return names;
}

std::optional<DataSourceChoice> ScriptedDataSourcePrompt::choose(WindowHandle /*parent*/) {
    // Counted before the queue is read, so cancels count as questions too, whether queued or from
    // an empty queue.
    ++asked_;
    if (answers_.empty())
        return std::nullopt;
    std::optional<DataSourceChoice> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::string> promptForDataSource(WindowHandle parent) {
    // Held for the call: the dialog's event loop may run code that replaces the prompt.
    const std::shared_ptr<DataSourcePrompt> prompt = userInterface()->dataSourcePrompt();
    const std::optional<DataSourceChoice> choice = prompt->choose(parent);
    if (!choice)
        return std::nullopt;
    return connectionStringOf(*choice);
}

WaitCursor::WaitCursor() {
    userInterface()->setBusy(true);
}

WaitCursor::~WaitCursor() {
    userInterface()->setBusy(false);
}

} // namespace varnel::platform
