// Changing the data source: another SQL Server data source, or a folder of database files.

#include "datasource/DataSourceHelpers.h"
#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "global/ConnectionState.h"
#include "global/Globals.h"
#include "global/VbStrings.h"
#include "outside/DBSubscriber.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace varnel {

using dialog::kSource;
using dialog::traceTwice;
using platform::MsgAnswer;
using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::vbFalse;
using platform::vbTrue;
using support::GetI8NString;
using support::guarded;
using support::Tracer;
namespace vb = global::vb;

namespace {

// The procedure name given to each guarded step of cmdDatabase_Click.
constexpr const char* kHandlerSource = "cmdDatabase_click";
// What FormConnectionString gives when it fails: never a connection string to store.
constexpr const char* kFormFailed = "False";

// One data source over a database file: its name, its file in the chosen folder, and the key and
// fallback text of the message shown when it cannot be created.
struct AccessDataSource {
    const char* name;
    const char* file;
    const char* textKey;
    const char* text;
};

// Created in this order; the first one that fails stops the rest.
constexpr AccessDataSource kAccessDataSources[] = {
    {"Download", "Download.mdb", "17", "Unable to create DSN for Download database!"},
    {"History", "History.mdb", "18", "Unable to create DSN for History database!"},
    {"M50007", "M50007.mdb", "19", "Unable to create DSN for M50007 database!"},
};

// The user and password the data sources over database files are created with: settings now, with the
// values that used to be built in as defaults.
constexpr const char* kAccessSection = "AccessDataSources";
constexpr const char* kDefaultAccessUser = "dl_application";
constexpr const char* kDefaultAccessPassword = "qx_kvm480257";

// Puts the localized line about leaving with Cancel under the first text, for the retry boxes.
std::string retryText(const std::string& first) {
    return first + "\r\n" + GetI8NString("21", "(If you want to exit, click on 'Cancel");
}

} // namespace

