// The server's database list, and applying a database picked from it.

#include "connection/ConnectionModule.h"

#include "connection/ConnectionStrings.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/interaction/UserInterface.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/Recordset.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

namespace varnel::connection {

namespace vb = platform::vb;

namespace {

constexpr const char* ODBC_INITCATALOG = "'Initial Catalog'";

// The user databases of a SQL Server. The instance name of a named server ("SRV\INST") goes into the
// literal with its quotes doubled.
std::string databaseListQuery(const std::string& server, const std::string& onlyThese = {}) {
    const std::string head =
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
        "'pubs','tempdb','Northwind','Resource','Distribution','";
    const auto backslash = server.find('\\');
    if (backslash == std::string::npos)
        return head + "ReportServer','ReportServerTempDB')" + onlyThese + "order by name";
    const auto next = server.find('\\', backslash + 1);
    const std::string inst = vb::Replace(server.substr(backslash + 1, next - backslash - 1), "'", "''");
    return head + "ReportServer$" + inst + "','" + "ReportServer$" + inst + "TempDB')" + onlyThese +
           "order by name";
}

// A text as an SQL string literal.
std::string sqlLiteral(const std::string& text) {
    return "'" + vb::Replace(text, "'", "''") + "'";
}

// On PostgreSQL the list offers only the product's databases: those the role that owns them (the product
// INI's, else the owner of the database connected to) owns, whatever the view of the list database says. Any
// role that may create databases could otherwise offer one of his own, and receive the operators'
// passwords. The names compare as text, whose equality pg_catalog has.
std::string productDatabasesOnly(const std::string& owner, const std::string& connectedDatabase) {
    const std::string ownerText =
        owner.empty()
            ? "(SELECT pg_catalog.pg_get_userbyid(o.datdba)::text FROM pg_catalog.pg_database o WHERE "
              "o.datname::text = " +
                  sqlLiteral(connectedDatabase) + ")"
            : sqlLiteral(owner);
    return " and name::text in (SELECT d.datname::text FROM pg_catalog.pg_database d WHERE "
           "pg_catalog.pg_get_userbyid(d.datdba)::text = " +
           ownerText + ")";
}

} // namespace

std::string ConnectionModule::productDatabaseOwner() const {
    return platform::trimBlanks(ini().ini_get(outside::settings::DatabaseOwner.section,
                                              outside::settings::DatabaseOwner.key,
                                              outside::settings::DatabaseOwner.defaultValue));
}

bool ConnectionModule::onPostgres() const {
    return connected() && platform::asciiLower(odbc_->dbmsName()) == "postgresql";
}

// NOTE: SQL Server answers master.dbo.sysdatabases from any database; PostgreSQL accepts a three-part
// name only inside the database it names, so there the list is read over a connection to the same
// server's database "master" (which holds the schema dbo and its view sysdatabases). The stored strings
// and the sign-on keep the chosen database.
std::string ConnectionModule::listConnectionString() {
    const std::string& out = state_.published.connect_out;
    if (!onPostgres())
        return out;
    const std::int64_t at = vb::InStr(1, out, "DATABASE=", true);
    if (at == 0)
        return out + (out.empty() || out.back() == ';' ? "" : ";") + "DATABASE=master;";
    const std::int64_t start = at + 9;
    const std::int64_t end = vb::InStr(start, out, ";");
    return vb::Mid(out, 1, start - 1) + "master" + (end > 0 ? vb::Mid(out, end) : std::string());
}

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
        rs->put_ConnectionTimeout(
            static_cast<std::int32_t>(outside::readSeconds(outside::settings::LoginTimeout)));
        rs->put_CommandTimeout(
            static_cast<std::int32_t>(outside::readSeconds(outside::settings::QueryTimeout)));
        const std::string query = databaseListQuery(
            state_.stored.g_regServer,
            onPostgres() ? productDatabasesOnly(productDatabaseOwner(), state_.published.gODBC_Database)
                         : "");
        const std::string connection = listConnectionString();
        platform::runResponsive([&] { rs->Open(query, connection); });
        listing.opened = true;
        const std::string wanted = vb::UCase(vb::Trim(state_.published.gODBC_Database));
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

support::Notices ConnectionModule::ChangeDBName(std::string StrDB) {
    const support::Tracer trace(support::kFormSource + "ChangeDBName");
    support::Notices notices;
    support::guarded("ChangeDBName", [&] {
        trace.entry();
        trace("StrDB = " + StrDB);
        if (const std::string problem = databaseNameProblem(StrDB); !problem.empty())
            throw platform::Error(platform::errnum::InvalidProcedureCall, problem + "; nothing is stored");

        const std::string& cn = state_.formed.m_strSQLConnectionString;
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
            state_.formed.m_strSQLConnectionString =
                vb::Mid(cn, 1, valueStart - 1) + StrDB + vb::Mid(cn, temppos1);
            state_.stored.g_regDataBase = StrDB;
        }
        SetConnectionString(state_.formed.m_strSQLConnectionString);

        if (!state_.published.gDSN.empty()) {
            setRegistryValue(outside::registry::REGPATH_ODBC_INI + state_.published.gDSN, "Database", StrDB);
        } else {
            trace("no data source name: its database is not written");
        }

        const std::string copy = vb::Replace(
            state_.published.connect_out, "DATABASE=" + state_.published.gODBC_Database, "DATABASE=" + StrDB);
        if (!copy.empty() && !state_.cache.g_strConFilename.empty()) {
            if (auto notice = write_connect_out_to_file(state_.cache.g_strConFilename, copy))
                notices.push_back(std::move(*notice));
        } else
            trace("no connection string: the cache file is not written");
    });
    return notices;
}

} // namespace varnel::connection
