// Start-up: what the dialog does before the operator sees it, and each time it becomes active.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "dialog/QtFormControls.h"
#include "outside/DBSubscriber.h"
#include "outside/ProductSettings.h"
#include "platform/ComponentRegistry.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ProfileStrings.h"
#include "platform/Text.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/HelpViewer.h"
#include "support/Internationalization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::criticalBox;
using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

std::string upper(const std::string& value) {
    return platform::unicodeUpper(value);
}

std::string text(const QLabel* label) {
    return label->text().toStdString();
}

// The cache folder, made when it is missing: one level only, and for the owner alone since the cache
// file holds a password. A folder or file of that name counts as there.
void makeCacheFolder(const std::string& folder) {
    const std::filesystem::path path = platform::toHostPath(folder);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return;
    if (::mkdir(path.c_str(), 0700) != 0)
        throw platform::Error(errno == ENOENT ? platform::errnum::PathNotFound
                                              : platform::errnum::PathFileAccess,
                              (errno == ENOENT ? "Path not found: " : "Path/File access error: ") + folder +
                                  " (" + std::strerror(errno) + ")");
}

} // namespace

std::string getCopyRightFromDownload32INI(std::string& defaultText) {
    const Tracer trace("getCopyRightFromDownload32INI");
    std::string result = defaultText;
    guarded("getCopyRightFromDownload32INI", [&] {
        std::string buffer(255, '\0');
        const std::uint32_t length = platform::GetPrivateProfileStringA("AboutBox", "CopyRight", defaultText,
                                                                        buffer, 255, "download32.ini");
        trace("buffer = " + buffer.substr(0, buffer.find('\0')));
        result = length > 0 ? buffer.substr(0, length) : defaultText;
        trace("getCopyRightFromDownload32INI = " + result);
    });
    return result;
}

void FrmPassword::GetCopyRight() {
    guarded("GetCopyRight", [&] {
        QLabel* notice = platform::required(window_).lblCopyright;
        const std::string found = support::GetI8NIniString("AboutBox", "CopyRight", text(notice));
        if (!found.empty())
            notice->setText(QString::fromStdString(found));
    });
}

