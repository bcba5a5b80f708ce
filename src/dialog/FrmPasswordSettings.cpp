// The dialog's settings: the provider kind, the hybrid option, the database folder.

#include "dialog/FrmPassword.h"

#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "outside/Utility.h"
#include "platform/ComponentRegistry.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStrings.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

namespace varnel {

using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

using namespace outside::registry;
// The profile file that SetODBC and SetMDBPath both write their database section into.
constexpr const char* kDownloadIni = "download.ini";

} // namespace

// Only reads the stored provider into the connection state; no control is shown or enabled here.
void FrmPassword::EnableHybrid() {
    const Tracer trace(kFormSource + "EnableHybrid");
    guarded("EnableHybrid", [&] {
        trace.entry();
        GetHybridOption();
        trace.exit();
    });
}

// Reads DBProvider under the shell key and folds it to gODBC: a number above 0 gives 1, and 0 or
// below gives 0. For example, "2" becomes 1 and "-1" becomes 0. A non-numeric value, or no
// registry object, leaves gODBC as it was. The returned Variant is always empty.
platform::Variant FrmPassword::GetHybridOption() {
    const Tracer trace(kFormSource + "GetHybridOption");
    guarded("GetHybridOption", [&] {
        trace.entry();
        if (!m_objReg)
            return;
        m_objReg->put_Key(REGPATH_SHELL);
        trace("m_objReg.Key =  " + m_objReg->get_Key());
        const std::string provider = m_objReg->GetValue(REGKEY_DBPROVIDER);
        trace("DBProvider = " + provider);
        if (const auto value = platform::numericValue(provider))
            connection_.put_gODBC(platform::toInt32(*value) > 0 ? 1 : 0);
        trace("gODBC = " + std::to_string(connection_.state().gODBC));
        trace.exit();
    });
    return {};
}

// Makes a fresh registry object on each call instead of using m_objReg, and stores the option as
// decimal text under the hybrid key. A failure shows its description in an exclamation box, not
// the critical box the other handlers use.
void FrmPassword::UpdateRegistry(std::int16_t nHybridOption) {
    const Tracer trace(kFormSource + "UpdateRegistry");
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
                             support::messageTitle());
        });
}

// Writes the current gODBC as the ODBC entry of the database section. The result is the profile
// call's answer, or vbFalse when an error is raised.
platform::VBBool FrmPassword::SetODBC() {
    const Tracer trace(kFormSource + "SetODBC");
    platform::VBBool result = platform::vbFalse;
    guarded("SetODBC", [&] {
        trace.entry();
        result = platform::toVB(platform::WritePrivateProfileStringA(
            "database", "ODBC", std::to_string(connection_.state().gODBC), kDownloadIni));
        trace.exit();
    });
    return result;
}

// Writes to two places: the ini object gets m_strDatabaseFolder under the MdbPath setting, and
// download.ini gets path as mdbpath. Without an ini object it raises object-variable-not-set,
// which guarded takes, so the result stays vbFalse.
platform::VBBool FrmPassword::SetMDBPath(const std::string& path) {
    const Tracer trace(kFormSource + "SetMDBPath");
    platform::VBBool result = platform::vbFalse;
    guarded("SetMDBPath", [&] {
        trace.entry();
        if (!m_objIni)
            throw platform::objectVariableNotSet();
        const outside::Setting& setting = outside::settings::MdbPath;
        m_objIni->ini_put(setting.section, setting.key, m_strDatabaseFolder);
        platform::WritePrivateProfileStringA("database", "mdbpath", path, kDownloadIni);
        result = platform::vbTrue;
        trace.exit();
    });
    return result;
}

} // namespace varnel
