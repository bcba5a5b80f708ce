// Closing the dialog: Exit, the close box, and every unload.

#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "global/Globals.h"
#include "platform/NamedEvent.h"
#include "support/ErrorHandler.h"

namespace varnel {

using dialog::criticalBox;
using dialog::kSource;
using dialog::traceTwice;
using platform::vbTrue;
using support::guarded;
using support::Tracer;

void FrmPassword::BtnExit_Click() {
    const Tracer trace(kSource + "BtnExit_Click");
    traceTwice(trace, "Function Entry");
    guarded(
        "BtnExit_Click",
        [&] {
            mUserCancelled = vbTrue;
            if (m_lUnloadEvt < 0)
                Unload();
            else
                platform::SetEvent(m_lUnloadEvt);
        },
        [&](const platform::Error& err) { criticalBox(err, global::gMessageTitle); });
    traceTwice(trace, "Function EXIT");
}

void FrmPassword::Form_QueryUnload(std::int16_t& /*cancel*/, std::int16_t unloadMode) {
    const Tracer trace(kSource + "Form_QueryUnload");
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
        [&](const platform::Error& err) { criticalBox(err, global::gMessageTitle); });
}

void FrmPassword::Form_Unload(std::int16_t& /*cancel*/) {
    const Tracer trace(kSource + "Form_Unload");
    guarded(
        "Form_Unload",
        [&] {
            trace.entry();
            if (!mblnOKClick) {
                mUserCancelled = vbTrue;
                if (m_lUnloadEvt >= 0)
                    platform::SetEvent(m_lUnloadEvt);
            }
            mobjLoginRequest.reset();
        },
        [&](const platform::Error& err) { criticalBox(err, "Form_Unload"); });
}

} // namespace varnel
