// Closing the dialog: Exit, the close box, and every unload.

#include "dialog/FrmPassword.h"

#include "platform/system/NamedEvent.h"
#include "support/ErrorHandler.h"
#include "support/HelpViewer.h"
#include "support/Internationalization.h"

namespace varnel {

using platform::vbTrue;
using support::guarded;
using support::kFormSource;
using support::Tracer;

// Exit marks the sign-on as cancelled, then ends the dialog one of two ways. With no unload event
// (a negative handle), the dialog unloads itself. Otherwise the event is signalled and the dialog
// is left to whoever waits on it. giveUp and an Exit held back during OK both come through here.
void FrmPassword::BtnExit_Click() {
    const Tracer trace(kFormSource + "BtnExit_Click");
    trace.twice("Function Entry");
    guarded(
        "BtnExit_Click",
        [&] {
            mUserCancelled = vbTrue;
            if (m_lUnloadEvt < 0)
                Unload();
            else
                platform::SetEvent(m_lUnloadEvt);
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
    trace.twice("Function EXIT");
}

// Acts only on a close from the control menu or close box (vbFormControlMenu); any other unload
// mode returns with nothing changed. cancel is never written, so the unload is never refused here.
// The window's closeEvent calls this just before Form_Unload.
void FrmPassword::Form_QueryUnload(std::int16_t& /*cancel*/, std::int16_t unloadMode) {
    const Tracer trace(kFormSource + "Form_QueryUnload");
    guarded(
        "QueryUnload",
        [&] {
            trace.entry();
            if (unloadMode != vbFormControlMenu)
                return;
            mUserCancelled = vbTrue;
            if (m_lUnloadEvt >= 0)
                platform::SetEvent(m_lUnloadEvt);
        },
        [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
}

// Runs on each unload. It shuts the help viewer and tells the flow whether OK ended the dialog.
// Without such an OK it records a cancellation and signals the unload event when one exists.
// Form_Load clears mblnOKClick, and BtnOK_Click clears it again unless its outcome ends the
// dialog, so it is still set here only after such an OK.
void FrmPassword::Form_Unload(std::int16_t& /*cancel*/) {
    const Tracer trace(kFormSource + "Form_Unload");
    guarded(
        "Form_Unload",
        [&] {
            trace.entry();
            support::HelpViewer_ShutDown();
            flow_.unloaded(mblnOKClick != platform::vbFalse, trace);
            if (!mblnOKClick) {
                mUserCancelled = vbTrue;
                if (m_lUnloadEvt >= 0)
                    platform::SetEvent(m_lUnloadEvt);
            }
        },
        [](const platform::Error& err) { criticalBox(err, "Form_Unload"); });
}

} // namespace varnel
