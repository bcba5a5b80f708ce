// The stored connection settings of the product databases.

#include "datasource/DataSourceHelpers.h"
#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "global/ConnectionState.h"
#include "global/ConnectionStrings.h"
#include "global/RegistryKeys.h"
#include "global/VbStrings.h"
#include "platform/Error.h"
#include "support/ErrorHandler.h"

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;

namespace {

using namespace global::registry;

// Writes the three connection values under whatever key the registry object was last given through
// put_Key, so the caller must select the key first.
void storeThree(outside::IRegistry& reg, const std::string& history, const std::string& download,
                const std::string& m50007) {
    reg.SetValue(REGKEY_HISTORY, history);
    reg.SetValue(REGKEY_DOWNLOAD, download);
    reg.SetValue(REGKEY_M50007, m50007);
}

} // namespace

// Reads the stored download connection string into g_regDownloadCnStr and splits it into the user,
// password, trusted flag, database and server globals; the result becomes vbTrue only when the
// body reaches its end.
platform::VBBool FrmPassword::InitConnectionString() {
    const support::Tracer trace(dialog::kSource + "InitConnectionString");
    platform::VBBool result = vbFalse;
    support::guarded("InitConnectionString", [&] {
        trace.entry();
        auto& reg = datasource::object(m_objReg);
        reg.put_Key(REGPATH_CONN_STRING);
        global::g_regDownloadCnStr = reg.GetValue(REGKEY_DOWNLOAD);

        // Starts from the current globals, so a field the stored string does not name keeps its
        // present value.
        global::StoredConnectionValues values{global::g_regUserId, global::g_regPassword,
                                              global::g_Trusted_Conn, global::g_regDataBase,
                                              global::g_regServer};
        // Copies the values back into the globals; it runs on success and, just before the
        // rethrow, on failure.
        const auto publish = [&] {
            global::g_regUserId = values.userId;
            global::g_regPassword = values.password;
            global::g_Trusted_Conn = values.trustedConn;
            global::g_regDataBase = values.database;
            global::g_regServer = values.server;
        };
        try {
            global::splitStoredConnectionString(global::g_regDownloadCnStr, values);
        } catch (...) {
            // The values found before the failure stay set.
            publish();
            throw;
        }
        publish();
        trace("g_regServer = " + global::g_regServer);
        trace("g_regDataBase = " + global::g_regDataBase);
        result = vbTrue;
    });
    return result;
}

// Fills settings from the connection text through parseConnectOut; the Variant turns true only
// when that call returns without throwing.
platform::Variant FrmPassword::ParseConnectionString(std::string strConnectOut, odbcSettings& settings) {
    const support::Tracer trace(dialog::kSource + "ParseConnectionString");
    platform::Variant result = false;
    support::guarded("ParseConnectionString", [&] {
        trace.entry();
        global::parseConnectOut(strConnectOut, settings);
        result = true;
    });
    return result;
}

// With gODBC set, builds the string from the SQLFormat template under the shell key, filling its
// quoted placeholders from settings; otherwise it builds it from AccessFormat with the data source
// name. "False" stays the result when the body does not finish, and callers compare against it.
std::string FrmPassword::FormConnectionString(odbcSettings& settings) {
    const support::Tracer trace(dialog::kSource + "FormConnectionString");
    std::string result = "False";
    support::guarded("FormConnectionString", [&] {
        trace.entry();
        auto& reg = datasource::object(m_objReg);
        reg.put_Key(REGPATH_SHELL);
        std::string strFormat;
        if (gODBC != 0) {
            using global::vb::Replace;
            strFormat = reg.GetValue("SQLFormat");
            reg.put_Key(REGPATH_ODBC_INI + settings.strDSNName);
            const std::string strServer = reg.GetValue("Server");
            // A server stored under the data source's own ODBC key overrides the one parsed into
            // settings.
            if (!strServer.empty()) {
                settings.strServerName = strServer;
                global::g_ODBCServer = strServer;
            }
            if (settings.strDatabase.empty())
                settings.strDatabase = global::gODBC_Database;
            // With a trusted connection the user and password placeholders go with their keywords,
            // so "User ID='User ID';" becomes "User ID=;" and then nothing; without one, the
            // trusted keyword is removed the same way.
            if (global::vb::UCase(settings.strTrustedConn) == "YES") {
                strFormat = Replace(strFormat, "'yes'", settings.strTrustedConn);
                strFormat = Replace(strFormat, "'User ID'", "");
                strFormat = Replace(strFormat, "User ID=;", "");
                strFormat = Replace(strFormat, "'Password'", "");
                strFormat = Replace(strFormat, "Password=;", "");
            } else {
                strFormat = Replace(strFormat, "'User ID'", settings.strUserName);
                strFormat = Replace(strFormat, "'Password'", settings.strPassWord);
                strFormat = Replace(strFormat, "'yes'", "");
                strFormat = Replace(strFormat, "Trusted_Connection=;", "");
            }
            // The data source is the server read from the data source's key, and it is empty when
            // that key holds none.
            strFormat = Replace(strFormat, "'Data Source'", strServer);
            // Kept before the database is filled in, so m_strSQLConnectionString still holds the
            // 'Initial Catalog' placeholder as its value, which ChangeDBName later swaps for a
            // chosen name.
            m_strSQLConnectionString = strFormat;
            strFormat = Replace(strFormat, "'Initial Catalog'", settings.strDatabase);
        } else {
            strFormat = global::vb::Replace(reg.GetValue("AccessFormat"), "'DSN'", settings.strDSNName);
        }
        result = strFormat;
        global::g_ODBCPassword = settings.strPassWord;
        global::g_ODBCServer = settings.strServerName;
        global::g_ODBCTrustedConn = settings.strTrustedConn;
        global::g_ODBCUserId = settings.strUserName;
    });
    return result;
}

// Writes the strings to the primary key and then the backup key. With gODBC set, strCn goes to all
// three values and a blank strCn writes nothing; otherwise the three fixed data source names are
// written and strCn is ignored.
platform::VBBool FrmPassword::SetConnectionString(const std::string& strCn) {
    const support::Tracer trace(dialog::kSource + "SetConnectionString");
    platform::VBBool result = vbFalse;
    support::guarded("SetConnectionString", [&] {
        trace.entry();
        auto& reg = datasource::object(m_objReg);
        const bool nothingToStore = gODBC != 0 && global::vb::Trim(strCn).empty();
        for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
            reg.put_Key(key);
            if (nothingToStore)
                continue;
            if (gODBC != 0)
                storeThree(reg, strCn, strCn, strCn);
            else
                storeThree(reg, "DSN=History;", "DSN=Download;", "DSN=M50007;");
        }
        result = vbTrue;
    });
    return result;
}

} // namespace varnel
