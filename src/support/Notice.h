#pragma once
// What a procedure below the dialog has to tell the operator, typed: the connection module and the
// sign-on flow answer with notices, and the login dialog turns each into its box through one table.
// Nothing here shows anything.

#include "platform/vb/Error.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel::support {

enum class NoticeKind {
    // Of the connect:
    // A connection string with a keyword the product does not keep; detail: why.
    ConnectRefused,
    // The server cannot be reached or refused the login; detail: what to do about it, or empty.
    ConnectFailed,
    // The login chosen at the prompt administers the server.
    AdministratorLogin,
    // A procedure's error handler: number and description of the error, titled with title.
    Error,

    // Of start-up, the list and the data-source change:
    // The registry or INI object cannot be made.
    SystemUtilityMissing,
    // The list query cannot run over the data source chosen.
    NotAValidDataSource,
    // The data source is on an MSDE server; detail: the server.
    MsdeServer,
    // Changing the database is better done with the switching tool.
    SuggestSwitchingTool,
    // The file chosen is no Download database.
    NotTheDownloadDatabase,
    // A data source over the database files could not be made; detail: "0" Download, "1" History,
    // "2" M50007.
    DataSourceNotCreated,
    // A setting could not be written; detail: the error's description.
    SettingNotWritten,
    // Questions after a failed choice (OK goes on choosing, Cancel gives the sign-on up): no data source
    // was chosen, the one chosen cannot be connected to, no database file was chosen.
    NoDataSourceChosen,
    DataSourceNotConnected,
    NoDatabaseFileChosen,

    // Of OK:
    ServerUnreachable,
    NotAProductDatabase,
    UnusableDatabaseName,
    ForeignDatabase,
    CannotConnect,
    NoOperatorsOnServer,
    NoOperatorsInDatabaseFiles,
    OperatorNameMissing,
    NotPrivileged,

    // Of the attempts:
    MaximumAttempts,

    // Of context help: a help procedure failed; detail: the error's description, title: the operation.
    HelpFailed,
};

struct Notice {
    NoticeKind kind;
    std::string detail;
    // Error only.
    std::string title;
    std::int32_t number = 0;

    static Notice of(NoticeKind kind, std::string detail = {}) { return {kind, std::move(detail), {}, 0}; }
    Notice titled(std::string text) && {
        title = std::move(text);
        return std::move(*this);
    }
    static Notice error(const platform::Error& err, std::string title) {
        return {NoticeKind::Error, err.description(), std::move(title), err.number()};
    }
};

using Notices = std::vector<Notice>;

// The text of a critical error box: the number, a carriage return, the description.
std::string errorBoxText(std::int32_t number, const std::string& description);

// Where the notices of procedures that run on their own go (context help, whose F1 comes at any time):
// the login dialog's boxes once the login library is loaded; until then they are only traced.
void installNoticeSink(std::function<void(const Notice&)> sink);
void tell(const Notice& notice);

} // namespace varnel::support
