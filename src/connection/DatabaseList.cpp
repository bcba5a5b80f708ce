// The server's database list, and applying a database picked from it.

#include "connection/ConnectionModule.h"

#include "outside/RegistryLayout.h"
#include "platform/Error.h"
#include "platform/Recordset.h"
#include "platform/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

namespace varnel::connection {

namespace vb = platform::vb;

namespace {

constexpr const char* ODBC_INITCATALOG = "'Initial Catalog'";

// The user databases of a SQL Server. The instance name of a named server ("SRV\INST") goes into the
// literal with its quotes doubled.
std::string databaseListQuery(const std::string& server) {
    const std::string head =
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
        "'pubs','tempdb','Northwind','Resource','Distribution','";
    const auto backslash = server.find('\\');
    if (backslash == std::string::npos)
        return head + "ReportServer','ReportServerTempDB')order by name";
    const auto next = server.find('\\', backslash + 1);
    const std::string inst = vb::Replace(server.substr(backslash + 1, next - backslash - 1), "'", "''");
    return head + "ReportServer$" + inst + "','" + "ReportServer$" + inst + "TempDB')order by name";
}

// A name that would end its value or add keywords where it is put into a connection string.
bool unsafeDatabaseName(const std::string& name) {
    return name.find_first_of(";={}\r\n") != std::string::npos;
}

} // namespace

bool ConnectionModule::listDatabases(DatabaseListing& listing) {
    listing = {};
    const std::unique_ptr<platform::Recordset> rs = platform::createRecordset();
    if (!rs)
        return false;
    const auto close = [&] {
        if (rs->State() == platform::Recordset::adStateOpen)
            support::guarded("SetOdbcCon", [&] { rs->Close(); });
    };
    try {
        rs->put_CursorLocation(platform::Recordset::adUseClient);
        rs->Open(databaseListQuery(state_.g_regServer), state_.connect_out);
        listing.opened = true;
        const std::string wanted = vb::UCase(vb::Trim(state_.gODBC_Database));
        while (!rs->IsEOF()) {
            if (const std::optional<std::string> varTmp = rs->Field("name")) {
                if (!varTmp->empty())
                    listing.names.push_back(*varTmp);
                if (vb::UCase(vb::Trim(*varTmp)) == wanted)
                    listing.sel = static_cast<int>(listing.names.size()) - 1;
            }
            rs->MoveNext();
        }
    } catch (...) {
        close();
        throw;
    }
    close();
    return true;
}

void ConnectionModule::ChangeDBName(std::string StrDB) {
    const support::Tracer trace(support::kFormSource + "ChangeDBName");
    support::guarded("ChangeDBName", [&] {
        trace.entry();
        trace("StrDB = " + StrDB);
        if (unsafeDatabaseName(StrDB))
            throw platform::Error(
                platform::errnum::InvalidProcedureCall,
                "The database name holds a character a connection string cannot take; nothing "
                "is stored");

        const std::string& cn = state_.m_strSQLConnectionString;
        const std::int64_t temppos = vb::InStr(1, vb::LCase(cn), vb::LCase("Initial Catalog"));
        std::string strOrigDB;
        std::int64_t valueStart = 0;
        std::int64_t temppos1 = 0;
        if (temppos > 0) {
            temppos1 = vb::InStr(temppos, cn, ";");
            valueStart = temppos + static_cast<std::int64_t>(std::string_view(ODBC_INITCATALOG).size()) - 1;
            if (temppos1 > 0)
                strOrigDB = vb::Mid(cn, valueStart, temppos1 - valueStart);
        }
        if (!strOrigDB.empty()) {
            // Only the Initial Catalog value: the same text elsewhere (a server named after the database)
            // stays as it is.
            state_.m_strSQLConnectionString = vb::Mid(cn, 1, valueStart - 1) + StrDB + vb::Mid(cn, temppos1);
            state_.g_regDataBase = StrDB;
        }
        SetConnectionString(state_.m_strSQLConnectionString);

        if (!state_.gDSN.empty()) {
            auto& reg = registry();
            reg.put_Key(outside::registry::REGPATH_ODBC_INI + state_.gDSN);
            reg.SetValue("Database", StrDB);
        } else {
            trace("no data source name: its database is not written");
        }

        const std::string copy =
            vb::Replace(state_.connect_out, "DATABASE=" + state_.gODBC_Database, "DATABASE=" + StrDB);
        if (!copy.empty() && !state_.g_strConFilename.empty())
            write_connect_out_to_file(state_.g_strConFilename, copy);
        else
            trace("no connection string: the cache file is not written");
    });
}

} // namespace varnel::connection
