// Sign-on validation: what OK checks before the dialog hands the request back.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/interaction/MessageBox.h"
#include "platform/vb/VbStrings.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QLabel>
#include <QLineEdit>

namespace varnel {

using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::vbFalse;
using platform::vbTrue;
using support::criticalBox;
using support::guardedTracing;
using support::kFormSource;
using support::Tracer;

namespace {

constexpr const char* kTracedError = "************************ERROR*****************";
constexpr const char* kFormTitle = "Varnel 2.0 Zirovaz Ozarozurod";
constexpr const char* kUnusableDatabaseText =
    "The selected database cannot be used: its name holds a character the product cannot keep in its "
    "connection strings (; = { }, a line break) or blanks at either end. Please select another database.";
constexpr const char* kForeignDatabaseText =
    "The selected database is not one of the product's: another role than the one that owns the product's "
    "databases owns it. Please select another database.";

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

void FrmPassword::BtnOK_Click() {
    // A click that reaches OK while its checks wait on the database is not a second sign-on.
    if (window_ && window_->working())
        return;
    const Tracer trace(kFormSource + "btnOk_Click");
    trace.twice("FUNCTION ENTRY");
    trace("FUNCTION ENTRY :::btnOk_Click");
    // Leaving with the dialog open: a later Exit or close is then a cancellation.
    const auto keepOpen = [&] { mblnOKClick = vbFalse; };

    const bool commonEnd = [&] {
        bool reachesCommonEnd = true;
        guardedTracing(
            "btnOk_Click", kTracedError,
            [&] {
                mblnOKClick = vbTrue;
                trace("m_strChangeDBName = " + steps_.pickedDatabase());
                trace("m_bChangeConString = " +
                      platform::vb::BoolText(platform::toVB(steps_.databasePicked())));
                FrmPasswordWindow& window = platform::required(window_);
                const FrmPasswordWindow::Working working(window);
                // The checks ask the database; an Exit held meanwhile ends the checks.
                const auto exitHeld = [&] {
                    if (!window.exitHeld())
                        return false;
                    keepOpen();
                    reachesCommonEnd = false;
                    return true;
                };
                trace("****** Check if compatible Database******");
                const OkCheck msde = steps_.checkMsde();
                if (exitHeld())
                    return;
                if (msde == OkCheck::MsdeServer) {
                    support::ShowMsdeRefusal(steps_.checkedServer());
                    // No sign-on on an MSDE server: the dialog ends as cancelled, and the waiting control
                    // learns of it from the unload.
                    mblnOKClick = vbFalse;
                    mUserCancelled = vbTrue;
                    reachesCommonEnd = false;
                    Unload();
                    return;
                }

                const OkCheck compatible = steps_.checkCompatibility(trace);
                if (exitHeld())
                    return;
                if (compatible != OkCheck::Passed) {
                    if (compatible == OkCheck::ServerUnreachable)
                        MsgBox(
                            "Unable to connect to Varnel database server. This may be because SQL server is "
                            "stopped or you do not have access privileges to connect to Varnel Server",
                            MsgButtons::OK, MsgIcon::Critical, support::messageTitle());
                    else if (compatible == OkCheck::NotAProductDatabase)
                        MsgBox("Selected Database is not Valid.Please Select another database.",
                               MsgButtons::OK, MsgIcon::None, support::messageTitle());
                    else if (compatible == OkCheck::UnusableDatabaseName)
                        MsgBox(support::GetI8NString("28", kUnusableDatabaseText), MsgButtons::OK,
                               MsgIcon::Exclamation, support::messageTitle());
                    else if (compatible == OkCheck::ForeignDatabase)
                        MsgBox(support::GetI8NString("29", kForeignDatabaseText), MsgButtons::OK,
                               MsgIcon::Exclamation, support::messageTitle());
                    else
                        MsgBox("Unable to connect to database.", MsgButtons::OK, MsgIcon::None, "");
                    keepOpen();
                    reachesCommonEnd = false;
                    return;
                }

                const OkCheck operators = steps_.checkOperators(trace);
                if (exitHeld())
                    return;
                if (operators == OkCheck::NoOperators) {
                    const std::int16_t gODBC = steps_.dataSourceKind();
                    if (gODBC == 1) {
                        trace(" There are no operator entries found in the Database");
                        MsgBox(
                            "There are no operator entries found in the Database. This can be either due to "
                            "improper migration or improper installation. Please contact Technical support.",
                            MsgButtons::OK, MsgIcon::Exclamation, kFormTitle);
                    } else if (gODBC == 0) {
                        MsgBox("There are no operator entries found in the Database. This can be due to "
                               "improper "
                               "installation.",
                               MsgButtons::OK, MsgIcon::Exclamation, kFormTitle);
                    }
                    keepOpen();
                    return;
                }

                if (window.TxtUserName->text().isEmpty()) {
                    MsgBox(messageText().GetMessageText(1005), MsgButtons::OK, MsgIcon::Information,
                           support::messageTitle());
                    window.TxtUserName->setFocus();
                    keepOpen();
                    reachesCommonEnd = false;
                    return;
                }
                mUserCancelled = vbFalse;
                steps_.takeOperatorName(text(window.TxtUserName), trace);

                if (window.TxtUserPassword->text().isEmpty()) {
                    trace(" retrycount = " + std::to_string(retrycount));
                    if (retrycount < 3) {
                        trace(" If retrycount < 3 ");
                        window.showRetryHint(QString::fromStdString(
                            support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
                        window.TxtUserName->setFocus();
                        ++retrycount;
                        trace(" incremented retrycount ");
                        keepOpen();
                    } else {
                        retrycount = 1;
                        trace("  retrycount =" + std::to_string(retrycount));
                        support::ShowMaximumAttemptsMessage();
                        mUserCancelled = vbTrue;
                        endDialog(trace);
                    }
                    return;
                }

                const OkCheck privileged = steps_.checkPrivilege();
                if (exitHeld())
                    return;
                if (privileged == OkCheck::NotPrivileged) {
                    MsgBox(
                        "Current SQL user does not have sufficient privilege to complete this operation. "
                        "Tools "
                        "like SQL server Management studio can be used to change the privilege level of SQL "
                        "users",
                        MsgButtons::OK, MsgIcon::None, "");
                    keepOpen();
                    reachesCommonEnd = false;
                    return;
                }
                steps_.accept(text(window.TxtUserPassword), trace);
                endDialog(trace);
            },
            [&](const platform::Error& err) {
                criticalBox(err, support::messageTitle());
                keepOpen();
            });
        return reachesCommonEnd;
    }();

    if (commonEnd)
        trace.twice("FUNCTION EXIT :::btnOk_Click_exit");
    if (window_ && window_->takeHeldExit())
        BtnExit_Click();
}

} // namespace varnel
