#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "dialog/QtFormControls.h"
#include "outside/ProductSettings.h"
#include "platform/ComponentRegistry.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/NamedEvent.h"
#include "platform/ui/QtUserInterface.h"
#include "support/ErrorHandler.h"
#include "support/HelpViewer.h"
#include "support/Internationalization.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::criticalBox;
using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

std::string upper(const std::string& value) {
    return QString::fromStdString(value).toUpper().toStdString();
}

} // namespace

std::unique_ptr<SignOnDialog> makeLoginDialog() {
    return std::make_unique<FrmPassword>();
}

FrmPassword::FrmPassword() = default;

FrmPassword::FrmPassword(Scene scene)
    : connection_(std::move(scene.connection)), m_strDatabaseFolder(std::move(scene.m_strDatabaseFolder)),
      m_strChangeDBName(std::move(scene.m_strChangeDBName)), m_bChangeConString(scene.m_bChangeConString),
      blnFormBeingLoaded(scene.blnFormBeingLoaded) {
    if (scene.loaded) {
        m_objReg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
        m_objIni = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
        connection_.useObjects(m_objReg, m_objIni);
        makeWindow();
    }
}

// The window goes first: it may still hand an event to the dialog while it closes.
FrmPassword::~FrmPassword() {
    window_.reset();
}

void FrmPassword::WindowDeleter::operator()(FrmPasswordWindow* window) const {
    // A window let go of without an unload (its dialog object goes) hands nothing to the dialog any more.
    window->markUnloaded();
    window->hide();
    // The window may be deleted from inside one of its own handlers: let the event loop do it.
    if (QCoreApplication::instance())
        window->deleteLater();
    else
        delete window;
}

void FrmPassword::Component(std::shared_ptr<outside::ILoginRequest> newRequest) {
    mobjLoginRequest = std::move(newRequest);
}

void FrmPassword::makeWindow() {
    if (!platform::ui::onApplicationThread()) {
        // Nobody can sign on through a dialog that cannot be shown: that ends the sign-on as cancelled
        // rather than as refused attempts with empty names. Widgets live on the application's thread.
        mUserCancelled = vbTrue;
        throw platform::Error(platform::errnum::CannotCreateObject,
                              "The login dialog needs a running Qt application and its thread");
    }
    window_.reset(new FrmPasswordWindow(*this));
}

void FrmPassword::load() {
    if (window_)
        return;
    makeWindow();
    Form_Load();
}

void FrmPassword::ShowModeless() {
    load();
    if (window_) {
        window_->setModal(false);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

void FrmPassword::ShowModal() {
    load();
    QPointer<FrmPasswordWindow> window = window_.get();
    if (window)
        window->exec();
}

void FrmPassword::Unload() {
    if (!window_)
        return;
    if (!window_->unloaded()) {
        window_->markUnloaded();
        std::int16_t cancel = 0;
        Form_QueryUnload(cancel, vbFormCode);
        Form_Unload(cancel);
    }
    window_->finish();
    window_.reset();
}

void FrmPassword::Form_Load() {
    const Tracer trace(kFormSource + "Form_Load");
    guarded(
        "Form_Load",
        [&] {
            trace.entry("Function Entry");
            // A new showing starts without a pending OK: a refused sign-on left it set.
            mblnOKClick = vbFalse;
            blnFormBeingLoaded = vbTrue;
            support::HelpViewer_Initialize();
            support::SetI8NModule("Shell32", "Login");
            QtForm form(window_.get());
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

            window_->chkProvider->setVisible(false);
            window_->cmbDatabase->setVisible(false);

            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                window_->move(area.x() + (area.width() - window_->width()) / 2,
                              area.y() + (area.height() - window_->height()) / 2);
            }

            if (mobjLoginRequest && mobjLoginRequest->get_AttemptCount() > 0) {
                window_->showRetryHint(QString::fromStdString(
                    support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
            } else {
                window_->lblMessage2->setVisible(false);
                if (connection_.state().gODBC == 1)
                    window_->lbDSNname->setVisible(true);
            }

            EnableHybrid();
            window_->cmbDatabase->setVisible(false);

            if (mobjLoginRequest) {
                const std::string operatorName = mobjLoginRequest->get_OperatorName();
                if (!operatorName.empty())
                    window_->TxtUserName->setText(QString::fromStdString(upper(operatorName)));
            }

            // The provider decides what the database row shows.
            const std::int16_t gODBC = connection_.state().gODBC;
            if (gODBC == 1) {
                window_->cmbDatabase->setVisible(true);
                window_->lblDatabasePath->setVisible(false);
                window_->cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("25", "Select &DSN")));
            } else {
                window_->cmbDatabase->setVisible(false);
                window_->lblDatabasePath->setVisible(true);
                window_->cmdDatabase->setText(
                    QString::fromStdString(support::GetI8NString("26", "Select &Database")));
            }
            if (!m_bChangeDatabase && gODBC != 1) {
                const outside::Setting& setting = outside::settings::MdbPath;
                std::string mdbpath = m_objIni->ini_get(setting.section, setting.key, setting.defaultValue);
                if (mdbpath.empty() || mdbpath.back() != '\\')
                    mdbpath += '\\';
                window_->lblDatabasePath->setText(QString::fromStdString(mdbpath + "Download.mdb"));
            }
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
            auto* window = window_.get();
            if (mLoginOption == "0") {
                window->TxtUserName->clear();
                window->TxtUserPassword->clear();
            } else if (mLoginOption == "1") {
                window->TxtUserName->setText(QString::fromStdString(upper(mUserName)));
                window->TxtUserPassword->clear();
            } else if (mLoginOption == "2") {
                window->TxtUserName->setText(QString::fromStdString(upper(mUserName)));
                window->TxtUserPassword->setText(QString::fromStdString(mPassword));
            }
            window->TxtUserName->setFocus();
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
}

outside::IMessageText& FrmPassword::messageText() {
    if (!m_objMessageText)
        m_objMessageText = platform::newObject<outside::IMessageText>(outside::CLSID_MessageText);
    return *m_objMessageText;
}

void FrmPassword::endDialog() {
    if (m_lUnloadEvt >= 0)
        platform::SetEvent(m_lUnloadEvt);
    else
        Unload();
}

} // namespace varnel