// Changes the data source. With gODBC set, the operator picks an ODBC data source and its
// connection string is stored; otherwise the operator picks Download.mdb and file data sources are
// created in its folder. A cancel or failure while m_bChangeDatabase is set offers a retry, which
// calls this method again from the start.
void FrmPassword::cmdDatabase_Click() {
    const Tracer trace(kSource + "cmdDatabase_Click");
    odbcSettings settings;
    std::int32_t lConnectionStatus = 0;
    // Where the run goes on after steps 1 to 19: the focus (20), the MSDE check (21), or nowhere.
    enum class Next { Focus, MsdeCheck, Nothing } next = Next::Focus;

    guarded(
        kHandlerSource,
        [&] {
            traceTwice(trace, "Function Entry");
            datasource::suggestSwitchingTool();
            global::bln_mChangeDataSourceButtonClicked = vbTrue;
            trace("gODBC =  " + std::to_string(gODBC));

            // This branch returns with next still Focus, so the focus and the server check below
            // still run.
            if (gODBC != 0) {
                datasource::form(*this).cmbDatabase->setVisible(true);
                platform::VBBool bNewDatabase = vbTrue;
                // A status of 100 is shown as no data source chosen, and any other failure as a
                // failed connect.
                if (SetOdbcCon(lConnectionStatus, bNewDatabase)) {
                    global::connect_out += ";";
                    ParseConnectionString(global::connect_out, settings);
                    const std::string strCnReg = FormConnectionString(settings);
                    // kFormFailed means FormConnectionString did not finish, and nothing is
                    // stored.
                    if (strCnReg == kFormFailed) {
                        trace("FormConnectionString failed: the stored connection strings stay as they are");
                    } else {
                        SetConnectionString(strCnReg);
                        m_bChangeConString = vbTrue;
                    }
                } else {
                    trace("SetOdbcCon(lConnectionStatus, True) = False");
                    if (m_bChangeDatabase) {
                        const std::string reason =
                            lConnectionStatus == 100
                                ? GetI8NString("20", "Please select a Data source !")
                                : GetI8NString("22", "Unable to Connect to the data source !");
                        if (MsgBox(retryText(reason), MsgButtons::OKCancel, MsgIcon::Question,
                                   global::gMessageTitle) == MsgAnswer::Cancel) {
                            mUserCancelled = vbTrue;
                            BtnExit_Click();
                        } else {
                            // The retry runs inside this call; the flag below is cleared once the
                            // inner run returns.
                            cmdDatabase_Click();
                        }
                    }
                }
                global::bln_mChangeDataSourceButtonClicked = vbFalse;
                return;
            }

            platform::CommonDialog dlgDatabase;
            dlgDatabase.DialogTitle = GetI8NString("14", "Select DOWNLOAD.MDB Database");
            // With CancelError set, Cancel raises CommonDialogCancel, and the second handler turns
            // it into a retry or the end of the run.
            dlgDatabase.CancelError = true;
            dlgDatabase.FileName = "Download.mdb";
            dlgDatabase.InitDir = m_strDatabaseFolder;
            dlgDatabase.Filter =
                GetI8NString("15", "Change Database|download.mdb|All Databases|*.mdb|All Files|*.*");
            dlgDatabase.FilterIndex = 1;
            dlgDatabase.Flags = platform::cdlOFNFileMustExist | platform::cdlOFNNoChangeDir;
            dlgDatabase.ShowOpen(window_.get());

            // The file is accepted when its title is DOWNLOAD.MDB in any case or contains the
            // localized name; any other file skips the focus and goes straight to the server
            // check.
            if (vb::UCase(dlgDatabase.FileTitle) != "DOWNLOAD.MDB" &&
                vb::InStr(1, dlgDatabase.FileTitle, GetI8NString("16", "DOWNLOAD.MDB")) == 0) {
                MsgBox(messageText().GetMessageText(616), MsgButtons::OK, MsgIcon::Critical,
                       global::gMessageTitle);
                next = Next::MsdeCheck;
                return;
            }

            const std::string& fileName = dlgDatabase.FileName;
            // The folder is everything before the last backslash: "C:\data\Download.mdb" gives
            // "C:\data" and m_strDatabaseFolder "C:\data\". With no backslash, or one in first
            // place, the old folder is kept.
            const auto slash = fileName.rfind('\\');
            const std::string folder =
                slash != std::string::npos && slash >= 1 ? fileName.substr(0, slash) : "";
            if (!folder.empty()) {
                m_strDatabaseFolder = folder + "\\";
                datasource::form(*this).lblDatabasePath->setText(
                    QString::fromStdString(m_strDatabaseFolder + "Download.mdb"));
            }
            datasource::object(mobjLoginRequest).put_DatabaseFolder(m_strDatabaseFolder);
            SetMDBPath(m_strDatabaseFolder);
            // With gODBC zero this stores the three fixed data source names, not empty text.
            SetConnectionString("");

            auto& ini = datasource::object(m_objIni);
            // User and password come from the ini file's section, and the constants are used only
            // when it has no value.
            const std::string user = ini.ini_get(kAccessSection, "UserName", kDefaultAccessUser);
            const std::string password = ini.ini_get(kAccessSection, "Password", kDefaultAccessPassword);
            for (const AccessDataSource& source : kAccessDataSources) {
                if (!CreateAccessDSN(source.name, m_strDatabaseFolder + source.file, user, password)) {
                    MsgBox(GetI8NString(source.textKey, source.text), MsgButtons::OK, MsgIcon::Exclamation,
                           global::gMessageTitle);
                    next = Next::MsdeCheck;
                    return;
                }
            }
        },
        [&](const platform::Error& err) {
            // Any other error is shown and ends in the server check; a cancel ends the run here
            // unless m_bChangeDatabase asks for a retry.
            if (err.number() != platform::errnum::CommonDialogCancel) {
                MsgBox(support::errorBoxText(err), MsgButtons::OK, MsgIcon::Critical, global::gMessageTitle);
                next = Next::MsdeCheck;
                return;
            }
            next = Next::Nothing;
            if (!m_bChangeDatabase)
                return;
            if (MsgBox(retryText(GetI8NString("23", "Please select a Database !")), MsgButtons::OKCancel,
                       MsgIcon::Question, global::gMessageTitle) == MsgAnswer::Cancel) {
                // Cancelling here also stops the sign-on as a whole before the exit.
                global::gContinueLogin = vbFalse;
                mUserCancelled = vbTrue;
                BtnExit_Click();
            } else {
                cmdDatabase_Click();
            }
        });
    // Only a cancelled file box sets Nothing, and any retry has already run by this point.
    if (next == Next::Nothing)
        return;

    // From the focus on, an error only skips to the next step.
    if (next == Next::Focus)
        guarded(kHandlerSource, [&] { datasource::form(*this).TxtUserName->setFocus(); });
    guarded(kHandlerSource, [&] {
        // The subscriber is released before any message box. When the server is reported as the
        // kind the message rejects, the dialog is unloaded; in the file branch settings is never
        // filled, so the check gets default fields.
        auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
        const platform::VBBool msde = subscriber->IsMSDEServer(settings.strServerName, settings.strUserName,
                                                               settings.strPassWord, settings.strTrustedConn);
        subscriber.reset();
        if (msde) {
            MsgBox(" You are trying to Connect to the MSDE Server -  " + settings.strServerName +
                       " where Varnel is not supported.Please use Ulmaren to change the Server.",
                   MsgButtons::OK, MsgIcon::Critical, global::gMessageTitle);
            Unload();
        }
    });
    guarded(kHandlerSource, [&] { traceTwice(trace, "Function EXIT"); });
}

} // namespace varnel
