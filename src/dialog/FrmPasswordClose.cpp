// Closing the dialog: Exit, the close box, and every unload.

#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "dialog/KillProcess.h"
#include "global/Globals.h"
#include "outside/Utility.h"
#include "platform/NamedEvent.h"
#include "support/ErrorHandler.h"
#include "support/HelpViewer.h"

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
            support::HelpViewer_ShutDown();
            if (!mblnOKClick) {
                {
                    const auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
                    const std::string strReleaseOption = ini->ini_get("Download32", "ReleaseDB_Option", "0");
                    trace("strReleaseOption =" + strReleaseOption);
                    if (strReleaseOption == "1")
                        global::KillProcess("Trellin.exe");
                } // the INI object is released here
                mUserCancelled = vbTrue;
                if (m_lUnloadEvt >= 0)
                    platform::SetEvent(m_lUnloadEvt);
            }
            mobjLoginRequest.reset();
            m_objReg.reset();
        },
        [&](const platform::Error& err) { criticalBox(err, "Form_Unload"); });
}

} // namespace varnel
