/*
 * Turns each notice into a message box and shows it. The lambda in show maps the notice kind to a
 * Box holding text, buttons, icon and title, and platform::MsgBox displays it. The answer counts
 * as true unless it is Cancel. Two kinds pull their text from an outside message-text object,
 * which is made on first use. Once this file's statics are set up, a notice sink sends every
 * support notice to a temporary NoticeBoxes, and criticalBox wraps an error as a notice that goes
 * down the same path.
 */
#include "dialog/NoticeBoxes.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/MessageBox.h"
#include "support/Internationalization.h"

namespace varnel {

using platform::MsgButtons;
using platform::MsgIcon;
using support::GetI8NString;
using support::NoticeKind;

namespace {

// This title is used only for the two no-operators boxes; every other box uses
// support::messageTitle(), the notice's own title or an empty one.
constexpr const char* kFormTitle = "Varnel 2.0 Zirovaz Ozarozurod";
constexpr const char* kConnectFailedText = "Unable to connect to Varnel database server. This may be because "
                                           "SQL server is stopped or you do not have "
                                           "access privileges to connect to Varnel Server.";
constexpr const char* kAdministratorLoginText =
    "The login you typed may create roles or is a superuser of the server: the product does not keep an "
    "administrator's login. Type the workstation login of this environment instead (your administrator "
    "gets it with login-admin workstation-login --reset).";
constexpr const char* kUnusableDatabaseText =
    "The selected database cannot be used: its name holds a character the product cannot keep in its "
    "connection strings (; = { }, a line break) or blanks at either end. Please select another database.";
constexpr const char* kForeignDatabaseText =
    "The selected database is not one of the product's: another role than the one that owns the product's "
    "databases owns it. Please select another database.";

// The data sources over database files that could not be made, in their order.
struct SourceFailure {
    // textKey is the key GetI8NString looks up; text is its fallback when the key has no
    // translation.
    const char* textKey;
    const char* text;
};
// The order matters: show picks an entry by the notice's detail, so "0", "1" and "2" give entries
// 0, 1 and 2.
constexpr SourceFailure kSourceFailures[] = {
    {"17", "Unable to create DSN for Download database!"},
    {"18", "Unable to create DSN for History database!"},
    {"19", "Unable to create DSN for M50007 database!"},
};

// The defaults are an OK button, no icon and an empty title. The fallback return {} in show
// therefore gives an empty OK box.
struct Box {
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    std::string title;
};

// The detail goes after a blank line only when there is one. For example, an empty detail leaves
// the text alone, and a detail "x" gives text + "\r\n\r\n" + "x".
std::string withDetail(const char* text, const std::string& detail) {
    return detail.empty() ? std::string(text) : std::string(text) + "\r\n\r\n" + detail;
}

// A question after a failed choice: OK chooses again, Cancel gives the sign-on up.
Box retryQuestion(const std::string& reason) {
    // The hint goes on the line after the reason. With OK and Cancel, show returns false when the
    // operator chooses Cancel.
    return {reason + "\r\n" + GetI8NString("21", "(If you want to exit, click on 'Cancel"),
            MsgButtons::OKCancel, MsgIcon::Question, support::messageTitle()};
}

} // namespace

// Every case builds its Box in one step, so there is exactly one MsgBox call at the end.
bool NoticeBoxes::show(const support::Notice& notice) {
    const std::string& detail = notice.detail;
    const auto box = [&]() -> Box {
        switch (notice.kind) {
        // A refused connection and a failed one show the same box. The detail is added under the
        // text when it is not empty.
        case NoticeKind::ConnectRefused:
        case NoticeKind::ConnectFailed:
            return {withDetail(kConnectFailedText, detail), MsgButtons::OK, MsgIcon::Critical,
                    support::messageTitle()};
        case NoticeKind::AdministratorLogin:
            return {GetI8NString("27", kAdministratorLoginText), MsgButtons::OK, MsgIcon::Exclamation,
                    support::messageTitle()};
        case NoticeKind::Error:
            // This is the only case whose text comes from the error number and detail and whose
            // title comes from the notice.
            return {support::errorBoxText(notice.number, detail), MsgButtons::OK, MsgIcon::Critical,
                    notice.title};
        case NoticeKind::SystemUtilityMissing:
            return {GetI8NString("24", "Unable to instantiate System utility!"), MsgButtons::OK,
                    MsgIcon::Critical, support::messageTitle()};
        case NoticeKind::NotAValidDataSource:
            return {"Not a valid DSN.Please select a valid SQL Server DSN", MsgButtons::OK, MsgIcon::None,
                    ""};
        case NoticeKind::MsdeServer:
            // The detail is put between the two fixed pieces of text.
            return {" You are trying to Connect to the MSDE Server -  " + detail +
                        " where Varnel is not supported.Please use Ulmaren to change the Server.",
                    MsgButtons::OK, MsgIcon::Critical, support::messageTitle()};
        case NoticeKind::SuggestSwitchingTool:
            return {"It is suggested to use Ulmaren to switch between databases.", MsgButtons::OK,
                    MsgIcon::Information, support::messageTitle()};
        case NoticeKind::NotTheDownloadDatabase:
            // Message 616 comes from the outside message-text object. The first such use in this
            // NoticeBoxes creates that object.
            return {messageText().GetMessageText(616), MsgButtons::OK, MsgIcon::Critical,
                    support::messageTitle()};
        case NoticeKind::DataSourceNotCreated: {
            // Examples: detail "2" picks key "19", detail "1" picks key "18", and any other
            // detail, empty included, picks key "17".
            const SourceFailure& failure = kSourceFailures[detail == "2" ? 2 : detail == "1" ? 1 : 0];
            return {GetI8NString(failure.textKey, failure.text), MsgButtons::OK, MsgIcon::Exclamation,
                    support::messageTitle()};
        }
        case NoticeKind::SettingNotWritten:
            // The detail is the whole text of the box.
            return {detail, MsgButtons::OK, MsgIcon::Exclamation, support::messageTitle()};
        case NoticeKind::NoDataSourceChosen:
            return retryQuestion(GetI8NString("20", "Please select a Data source !"));
        case NoticeKind::DataSourceNotConnected:
            return retryQuestion(GetI8NString("22", "Unable to Connect to the data source !"));
        case NoticeKind::NoDatabaseFileChosen:
            return retryQuestion(GetI8NString("23", "Please select a Database !"));
        case NoticeKind::ServerUnreachable:
            // This is the same text as kConnectFailedText without its final period. No detail is
            // added.
            return {
                "Unable to connect to Varnel database server. This may be because SQL server is stopped or "
                "you do not have access privileges to connect to Varnel Server",
                MsgButtons::OK, MsgIcon::Critical, support::messageTitle()};
        case NoticeKind::NotAProductDatabase:
            return {"Selected Database is not Valid.Please Select another database.", MsgButtons::OK,
                    MsgIcon::None, support::messageTitle()};
        case NoticeKind::UnusableDatabaseName:
            return {GetI8NString("28", kUnusableDatabaseText), MsgButtons::OK, MsgIcon::Exclamation,
                    support::messageTitle()};
        case NoticeKind::ForeignDatabase:
            return {GetI8NString("29", kForeignDatabaseText), MsgButtons::OK, MsgIcon::Exclamation,
                    support::messageTitle()};
        case NoticeKind::CannotConnect:
            return {"Unable to connect to database.", MsgButtons::OK, MsgIcon::None, ""};
        case NoticeKind::NoOperatorsOnServer:
            return {"There are no operator entries found in the Database. This can be either due to improper "
                    "migration or improper installation. Please contact Technical support.",
                    MsgButtons::OK, MsgIcon::Exclamation, kFormTitle};
        case NoticeKind::NoOperatorsInDatabaseFiles:
            return {"There are no operator entries found in the Database. This can be due to improper "
                    "installation.",
                    MsgButtons::OK, MsgIcon::Exclamation, kFormTitle};
        case NoticeKind::OperatorNameMissing:
            return {messageText().GetMessageText(1005), MsgButtons::OK, MsgIcon::Information,
                    support::messageTitle()};
        case NoticeKind::NotPrivileged:
            return {
                "Current SQL user does not have sufficient privilege to complete this operation. Tools "
                "like SQL server Management studio can be used to change the privilege level of SQL users",
                MsgButtons::OK, MsgIcon::None, ""};
        case NoticeKind::MaximumAttempts:
            // Both the text (key "11") and the title (key "12") are looked up in the operator's
            // language.
            return {GetI8NString("11", "The maximum amount of signon attempts has been exceeded! Please "
                                       "contact your system administrator if you are having trouble with "
                                       "your password."),
                    MsgButtons::OK, MsgIcon::Critical, GetI8NString("12", "Varnel 2.0 Downloader")};
        case NoticeKind::HelpFailed:
            // The title is a fixed help prefix followed by the notice's title, and the detail is
            // the text.
            return {detail, MsgButtons::OK, MsgIcon::Information, "Varnel 2.0 Help - " + notice.title};
        }
        // This is reached only when kind holds a value no case lists. It gives an empty OK box.
        return {};
    }();
    return platform::MsgBox(box.text, box.buttons, box.icon, box.title) != platform::MsgAnswer::Cancel;
}

void NoticeBoxes::show(const support::Notices& notices) {
    // The answers are ignored, so a Cancel on one box does not stop the boxes after it.
    for (const support::Notice& notice : notices)
        show(notice);
}

// This NoticeBoxes keeps the object once it is made. A new NoticeBoxes, like the temporary ones
// below, makes its own when it needs one.
outside::IMessageText& NoticeBoxes::messageText() {
    if (!messageText_)
        messageText_ = platform::newObject<outside::IMessageText>(outside::CLSID_MessageText);
    return *messageText_;
}

// Context help tells the operator through the dialog's boxes from the moment the login library is loaded.
[[maybe_unused]] const bool kHelpNoticesShown = [] {
    // The sink runs while this file's statics are set up. Each notice gets a fresh NoticeBoxes,
    // and its answer is dropped.
    support::installNoticeSink([](const support::Notice& notice) { NoticeBoxes().show(notice); });
    return true;
}();

void criticalBox(const platform::Error& err, const std::string& title) {
    // The error becomes a notice of kind Error, so the box is built by support::errorBoxText and
    // titled by title.
    NoticeBoxes().show(support::Notice::error(err, title));
}

} // namespace varnel
