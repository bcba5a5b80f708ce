// The dialog's settings: the provider kind, the hybrid option, the database folder.

#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "global/Globals.h"
#include "global/RegistryKeys.h"
#include "outside/Utility.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStrings.h"
#include "support/ErrorHandler.h"

namespace varnel {

using dialog::kSource;
using support::guarded;
using support::Tracer;

namespace {

using namespace global::registry;
constexpr const char* kDownloadIni = "download.ini";

} // namespace

void FrmPassword::EnableHybrid() {
    const Tracer trace(kSource + "EnableHybrid");
    guarded("EnableHybrid", [&] {
        trace.entry();
        GetHybridOption();
        trace.exit();
    });
}

platform::Variant FrmPassword::GetHybridOption() {
    const Tracer trace(kSource + "GetHybridOption");
    guarded("GetHybridOption", [&] {
        trace.entry();
        if (!m_objReg)
            return;
        m_objReg->put_Key(REGPATH_SHELL);
        trace("m_objReg.Key =  " + m_objReg->get_Key());
        const std::string provider = m_objReg->GetValue("DBProvider");
        trace("DBProvider = " + provider);
        if (const auto value = platform::numericValue(provider))
            gODBC = platform::toInt32(*value) > 0 ? 1 : 0;
        trace("gODBC = " + std::to_string(gODBC));
        trace.exit();
    });
    return {};
}

void FrmPassword::UpdateRegistry(std::int16_t nHybridOption) {
    const Tracer trace(kSource + "UpdateRegistry");
    guarded(
        "UpdateRegistry",
        [&] {
            trace.entry();
            const auto registry = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
            registry->put_Key(REGPATH_HYBRID);
            registry->SetValue(REGKEY_HYBRID, std::to_string(nHybridOption));
            trace.exit();
        },
        [](const platform::Error& err) {
            platform::MsgBox(err.description(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                             global::gMessageTitle);
        });
}

platform::VBBool FrmPassword::SetODBC() {
    const Tracer trace(kSource + "SetODBC");
    platform::VBBool result = platform::vbFalse;
    guarded("SetODBC", [&] {
        trace.entry();
        result = platform::toVB(
            platform::WritePrivateProfileStringA("database", "ODBC", std::to_string(gODBC), kDownloadIni));
        trace.exit();
    });
    return result;
}

platform::VBBool FrmPassword::SetMDBPath(const std::string& path) {
    const Tracer trace(kSource + "SetMDBPath");
    platform::VBBool result = platform::vbFalse;
    guarded("SetMDBPath", [&] {
        trace.entry();
        if (!m_objIni)
            throw platform::objectVariableNotSet();
        m_objIni->ini_put("database", "mdbpath", m_strDatabaseFolder);
        platform::WritePrivateProfileStringA("database", "mdbpath", path, kDownloadIni);
        result = platform::vbTrue;
        trace.exit();
    });
    return result;
}

} // namespace varnel
