// Start-up: what the dialog does before the operator sees it, and each time it becomes active.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "dialog/QtFormControls.h"
#include "platform/ui/QtTranslations.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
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
using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

// Operator names are shown in capitals by the platform's Unicode rule.
std::string upper(const std::string& value) {
    return platform::unicodeUpper(value);
}

std::string text(const QLabel* label) {
    return label->text().toStdString();
}

} // namespace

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

            const std::string fromIni = flow_.copyrightNotice(text(window.lblCopyright));
            // A notice that is blank after trimming spaces keeps the label's own text.
            if (!platform::trimBlanks(fromIni, " ").empty())
                window.lblCopyright->setText(QString::fromStdString(fromIni));

            // Set before any step that can select in the list; cmbDatabase_Click reads it.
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

            const std::optional<StartUpFacts> facts = flow_.startUp(trace);
            // With no facts, the missing-utility notice is shown and every later step is skipped,
            // the connection included.
            if (!facts) {
                show(support::Notice::of(support::NoticeKind::SystemUtilityMissing));
                return;
            }

            GetCopyRight();
            window.chkProvider->setVisible(false);
            window.cmbDatabase->setVisible(false);

            // Centres the window on the primary screen. For example, a 1920×1080 screen at the
            // origin and a 424×174 window give (748, 453). Without a primary screen the window
            // stays where it is.
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                window.move(area.x() + (area.width() - window.width()) / 2,
                            area.y() + (area.height() - window.height()) / 2);
            }

            // An attempt count above 0 means an earlier sign-on was refused, so the retry hint
            // shows. On a first attempt the hint is hidden, and the DSN label shows only when the
            // previous kind was 1.
            if (facts->attemptCount > 0) {
                window.showRetryHint(QString::fromStdString(
                    support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
            } else {
                window.lblMessage2->setVisible(false);
                if (facts->previousKind == 1)
                    window.lbDSNname->setVisible(true);
            }
            window.cmbDatabase->setVisible(false);

            // Codes 0, 1, 2 map to unchecked, checked, partially checked, matching
            // chkProvider_Click. Any other value raises invalid-property-value, which guarded
            // reports in a critical box, and the rest is skipped. Setting the state fires
            // chkProvider_Click, so the flow hears the provider again.
            const std::int32_t provider = facts->provider;
            if (provider < 0 || provider > 2)
                throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
            if (provider == 2)
                window.chkProvider->setTristate(true);
            window.chkProvider->setCheckState(provider == 2   ? Qt::PartiallyChecked
                                              : provider == 1 ? Qt::Checked
                                                              : Qt::Unchecked);
            trace("chkProvider.Value = " + std::to_string(provider));

            if (!facts->operatorName.empty())
                window.TxtUserName->setText(QString::fromStdString(upper(facts->operatorName)));

            // Kind 1 shows the server's database list with a Select DSN button, kind 0 the
            // database path with Select Database. Any other kind leaves both as they were.
            if (facts->kind == 1) {
                window.showDataSourceKind(true);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("25", "Select &DSN")));
            } else if (facts->kind == 0) {
                window.showDataSourceKind(false);
                window.cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("26", "Select &Database")));
            }
            // Comes last, after the controls are in place; any selection made during it still runs
            // with blnFormBeingLoaded set.
            flow_.connectAtStartUp(*this, m_bChangeDatabase != vbFalse, trace);
        },
        [](const platform::Error& err) { criticalBox(err, "Form_Load FrmPassword"); });
    // Cleared outside guarded, so an early return or an error cannot leave it set.
    blnFormBeingLoaded = vbFalse;
}

// The window calls this on its first show only. The flow is told whether the list has no current
// text and answers whether a data source must be chosen. mLoginOption "0" clears both boxes, "1"
// fills the name only, and "2" fills name and password; any other value leaves them. The name box
// gets the focus once the window is active, and the data source choice runs last.
void FrmPassword::Form_Activate() {
    const Tracer trace(kFormSource + "Form_Activate");
    guarded(
        "form_activate",
        [&] {
            trace.entry();
            FrmPasswordWindow& window = platform::required(window_);
            const bool chooseDataSource = flow_.activated(window.cmbDatabase->currentText().isEmpty());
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
            window.focusWhenActive(window.TxtUserName);
            if (chooseDataSource)
                cmdDatabase_Click();
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
}

} // namespace varnel
