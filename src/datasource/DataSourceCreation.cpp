// Creating the ODBC data sources of the product as system data sources.

#include "datasource/DataSourceHelpers.h"
#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "platform/Paths.h"
#include "support/ErrorHandler.h"

#include <odbcinst.h>

#include <filesystem>

namespace varnel {

using platform::vbFalse;
using support::guarded;
using support::Tracer;

namespace {

constexpr const char* kAccessDriver = "Microsoft Access Driver (*.mdb)";
constexpr const char* kSqlServerDriver = "SQL Server";

std::string pair(const std::string& keyword, const std::string& value) {
    return keyword + "=" + value;
}

} // namespace

// Adds a system data source through the ODBC installer with no parent window, so no installer
// dialog shows; vbTrue when SQLConfigDataSource reports success.
platform::VBBool FrmPassword::CreateDSN(const std::string& strDriver, const std::string& strAttributes) {
    const Tracer trace(dialog::kSource + "CreateDSN");
    platform::VBBool result = vbFalse;
    guarded("CreateDSN", [&] {
        trace("within CreateDSN");
        // The installer reads pairs up to an empty one: the list ends in two NULs at least.
        const std::string attributes = strAttributes + std::string(2, '\0');
        result = platform::toVB(
            SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, strDriver.c_str(), attributes.c_str()) != 0);
    });
    return result;
}

// Returns vbFalse without trying when file is not a regular file on the host. SystemDB points into
// the installation folder named in the ini file: "c:\varnel" becomes
// "c:\varnel\Database\System.mda".
platform::VBBool FrmPassword::CreateAccessDSN(const std::string& name, const std::string& file,
                                              const std::string& user, const std::string& password) {
    platform::VBBool result = vbFalse;
    guarded("CreateAccessDSN", [&] {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(platform::toHostPath(file), ec))
            return;
        std::string installed =
            datasource::object(m_objIni).ini_get("InstallationInfo", "InstalledPath", "c:\\varnel");
        // An empty installed path raises an error rather than building a pair with no folder, and
        // the result stays vbFalse.
        if (installed.empty())
            throw platform::Error(platform::errnum::InvalidProcedureCall,
                                  "Invalid procedure call or argument");
        if (installed.back() != '\\')
            installed += '\\';
        // Pairs are separated by NUL; the last one has none, because CreateDSN adds the
        // terminator.
        const std::string list = pair("DSN", name) + '\0' + pair("DBQ", file) + '\0' + pair("UID", user) +
                                 '\0' + pair("PWD", password) + '\0' +
                                 pair("SystemDB", installed + "Database\\System.mda");
        result = CreateDSN(kAccessDriver, list);
    });
    return result;
}

// Creates a SQL Server data source for the server and database; the Variant is true when CreateDSN
// succeeds.
platform::Variant FrmPassword::CreateSQLServerDSN(const std::string& name, const std::string& server,
                                                  const std::string& database) {
    const Tracer trace(dialog::kSource + "CreateSQLServerDSN");
    platform::Variant result = false;
    guarded("CreateSQLServerDSN", [&] {
        const std::string list =
            pair("DSN", name) + '\0' + pair("Server", server) + '\0' + pair("Database", database) + '\0';
        trace("sAttributes =  " + list);
        result = CreateDSN(kSqlServerDriver, list) != vbFalse;
    });
    return result;
}

} // namespace varnel
