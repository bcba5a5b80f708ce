// The stored connection settings of the product databases.

#include "connection/ConnectionModule.h"

#include "connection/ConnectionStrings.h"
#include "connection/ProductKeywords.h"
#include "outside/RegistryLayout.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

namespace varnel::connection {

using platform::vbFalse;
using platform::vbTrue;
using namespace outside::registry;

// Fetches the stored Download string and sets the five stored connection values from it. The
// result becomes vbTrue only after every earlier step in the lambda finished, so a failed split
// leaves it vbFalse.
platform::VBBool ConnectionModule::InitConnectionString() {
    const support::Tracer trace(support::kFormSource + "InitConnectionString");
    platform::VBBool result = vbFalse;
    support::guarded("InitConnectionString", [&] {
        trace.entry();
        state_.stored.g_regDownloadCnStr = registryValue(REGPATH_CONN_STRING, REGKEY_DOWNLOAD);

        // Seeded with the current values, so a name that is absent or has no ";" after it keeps
        // what was stored. The exceptions are an absent Trusted_Connection, which becomes "No",
        // and an absent Data Source, which empties the server.
        exactCase::StoredConnectionValues values{state_.stored.g_regUserId, state_.stored.g_regPassword,
                                                 state_.stored.g_Trusted_Conn, state_.stored.g_regDataBase,
                                                 state_.stored.g_regServer};
        const auto publish = [&] {
            state_.stored.g_regUserId = values.userId;
            state_.stored.g_regPassword = values.password;
            state_.stored.g_Trusted_Conn = values.trustedConn;
            state_.stored.g_regDataBase = values.database;
            state_.stored.g_regServer = values.server;
        };
        try {
            exactCase::splitStoredConnectionString(state_.stored.g_regDownloadCnStr, values);
        } catch (...) {
            // The values found before the failure stay set.
            publish();
            // The error is rethrown after publishing, so the guard still sees the failure and the
            // result is never set to vbTrue.
            throw;
        }
        publish();
        trace("g_regServer = " + state_.stored.g_regServer);
        trace("g_regDataBase = " + state_.stored.g_regDataBase);
        result = vbTrue;
    });
    return result;
}

// Fills settings by parseConnectOut's case-sensitive search. Keywords absent from strConnectOut
// leave their fields as they were, and the Variant turns true only once the parse returns.
platform::Variant ConnectionModule::ParseConnectionString(std::string strConnectOut, odbcSettings& settings) {
    const support::Tracer trace(support::kFormSource + "ParseConnectionString");
    platform::Variant result = false;
    support::guarded("ParseConnectionString", [&] {
        trace.entry();
        exactCase::parseConnectOut(strConnectOut, settings);
        result = true;
    });
    return result;
}

// Builds the connection string for settings and records the login, server and trust it used in
// state_.formed. With gODBC nonzero, the SQL Server format gets server, port, failover partner,
// login and database; otherwise the Access format gets only its DSN.
std::optional<std::string> ConnectionModule::FormConnectionString(odbcSettings& settings) {
    const support::Tracer trace(support::kFormSource + "FormConnectionString");
    std::optional<std::string> result;
    support::guarded("FormConnectionString", [&] {
        using platform::vb::Replace;
        trace.entry();
        std::string strFormat;
        if (state_.gODBC != 0) {
            strFormat = registryValue(REGPATH_SHELL, REGKEY_SQLFORMAT);
            // The server keeps its port, in the SQL Server form "HOST,PORT", unless it names one itself;
            // a data source of several servers names the next one as the failover partner.
            const auto servers = dataSourceServers(settings.strDSNName);
            std::string strServer = registryValue(REGPATH_ODBC_INI + settings.strDSNName, "Server");
            const std::string port = servers.empty() ? std::string() : servers.front().second;
            // Example: Server "db01" with servers [(db01,1433),(db02,1433)] becomes "db01,1433",
            // with failover partner "db02,1433". "db01:1500" already names a port and is left as
            // it is.
            if (!strServer.empty() && !port.empty() && splitServer(strServer).second.empty())
                strServer += "," + port;
            if (servers.size() > 1 && !strServer.empty())
                strFormat =
                    withFailoverPartner(strFormat, sqlServerName(servers[1].first, servers[1].second));
            if (!strServer.empty()) {
                settings.strServerName = strServer;
                state_.formed.g_ODBCServer = strServer;
            }
            if (settings.strDatabase.empty())
                settings.strDatabase = state_.published.gODBC_Database;
            strFormat = withSqlFormatLogin(strFormat, settings.strUserName, settings.strPassWord,
                                           settings.strTrustedConn);
            strFormat = Replace(strFormat, "'Data Source'", strServer);
            // Saved while the 'Initial Catalog' placeholder is still in it, so the kept SQL string
            // holds the placeholder rather than this database.
            state_.formed.m_strSQLConnectionString = strFormat;
            strFormat = Replace(strFormat, "'Initial Catalog'", settings.strDatabase);
        } else {
            strFormat =
                Replace(registryValue(REGPATH_SHELL, REGKEY_ACCESSFORMAT), "'DSN'", settings.strDSNName);
        }
        result = strFormat;
        state_.formed.g_ODBCPassword = settings.strPassWord;
        // Set again from settings; this equals strServer whenever that was non-empty, and
        // otherwise it is whatever the parse or caller left.
        state_.formed.g_ODBCServer = settings.strServerName;
        state_.formed.g_ODBCTrustedConn = settings.strTrustedConn;
        state_.formed.g_ODBCUserId = settings.strUserName;
    });
    return result;
}

std::optional<std::string> ConnectionModule::formPublishedConnection(odbcSettings& settings) {
    endConnectOutWithSemicolon();
    // The parse's result is not checked: FormConnectionString works from whatever settings hold,
    // including fields the published string did not name.
    ParseConnectionString(state_.published.connect_out, settings);
    return FormConnectionString(settings);
}

// Writes strCn (SQL Server) or each local database's own stored string (otherwise) under every
// local database's value name, in both the main and the backup path. In the Access case strCn is
// ignored.
platform::VBBool ConnectionModule::SetConnectionString(const std::string& strCn) {
    const support::Tracer trace(support::kFormSource + "SetConnectionString");
    platform::VBBool result = vbFalse;
    support::guarded("SetConnectionString", [&] {
        trace.entry();
        const bool sqlServer = state_.gODBC != 0;
        // A blank string with SQL Server skips the keyword check and hands SetValues an empty
        // list.
        const bool nothingToStore = sqlServer && platform::vb::Trim(strCn).empty();
        // A string of other keywords than the product's is never stored: the next connect would hand
        // them to the driver manager.
        if (sqlServer && !nothingToStore)
            requireProductKeywords(strCn, "the product's databases");
        // The six strings in one write: a process ended meanwhile leaves the old ones or the new ones.
        std::vector<outside::IRegistry::Value> strings;
        for (const char* key : {REGPATH_CONN_STRING, REGPATH_CONN_STRING_BACKUP}) {
            if (nothingToStore)
                continue;
            for (const LocalDatabase& database : kLocalDatabases)
                strings.push_back({key, database.registryValue, sqlServer ? strCn : database.storedString});
        }
        registry().SetValues(strings);
        result = vbTrue;
    });
    return result;
}

} // namespace varnel::connection
