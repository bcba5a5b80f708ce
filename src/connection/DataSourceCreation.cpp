// Creating the ODBC data sources of the product as system data sources.

#include "connection/ConnectionModule.h"

#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/OdbcInstaller.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

#include <filesystem>

namespace varnel::connection {

using platform::vbFalse;
using support::guarded;
using support::Tracer;

namespace {

using outside::registry::kAccessDriver;
using outside::registry::kSqlServerDriver;

// Builds one attribute as keyword=value, and the value goes in unchanged; for example pair("DSN",
// "Sales") gives "DSN=Sales".
std::string pair(const std::string& keyword, const std::string& value) {
    return keyword + "=" + value;
}

} // namespace

platform::VBBool ConnectionModule::CreateDSN(const std::string& strDriver, const std::string& strAttributes) {
    const Tracer trace(support::kFormSource + "CreateDSN");
    // The result starts as vbFalse and is set only once the installer call returns.
    platform::VBBool result = vbFalse;
    guarded("CreateDSN", [&] {
        trace("within CreateDSN");
        result = platform::toVB(
            platform::SQLConfigDataSource(platform::DataSourceRequest::AddSystem, strDriver, strAttributes));
    });
    return result;
}

platform::VBBool ConnectionModule::CreateAccessDSN(const std::string& name, const std::string& file,
                                                   const std::string& user, const std::string& password) {
    platform::VBBool result = vbFalse;
    guarded("CreateAccessDSN", [&] {
        std::error_code ec;
        // If the database file is missing, or checking for it fails, the call returns vbFalse and
        // creates nothing.
        if (!std::filesystem::is_regular_file(platform::toHostPath(file), ec))
            return;
        const outside::Setting& setting = outside::settings::InstalledPath;
        std::string installed = ini().ini_get(setting.section, setting.key, setting.defaultValue);
        // Without an install path the SystemDB attribute cannot be formed, so an invalid-call
        // error is raised.
        if (installed.empty())
            throw platform::Error(platform::errnum::InvalidProcedureCall,
                                  "Invalid procedure call or argument");
        // Adds a trailing backslash, so "C:\App" becomes "C:\App\Database\System.mda" below.
        if (installed.back() != '\\')
            installed += '\\';
        // The pairs are separated by '\0' characters inside the one attribute string passed to
        // CreateDSN.
        const std::string list = pair("DSN", name) + '\0' + pair("DBQ", file) + '\0' + pair("UID", user) +
                                 '\0' + pair("PWD", password) + '\0' +
                                 pair("SystemDB", installed + "Database\\System.mda");
        result = CreateDSN(kAccessDriver, list);
    });
    return result;
}

platform::Variant ConnectionModule::CreateSQLServerDSN(const std::string& name, const std::string& server,
                                                       const std::string& database) {
    const Tracer trace(support::kFormSource + "CreateSQLServerDSN");
    platform::Variant result = false;
    guarded("CreateSQLServerDSN", [&] {
        // Each of the three pairs, including the last, is followed by '\0'.
        const std::string list =
            pair("DSN", name) + '\0' + pair("Server", server) + '\0' + pair("Database", database) + '\0';
        trace("sAttributes =  " + list);
        // Gives true only when CreateDSN returned something other than vbFalse; the Variant stays
        // false otherwise.
        result = CreateDSN(kSqlServerDriver, list) != vbFalse;
    });
    return result;
}

} // namespace varnel::connection
