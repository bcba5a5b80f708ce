// Closing the dialog: Exit, the close box, and every unload.

#include "dialog/FrmPassword.h"

#include "dialog/KillProcess.h"
#include "outside/ProductSettings.h"
#include "outside/Utility.h"
#include "platform/ComponentRegistry.h"
#include "platform/NamedEvent.h"
#include "support/ErrorHandler.h"
#include "support/HelpViewer.h"
#include "support/Internationalization.h"

namespace varnel {

using platform::vbTrue;
using support::criticalBox;
using support::guarded;
using support::kFormSource;
using support::Tracer;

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

void FrmPassword::Form_Unload(std::int16_t& /*cancel*/) {
    const Tracer trace(kFormSource + "Form_Unload");
    guarded(
        "Form_Unload",
        [&] {
            trace.entry();
            support::HelpViewer_ShutDown();
            if (!mblnOKClick) {
                {
                    const auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
                    const outside::Setting& setting = outside::settings::ReleaseDbOption;
                    const std::string strReleaseOption =
                        ini->ini_get(setting.section, setting.key, setting.defaultValue);
                    trace("strReleaseOption =" + strReleaseOption);
                    if (strReleaseOption == "1")
                        dialog::KillProcess("Trellin.exe");
                } // the INI object is released here
                mUserCancelled = vbTrue;
                if (m_lUnloadEvt >= 0)
                    platform::SetEvent(m_lUnloadEvt);
            }
            mobjLoginRequest.reset();
            m_objReg.reset();
            connection_.useObjects(nullptr, m_objIni);
        },
        [](const platform::Error& err) { criticalBox(err, "Form_Unload"); });
}

} // namespace varnel