void FrmPassword::Form_Load() {
    const Tracer trace(kFormSource + "Form_Load");
    guarded(
        "Form_Load",
        [&] {
            trace.entry("Function Entry");
            // A new showing starts without a pending OK.
            mblnOKClick = vbFalse;
            FrmPasswordWindow& window = platform::required(window_);

            std::string notice = text(window.lblCopyright);
            const std::string fromIni = getCopyRightFromDownload32INI(notice);
            if (!platform::trimBlanks(fromIni, " ").empty())
                window.lblCopyright->setText(QString::fromStdString(fromIni));

            blnFormBeingLoaded = vbTrue;
            support::HelpViewer_Initialize();
            support::SetI8NModule("Shell32", "Login");
            QtForm form(&window);
            support::LoadInitStrings(form, false);
            support::GenerateHelpIds(form, 0);
            support::SubClassingControlsKeyDown(form);
            support::InitLanguageStrings();

            trace("b4 Set m_objReg = New Ambrel.CRegistry");
            m_objReg = platform::createObject<outside::IRegistry>(outside::CLSID_CRegistry);
            if (m_objReg)
                m_objIni = platform::createObject<outside::IIniFile>(outside::CLSID_clsIniFile);
            if (!m_objReg || !m_objIni) {
                platform::MsgBox(support::GetI8NString("24", "Unable to instantiate System utility!"),
                                 platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                 support::messageTitle());
                return;
            }
            connection_.useObjects(m_objReg, m_objIni);

            const outside::Setting& cachePath = outside::settings::CachePath;
            connection_.put_gCachePath(
                m_objIni->ini_get(cachePath.section, cachePath.key, cachePath.defaultValue));
            trace("gCachePath = " + connection_.state().gCachePath);
            makeCacheFolder(connection_.state().gCachePath);

            GetCopyRight();
            window.chkProvider->setVisible(false);
            window.cmbDatabase->setVisible(false);

            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                window.move(area.x() + (area.width() - window.width()) / 2,
                            area.y() + (area.height() - window.height()) / 2);
            }

            outside::ILoginRequest& request = platform::required(mobjLoginRequest);
            if (request.get_AttemptCount() > 0) {
                window.showRetryHint(QString::fromStdString(
                    support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
            } else {
                window.lblMessage2->setVisible(false);
                if (connection_.state().gODBC == 1)
                    window.lbDSNname->setVisible(true);
            }

            EnableHybrid();
            window.cmbDatabase->setVisible(false);
            trace("DownloadDatabasePath = " + request.get_DownloadDatabasePath());

            const std::int32_t provider = request.get_DBProvider();
            if (provider < 0 || provider > 2)
                throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
            if (provider == 2)
                window.chkProvider->setTristate(true);
            window.chkProvider->setCheckState(provider == 2   ? Qt::PartiallyChecked
                                              : provider == 1 ? Qt::Checked
                                                              : Qt::Unchecked);
            trace("chkProvider.Value = " + std::to_string(provider));

            const std::string operatorName = request.get_OperatorName();
            if (!operatorName.empty())
                window.TxtUserName->setText(QString::fromStdString(upper(operatorName)));

            const std::int16_t gODBC = connection_.state().gODBC;
            if (gODBC == 1) {
                window.cmbDatabase->setVisible(true);
                window.lblDatabasePath->setVisible(false);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("25", "Select &DSN")));
            } else if (gODBC == 0) {
                window.cmbDatabase->setVisible(false);
                window.lblDatabasePath->setVisible(true);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("26", "Select &Database")));
            }

            if (m_bChangeDatabase) {
                // The operator chooses the data source at once; nothing is connected before the choice.
                SetODBC();
                cmdDatabase_Click();
                return;
            }
            if (gODBC == 1) {
                connection_.InitConnectionString();
                std::int32_t lConnectStatus = 0;
                trace("lConnectStatus = " + std::to_string(lConnectStatus));
                platform::VBBool bNewDatabase = vbFalse;
                SetOdbcCon(lConnectStatus, bNewDatabase);
                if (connection_.state().gODBC_ConnectFailed)
                    Unload();
                connection_.endConnectOutWithSemicolon();
                connection::odbcSettings settings;
                connection_.ParseConnectionString(connection_.state().connect_out, settings);
                connection_.FormConnectionString(settings);
                auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
                const platform::VBBool msde =
                    subscriber->IsMSDEServer(settings.strServerName, settings.strUserName,
                                             settings.strPassWord, settings.strTrustedConn);
                subscriber.reset();
                // A dialog that is already going shows nothing more.
                if (msde && isLoaded()) {
                    support::ShowMsdeRefusal(settings.strServerName);
                    Unload();
                }
                return;
            }
            const outside::Setting& mdbPath = outside::settings::MdbPath;
            std::string mdbpath = m_objIni->ini_get(mdbPath.section, mdbPath.key, mdbPath.defaultValue);
            if (mdbpath.empty() || mdbpath.back() != '\\')
                mdbpath += '\\';
            window.lblDatabasePath->setText(QString::fromStdString(mdbpath + "Download.mdb"));
        },
        [](const platform::Error& err) { criticalBox(err, "Form_Load FrmPassword"); });
    blnFormBeingLoaded = vbFalse;
}

void FrmPassword::Form_Activate() {
    const Tracer trace(kFormSource + "Form_Activate");
    guarded(
        "form_activate",
        [&] {
            trace.entry();
            retrycount = 1;
            FrmPasswordWindow& window = platform::required(window_);
            if (mLoginOption == "0") {
                window.TxtUserName->clear();
                window.TxtUserPassword->clear();
            } else if (mLoginOption == "1") {
                window.TxtUserName->setText(QString::fromStdString(upper(mUserName)));
                window.TxtUserPassword->clear();
            } else if (mLoginOption == "2") {
                window.TxtUserName->setText(QString::fromStdString(upper(mUserName)));
                window.TxtUserPassword->setText(QString::fromStdString(mPassword));
            }
            window.TxtUserName->setFocus();
            // SQL Server without a database to offer: the operator chooses the data source.
            if (connection_.state().gODBC == 1 && window.cmbDatabase->currentText().isEmpty())
                cmdDatabase_Click();
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
}

} // namespace varnel
