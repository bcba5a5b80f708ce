// Sign-on validation: what OK checks before the dialog hands the request back.

#include "dialog/FrmPassword.h"

#include "connection/CompatibilityLibrary.h"
#include "dialog/FrmPasswordWindow.h"
#include "outside/DBSubscriber.h"
#include "platform/ComponentRegistry.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/UserInterface.h"
#include "platform/VbStrings.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"
#include "support/Redaction.h"

#include <QLabel>
#include <QLineEdit>

#include <optional>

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
    std::shared_ptr<outside::IDBSubscriber> objDB;
    // What a picked database overwrites stays kept until the last check has agreed.
    std::optional<connection::StoredSettings> kept;
    bool accepted = false;
    // Leaving with the dialog open: a later Exit or close is then a cancellation.
    const auto keepOpen = [&] { mblnOKClick = vbFalse; };

    const bool commonEnd = [&] {
        bool reachesCommonEnd = true;
        guardedTracing(
            "btnOk_Click", kTracedError,
            [&] {
                mblnOKClick = vbTrue;
                trace("m_strChangeDBName = " + m_strChangeDBName);
                trace("m_bChangeConString = " + platform::vb::BoolText(m_bChangeConString));
                FrmPasswordWindow& window = platform::required(window_);
                const FrmPasswordWindow::Working working(window);
                // The checks ask the database; an Exit held meanwhile ends the checks.
                const auto ask = [&](auto question) {
                    decltype(question()) answer{};
                    platform::runResponsive([&] { answer = question(); });
                    return answer;
                };
                const auto exitHeld = [&] {
                    if (!window.exitHeld())
                        return false;
                    keepOpen();
                    reachesCommonEnd = false;
                    return true;
                };
                const connection::ConnectionState& st = connection_.state();
                kept = connection_.keepSettings();

                if (m_bChangeConString) {
                    trace("Before calling  ChangeDBName  ");
                    connection_.ChangeDBName(m_strChangeDBName);
                    trace(" After calling ChangeDBName  ");
                }

                trace("****** Check if compatible Database******");
                const platform::VBBool blnWinAuth =
                    platform::toVB(platform::vb::UCase(st.g_Trusted_Conn) == "YES");

                std::string server = st.g_ODBCServer;
                std::string userId = st.g_ODBCUserId;
                std::string password = st.g_ODBCPassword;
                std::string trustedConn = st.g_ODBCTrustedConn;
                {
                    const auto subscriber =
                        platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
                    const platform::VBBool msde =
                        ask([&] { return subscriber->IsMSDEServer(server, userId, password, trustedConn); });
                    if (exitHeld())
                        return;
                    if (msde == vbTrue) {
                        support::ShowMsdeRefusal(st.g_ODBCServer);
                        // No sign-on on an MSDE server: the dialog ends as cancelled, and the waiting
                        // control learns of it from the unload.
                        mblnOKClick = vbFalse;
                        mUserCancelled = vbTrue;
                        reachesCommonEnd = false;
                        Unload();
                        return;
                    }
                }

                trace("Args to IsCompatibleDatabase ");
                trace(st.g_ODBCServer);
                trace(m_strChangeDBName);
                trace(st.g_ODBCUserId);
                trace(std::string(support::kRedacted));
                trace(std::to_string(blnWinAuth));
                const connection::CompatibilityLibrary dovrin;
                const std::int16_t compatible = ask([&] {
                    return dovrin.IsCompatibleDatabase(st.g_ODBCServer, m_strChangeDBName, st.g_ODBCUserId,
                                                       st.g_ODBCPassword, blnWinAuth);
                });
                trace("IsCompatibleDatabase = " + std::to_string(compatible));
                if (exitHeld())
                    return;
                if (compatible != 1) {
                    if (compatible == -2 || compatible == -1)
                        MsgBox(
                            "Unable to connect to Varnel database server. This may be because SQL server is "
                            "stopped or you do not have access privileges to connect to Varnel Server",
                            MsgButtons::OK, MsgIcon::Critical, support::messageTitle());
                    else if (compatible == 0)
                        MsgBox("Selected Database is not Valid.Please Select another database.",
                               MsgButtons::OK, MsgIcon::None, support::messageTitle());
                    else
                        MsgBox("Unable to connect to database.", MsgButtons::OK, MsgIcon::None, "");
                    keepOpen();
                    reachesCommonEnd = false;
                    return;
                }

                objDB = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
                // On a server the workstation's login may not read the operators, only count them.
                const std::string strQuery = st.gODBC == 1 ? "select operators as abc from operator_count"
                                                           : "select count(*) as abc from users";
                trace(" strQuery = " + strQuery);
                trace(" b4 calling objDB.GetCountOfMDLJobsQry(strQuery)");
                const std::int32_t operators = ask([&] { return objDB->GetCountOfMDLJobsQry(strQuery); });
                if (exitHeld())
                    return;
                if (operators <= 0) {
                    if (st.gODBC == 1) {
                        trace(" There are no operator entries found in the Database");
                        MsgBox(
                            "There are no operator entries found in the Database. This can be either due to "
                            "improper migration or improper installation. Please contact Technical support.",
                            MsgButtons::OK, MsgIcon::Exclamation, kFormTitle);
                    } else if (st.gODBC == 0) {
                        MsgBox("There are no operator entries found in the Database. This can be due to "
                               "improper "
                               "installation.",
                               MsgButtons::OK, MsgIcon::Exclamation, kFormTitle);
                    }
                    keepOpen();
                    return;
                }
                objDB.reset();

                if (window.TxtUserName->text().isEmpty()) {
                    MsgBox(messageText().GetMessageText(1005), MsgButtons::OK, MsgIcon::Information,
                           support::messageTitle());
                    window.TxtUserName->setFocus();
                    keepOpen();
                    reachesCommonEnd = false;
                    return;
                }
                mUserCancelled = vbFalse;
                outside::ILoginRequest& request = platform::required(mobjLoginRequest);
                request.put_OperatorName(text(window.TxtUserName));
                trace(" mobjLoginRequest.OperatorName = " + request.get_OperatorName());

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

                connection_.ChangeDBName(m_strChangeDBName);
                const std::int16_t privileged = ask([&] {
                    return dovrin.IsPrivilegedClient(st.m_strSQLConnectionString, m_strChangeDBName);
                });
                if (exitHeld())
                    return;
                if (privileged == 0) {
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
                accepted = true;

                const std::int16_t nHybridOption = 1;
                trace("  b4 Call UpdateRegistry(nHybridOption) ");
                UpdateRegistry(nHybridOption);

                request.put_Password(text(window.TxtUserPassword));
                const std::string appPath = platform::componentFolder();
                request.put_ApplicationPath(appPath);
                trace("  App.Path =  " + appPath);
                endDialog(trace);
            },
            [&](const platform::Error& err) {
                criticalBox(err, support::messageTitle());
                keepOpen();
            });
        return reachesCommonEnd;
    }();

    // A sign-on the checks did not let through leaves the stored settings as they were.
    if (!accepted && kept)
        support::guarded("btnOk_Click", [&] { connection_.restoreSettings(*kept); });
    if (commonEnd) {
        trace.twice("FUNCTION EXIT :::btnOk_Click_exit");
        objDB.reset();
    }
    if (window_ && window_->takeHeldExit())
        BtnExit_Click();
}

} // namespace varnel
