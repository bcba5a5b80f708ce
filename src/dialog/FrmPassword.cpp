#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "dialog/QtFormControls.h"
#include "platform/system/NamedEvent.h"
#include "platform/ui/QtUserInterface.h"
#include "platform/vb/Error.h"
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
using support::guarded;
using support::kFormSource;
using support::Tracer;

std::unique_ptr<SignOnDialog> makeLoginDialog(SignOnActions& flow) {
    return std::make_unique<FrmPassword>(flow);
}

FrmPassword::FrmPassword(SignOnActions& flow) : flow_(flow) {}

FrmPassword::FrmPassword(SignOnActions& flow, Scene scene)
    : flow_(flow), blnFormBeingLoaded(scene.blnFormBeingLoaded) {
    if (scene.loaded)
        makeWindow();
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

bool FrmPassword::show(const support::Notice& notice) {
    return boxes_.show(notice);
}

void FrmPassword::waiting(bool on) {
    if (window_)
        window_->holdInput(on);
}

platform::WindowHandle FrmPassword::promptParent() const {
    return window_.get();
}

void FrmPassword::endDialog(const Tracer& trace) {
    if (m_lUnloadEvt >= 0) {
        trace(" b4 SetEvent m_lUnloadEvt");
        platform::SetEvent(m_lUnloadEvt);
    } else {
        trace("  b4 unload me ");
        Unload();
    }
}

} // namespace varnel
