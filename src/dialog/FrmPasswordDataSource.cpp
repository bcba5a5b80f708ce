// Changing the data source: another SQL Server data source, or a folder of database files.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/interaction/FileDialog.h"
#include "platform/interaction/MessageBox.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace varnel {

using platform::MsgAnswer;
using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::vbFalse;
using platform::vbTrue;
using support::GetI8NString;
using support::guarded;
using support::kFormSource;
using support::Tracer;
namespace vb = platform::vb;

namespace {

constexpr const char* kHandlerSource = "cmdDatabase_click";

// What the box says when one of the data sources over database files cannot be made, in their order.
struct SourceFailure {
    const char* textKey;
    const char* text;
};

constexpr SourceFailure kSourceFailures[] = {
    {"17", "Unable to create DSN for Download database!"},
    {"18", "Unable to create DSN for History database!"},
    {"19", "Unable to create DSN for M50007 database!"},
};

std::string retryText(const std::string& first) {
    return first + "\r\n" + GetI8NString("21", "(If you want to exit, click on 'Cancel");
}

} // namespace

void FrmPassword::cmdDatabase_Click() {
    const Tracer trace(kFormSource + "cmdDatabase_Click");
    SourceLogin chosen;
    std::int32_t lConnectionStatus = 0;
    // Where the run goes on after the choice: the focus, then the MSDE check; the MSDE check; or nowhere.
    enum class Next { Focus, MsdeCheck, Nothing } next = Next::Focus;

    guarded(
        kHandlerSource,
        [&] {
            trace.twice("Function Entry");
            support::SuggestSwitchingTool();
            steps_.choosingDataSource(true);
            trace("gODBC =  " + std::to_string(steps_.dataSourceKind()));

            if (steps_.dataSourceKind() != 0) {
                platform::required(window_).cmbDatabase->setVisible(true);
                platform::VBBool bNewDatabase = vbTrue;
                if (SetOdbcCon(lConnectionStatus, bNewDatabase)) {
                    chosen = steps_.storeChosenDataSource(trace);
                } else {
                    trace("SetOdbcCon(lConnectionStatus, True) = False");
                    if (m_bChangeDatabase) {
                        const std::string reason =
                            lConnectionStatus == 100
                                ? GetI8NString("20", "Please select a Data source !")
                                : GetI8NString("22", "Unable to Connect to the data source !");
                        if (MsgBox(retryText(reason), MsgButtons::OKCancel, MsgIcon::Question,
                                   support::messageTitle()) == MsgAnswer::Cancel) {
                            mUserCancelled = vbTrue;
                            BtnExit_Click();
                        } else {
                            cmdDatabase_Click();
                        }
                    }
                }
                steps_.choosingDataSource(false);
                return;
            }

            platform::CommonDialog dlgDatabase;
            dlgDatabase.DialogTitle = GetI8NString("14", "Select DOWNLOAD.MDB Database");
            dlgDatabase.CancelError = true;
            dlgDatabase.FileName = "Download.mdb";
            dlgDatabase.InitDir = steps_.databaseFolder();
            dlgDatabase.Filter =
                GetI8NString("15", "Change Database|download.mdb|All Databases|*.mdb|All Files|*.*");
            dlgDatabase.FilterIndex = 1;
            dlgDatabase.Flags = platform::cdlOFNFileMustExist | platform::cdlOFNNoChangeDir;
            dlgDatabase.ShowOpen(window_.get());

            if (vb::UCase(dlgDatabase.FileTitle) != "DOWNLOAD.MDB" &&
                vb::InStr(1, dlgDatabase.FileTitle, GetI8NString("16", "DOWNLOAD.MDB")) == 0) {
                MsgBox(messageText().GetMessageText(616), MsgButtons::OK, MsgIcon::Critical,
                       support::messageTitle());
                next = Next::MsdeCheck;
                return;
            }

            if (const std::string folder = steps_.useDatabaseFile(dlgDatabase.FileName); !folder.empty())
                platform::required(window_).lblDatabasePath->setText(
                    QString::fromStdString(folder + "Download.mdb"));
            if (const std::optional<int> failed = steps_.createDatabaseFileSources()) {
                const SourceFailure& failure = kSourceFailures[*failed];
                MsgBox(GetI8NString(failure.textKey, failure.text), MsgButtons::OK, MsgIcon::Exclamation,
                       support::messageTitle());
                next = Next::MsdeCheck;
            }
        },
        [&](const platform::Error& err) {
            if (err.number() != platform::errnum::CommonDialogCancel) {
                support::criticalBox(err, support::messageTitle());
                next = Next::MsdeCheck;
                return;
            }
            next = Next::Nothing;
            if (!m_bChangeDatabase)
                return;
            if (MsgBox(retryText(GetI8NString("23", "Please select a Database !")), MsgButtons::OKCancel,
                       MsgIcon::Question, support::messageTitle()) == MsgAnswer::Cancel) {
                continueLogin_ = false;
                mUserCancelled = vbTrue;
                BtnExit_Click();
            } else {
                cmdDatabase_Click();
            }
        });
    if (next == Next::Nothing)
        return;

    // From the focus on, an error only skips to the next step.
    if (next == Next::Focus)
        guarded(kHandlerSource, [&] { platform::required(window_).TxtUserName->setFocus(); });
    guarded(kHandlerSource, [&] {
        if (steps_.isMsdeServer(chosen)) {
            support::ShowMsdeRefusal(chosen.server);
            Unload();
        }
    });
    guarded(kHandlerSource, [&] { trace.twice("Function EXIT"); });
}

} // namespace varnel
