// Start-up: what the dialog does before the operator sees it, and each time it becomes active.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "dialog/QtFormControls.h"
#include "platform/interaction/MessageBox.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/ui/QtTranslations.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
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

#include <optional>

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
            // Qt's own texts (message boxes, the file dialog) in the same language.
            platform::ui::useQtTranslations(support::languageId());

            if (!steps_.openStores(trace)) {
                platform::MsgBox(support::GetI8NString("24", "Unable to instantiate System utility!"),
                                 platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                 support::messageTitle());
                return;
            }
            steps_.prepareCacheFolder(trace);

            GetCopyRight();
            window.chkProvider->setVisible(false);
            window.cmbDatabase->setVisible(false);

            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                window.move(area.x() + (area.width() - window.width()) / 2,
                            area.y() + (area.height() - window.height()) / 2);
            }

            const RequestFacts request = steps_.requestFacts();
            if (request.attemptCount > 0) {
                window.showRetryHint(QString::fromStdString(
                    support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
            } else {
                window.lblMessage2->setVisible(false);
                if (steps_.dataSourceKind() == 1)
                    window.lbDSNname->setVisible(true);
            }

            steps_.EnableHybrid();
            window.cmbDatabase->setVisible(false);
            trace.lazily([&] { return "DownloadDatabasePath = " + steps_.downloadDatabasePath(); });

            const std::int32_t provider = request.provider;
            if (provider < 0 || provider > 2)
                throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
            if (provider == 2)
                window.chkProvider->setTristate(true);
            window.chkProvider->setCheckState(provider == 2   ? Qt::PartiallyChecked
                                              : provider == 1 ? Qt::Checked
                                                              : Qt::Unchecked);
            trace("chkProvider.Value = " + std::to_string(provider));

            if (!request.operatorName.empty())
                window.TxtUserName->setText(QString::fromStdString(upper(request.operatorName)));

            const std::int16_t gODBC = steps_.dataSourceKind();
            if (gODBC == 1) {
                window.showDataSourceKind(true);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("25", "Select &DSN")));
            } else if (gODBC == 0) {
                window.showDataSourceKind(false);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("26", "Select &Database")));
            }

            if (m_bChangeDatabase) {
                // The operator chooses the data source at once; nothing is connected before the choice.
                steps_.SetODBC();
                cmdDatabase_Click();
                return;
            }
            if (gODBC == 1) {
                steps_.InitConnectionString();
                std::int32_t lConnectStatus = 0;
                trace("lConnectStatus = " + std::to_string(lConnectStatus));
                platform::VBBool bNewDatabase = vbFalse;
                SetOdbcCon(lConnectStatus, bNewDatabase);
                if (steps_.connectFailed())
                    Unload();
                const std::optional<std::string> msdeServer = steps_.msdeServerAtStartUp();
                // A dialog that is already going shows nothing more.
                if (msdeServer && isLoaded()) {
                    support::ShowMsdeRefusal(*msdeServer);
                    Unload();
                }
                return;
            }
            window.lblDatabasePath->setText(
                QString::fromStdString(steps_.databaseFileFolder() + "Download.mdb"));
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
            if (steps_.dataSourceKind() == 1 && window.cmbDatabase->currentText().isEmpty())
                cmdDatabase_Click();
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
}

} // namespace varnel
