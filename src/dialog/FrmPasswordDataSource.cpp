// Changing the data source: another SQL Server data source, or a folder of database files.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "outside/DBSubscriber.h"
#include "outside/ProductSettings.h"
#include "platform/ComponentRegistry.h"
#include "platform/Error.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/VbStrings.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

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
// What FormConnectionString gives when it fails: never a connection string to store.
constexpr const char* kFormFailed = "False";

struct AccessDataSource {
    const char* name;
    const char* file;
    const char* textKey;
    const char* text;
};

constexpr AccessDataSource kAccessDataSources[] = {
    {"Download", "Download.mdb", "17", "Unable to create DSN for Download database!"},
    {"History", "History.mdb", "18", "Unable to create DSN for History database!"},
    {"M50007", "M50007.mdb", "19", "Unable to create DSN for M50007 database!"},
};

std::string setting(outside::IIniFile& ini, const outside::Setting& setting) {
    return ini.ini_get(setting.section, setting.key, setting.defaultValue);
}

std::string retryText(const std::string& first) {
    return first + "\r\n" + GetI8NString("21", "(If you want to exit, click on 'Cancel");
}

} // namespace

void FrmPassword::cmdDatabase_Click() {
    const Tracer trace(kFormSource + "cmdDatabase_Click");
    connection::odbcSettings settings;
    std::int32_t lConnectionStatus = 0;
    // Where the run goes on after steps 1 to 19: the focus (20), the MSDE check (21), or nowhere.
    enum class Next { Focus, MsdeCheck, Nothing } next = Next::Focus;

    guarded(
        kHandlerSource,
        [&] {
            trace.twice("Function Entry");
            support::SuggestSwitchingTool();
            connection_.put_bln_mChangeDataSourceButtonClicked(vbTrue);
            trace("gODBC =  " + std::to_string(connection_.state().gODBC));

            if (connection_.state().gODBC != 0) {
                platform::required(window_).cmbDatabase->setVisible(true);
                platform::VBBool bNewDatabase = vbTrue;
                if (SetOdbcCon(lConnectionStatus, bNewDatabase)) {
                    connection_.endConnectOutWithSemicolon();
                    connection_.ParseConnectionString(connection_.state().connect_out, settings);
                    const std::string strCnReg = connection_.FormConnectionString(settings);
                    if (strCnReg == kFormFailed) {
                        trace("FormConnectionString failed: the stored connection strings stay as they are");
                    } else {
                        connection_.SetConnectionString(strCnReg);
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
                                   support::messageTitle()) == MsgAnswer::Cancel) {
                            mUserCancelled = vbTrue;
                            BtnExit_Click();
                        } else {
                            cmdDatabase_Click();
                        }
                    }
                }
                connection_.put_bln_mChangeDataSourceButtonClicked(vbFalse);
                return;
            }

            platform::CommonDialog dlgDatabase;
            dlgDatabase.DialogTitle = GetI8NString("14", "Select DOWNLOAD.MDB Database");
            dlgDatabase.CancelError = true;
            dlgDatabase.FileName = "Download.mdb";
            dlgDatabase.InitDir = m_strDatabaseFolder;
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

            const std::string& fileName = dlgDatabase.FileName;
            const auto slash = fileName.rfind('\\');
            const std::string folder =
                slash != std::string::npos && slash >= 1 ? fileName.substr(0, slash) : "";
            if (!folder.empty()) {
                m_strDatabaseFolder = folder + "\\";
                platform::required(window_).lblDatabasePath->setText(
                    QString::fromStdString(m_strDatabaseFolder + "Download.mdb"));
            }
            platform::required(mobjLoginRequest).put_DatabaseFolder(m_strDatabaseFolder);
            SetMDBPath(m_strDatabaseFolder);
            connection_.SetConnectionString("");

            // The user and password the data sources over database files are created with: settings now,
            // with the values that used to be built in as defaults.
            auto& ini = platform::required(m_objIni);
            const std::string user = setting(ini, outside::settings::AccessUserName);
            const std::string password = setting(ini, outside::settings::AccessPassword);
            for (const AccessDataSource& source : kAccessDataSources) {
                if (!connection_.CreateAccessDSN(source.name, m_strDatabaseFolder + source.file, user,
                                                 password)) {
                    MsgBox(GetI8NString(source.textKey, source.text), MsgButtons::OK, MsgIcon::Exclamation,
                           support::messageTitle());
                    next = Next::MsdeCheck;
                    return;
                }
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
                gContinueLogin = false;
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
        auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
        const platform::VBBool msde = subscriber->IsMSDEServer(settings.strServerName, settings.strUserName,
                                                               settings.strPassWord, settings.strTrustedConn);
        subscriber.reset();
        if (msde) {
            support::ShowMsdeRefusal(settings.strServerName);
            Unload();
        }
    });
    guarded(kHandlerSource, [&] { trace.twice("Function EXIT"); });
}

} // namespace varnel
