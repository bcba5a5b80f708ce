// The server's database list and the operator's pick.

#include "datasource/DataSourceHelpers.h"
#include "dialog/DialogHelpers.h"
#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "global/ConnectionCache.h"
#include "global/ConnectionState.h"
#include "global/Globals.h"
#include "global/OdbcConnect.h"
#include "global/RegistryKeys.h"
#include "global/VbStrings.h"
#include "platform/MessageBox.h"
#include "platform/Recordset.h"
#include "support/ErrorHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace varnel {

using dialog::kSource;
using dialog::traceTwice;
using platform::vbFalse;
using platform::vbTrue;
using support::guarded;
using support::Tracer;
namespace vb = global::vb;

namespace {

// The quoted placeholder is one character longer than "Initial Catalog=", so adding its length
// minus one to the keyword's position gives the value's first character.
constexpr const char* ODBC_INITCATALOG = "'Initial Catalog'";

// The user databases of a SQL Server. The instance name of a named server ("SRV\INST") goes into the
// literal with its quotes doubled.
std::string databaseListQuery(const std::string& server) {
    // Leaves out the system and sample databases and the report server's two databases, whose
    // names carry the instance of a named server.
    const std::string head =
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
        "'pubs','tempdb','Northwind','Resource','Distribution','";
    const auto backslash = server.find('\\');
    if (backslash == std::string::npos)
        return head + "ReportServer','ReportServerTempDB')order by name";
    // With no second backslash, next is npos and the length wraps past the end, so substr takes
    // the rest: "SRV\INST" gives ReportServer$INST and ReportServer$INSTTempDB.
    const auto next = server.find('\\', backslash + 1);
    const std::string inst = vb::Replace(server.substr(backslash + 1, next - backslash - 1), "'", "''");
    return head + "ReportServer$" + inst + "','" + "ReportServer$" + inst + "TempDB')order by name";
}

// Whether name, without its blanks and in capitals, is wanted (already trimmed and in capitals).
bool sameDatabase(std::string_view name, std::string_view wanted) {
    // A name made only of blanks matches only an empty wanted name.
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return wanted.empty();
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
}

// A name that would end its value or add keywords where it is put into a connection string.
bool unsafeDatabaseName(const std::string& name) {
    return name.find_first_of(";={}\r\n") != std::string::npos;
}

} // namespace

// Creates the window once; later calls keep the window already there.
void FrmPassword::loadWindowOnly() {
    if (!window_)
        window_.reset(new FrmPasswordWindow(*this));
}

// Fills the database list after a connect, and only statuses 0 and 1 go on. On success the stored
// database is selected, m_bChangeConString is cleared and the connection is closed. On a query
// error the operator is told the DSN is not valid, and the connection is closed too.
platform::VBBool FrmPassword::SetOdbcCon(std::int32_t& lConnectionStatus, platform::VBBool& bNewDatabase) {
    const Tracer trace(kSource + "SetOdbcCon");
    trace.entry();
    lConnectionStatus = global::odbc_Connect(bNewDatabase, window_.get());
    trace("lConnectionStatus = " + std::to_string(lConnectionStatus));
    if (lConnectionStatus != 0 && lConnectionStatus != 1)
        return vbFalse;

    platform::VBBool result = vbFalse;
    std::unique_ptr<platform::Recordset> rs;
    guarded(
        "SetOdbcCon",
        [&] {
            rs = platform::createRecordset();
            if (!rs) {
                // The connection is not left open for the next connect to trip over.
                global::odbc_disconnect();
                return;
            }
            rs->put_CursorLocation(platform::Recordset::adUseClient);
            rs->Open(databaseListQuery(global::g_regServer), global::connect_out);

            FrmPasswordWindow& window = datasource::form(*this);
            QComboBox* list = window.cmbDatabase;
            {
                // Blocked, so clearing the list sends no change signal to the handlers.
                const QSignalBlocker quiet(list);
                list->clear();
            }
            // Filled in one go; the selection below is the one that counts as the operator's click.
            const std::string wanted = vb::UCase(vb::Trim(global::gODBC_Database));
            QStringList names;
            int sel = 0;
            const auto fill = [&] {
                const QSignalBlocker quiet(list);
                list->addItems(names);
                list->setCurrentIndex(-1);
            };
            // When reading fails, the names read so far still go into the list before the error
            // passes on.
            try {
                while (!rs->IsEOF()) {
                    if (const std::optional<std::string> varTmp = rs->Field("name")) {
                        if (!varTmp->empty())
                            names << QString::fromStdString(*varTmp);
                        // A match sets sel to the last kept name, and an empty name matching
                        // before any is kept makes it -1, so nothing is selected. Without a match
                        // sel stays 0, the first name.
                        if (sameDatabase(*varTmp, wanted))
                            sel = static_cast<int>(names.size()) - 1;
                    }
                    rs->MoveNext();
                }
            } catch (...) {
                fill();
                throw;
            }
            fill();

            if (sel >= 0) {
                // An empty list has count 0, so a sel of 0 raises the invalid property value
                // error.
                if (sel >= list->count())
                    throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
                // Made without a blocker, so this is the only change signal the list sends while
                // it is filled.
                list->setCurrentIndex(sel);
                m_strChangeDBName = global::gODBC_Database;
                trace("m_strChangeDBName = " + m_strChangeDBName);
            }
            m_bChangeConString = vbFalse;
            global::odbc_disconnect();
            if (!global::gDSN.empty())
                window.lbDSNname->setText(QString::fromStdString("DSN: " + global::gDSN));
            result = vbTrue;
        },
        [&](const platform::Error&) {
            platform::MsgBox("Not a valid DSN.Please select a valid SQL Server DSN", platform::MsgButtons::OK,
                             platform::MsgIcon::None, "");
            global::odbc_disconnect();
        });

    // Closed after either path, under its own guard, so a close error leaves the result as it is.
    if (rs && rs->State() == platform::Recordset::adStateOpen)
        guarded("SetOdbcCon", [&] { rs->Close(); });
    trace.exit();
    return result;
}

// Puts StrDB into the stored connection string, the data source's registry key and the cache file.
// For "Server=S;Initial Catalog=Old;X" the value starts at 26 and the ';' is at 29, so strOrigDB
// is "Old" and the result is "Server=S;Initial Catalog=" plus StrDB plus ";X".
void FrmPassword::ChangeDBName(std::string StrDB) {
    const Tracer trace(kSource + "ChangeDBName");
    guarded("ChangeDBName", [&] {
        trace.entry();
        trace("StrDB = " + StrDB);
        if (unsafeDatabaseName(StrDB))
            throw platform::Error(
                platform::errnum::InvalidProcedureCall,
                "The database name holds a character a connection string cannot take; nothing "
                "is stored");

        const std::string& cn = m_strSQLConnectionString;
        const std::int64_t temppos = vb::InStr(1, vb::LCase(cn), vb::LCase("Initial Catalog"));
        std::string strOrigDB;
        std::int64_t valueStart = 0;
        std::int64_t temppos1 = 0;
        if (temppos > 0) {
            // With no ';' after the keyword, strOrigDB stays empty and the string is stored
            // unchanged.
            temppos1 = vb::InStr(temppos, cn, ";");
            valueStart = temppos + static_cast<std::int64_t>(std::string_view(ODBC_INITCATALOG).size()) - 1;
            if (temppos1 > 0)
                strOrigDB = vb::Mid(cn, valueStart, temppos1 - valueStart);
        }
        if (!strOrigDB.empty()) {
            // Only the Initial Catalog value: the same text elsewhere (a server named after the database)
            // stays as it is.
            m_strSQLConnectionString = vb::Mid(cn, 1, valueStart - 1) + StrDB + vb::Mid(cn, temppos1);
            global::g_regDataBase = StrDB;
        }
        // Stored even when no value was replaced.
        SetConnectionString(m_strSQLConnectionString);

        if (!global::gDSN.empty()) {
            auto& reg = datasource::object(m_objReg);
            reg.put_Key(global::registry::REGPATH_ODBC_INI + global::gDSN);
            reg.SetValue("Database", StrDB);
        } else {
            trace("no data source name: its database is not written");
        }

        // Swaps the text "DATABASE=" followed by the current gODBC_Database for the new name in a
        // copy of the connect output.
        const std::string copy =
            vb::Replace(global::connect_out, "DATABASE=" + global::gODBC_Database, "DATABASE=" + StrDB);
        if (!copy.empty() && !global::g_strConFilename.empty())
            global::write_connect_out_to_file(global::g_strConFilename, copy);
        else
            trace("no connection string: the cache file is not written");
    });
}

namespace datasource {
void suggestSwitchingTool() {
    platform::MsgBox("It is suggested to use Ulmaren to switch between databases.", platform::MsgButtons::OK,
                     platform::MsgIcon::Information, global::gMessageTitle);
}
} // namespace datasource

// The suggestion box shows only when the form is not being loaded. Either way, the selected text
// becomes the pending database and m_bChangeConString is set.
void FrmPassword::cmbDatabase_Click() {
    const Tracer trace(kSource + "cmbDatabase_Click");
    guarded("cmbDatabase_Click", [&] {
        traceTwice(trace, "Function Entry");
        trace("blnFormBeingLoaded = " + vb::BoolText(blnFormBeingLoaded));
        if (!blnFormBeingLoaded)
            datasource::suggestSwitchingTool();
        m_bChangeConString = vbTrue;
        m_strChangeDBName = datasource::form(*this).cmbDatabase->currentText().toStdString();
        traceTwice(trace, "Function EXIT");
    });
}

// Records the list's text the same way as a click, without the box.
void FrmPassword::cmbDatabase_Change() {
    const Tracer trace(kSource + "cmbDatabase_Change");
    guarded("cmbDatabase_Change", [&] {
        traceTwice(trace, "Function Entry");
        trace("blnFormBeingLoaded = " + vb::BoolText(blnFormBeingLoaded));
        m_bChangeConString = vbTrue;
        m_strChangeDBName = datasource::form(*this).cmbDatabase->currentText().toStdString();
        traceTwice(trace, "Function EXIT");
    });
}

void FrmPassword::chkProvider_Click() {
    const Tracer trace(kSource + "chkProvider_Click");
    guarded("chkProvider_Click", [&] {
        const Qt::CheckState state = datasource::form(*this).chkProvider->checkState();
        // Maps the check state to 0 for unchecked, 1 for checked and 2 for partly checked before
        // passing it to DBProvider.
        const std::int16_t value = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
        trace("b4 mobjLoginRequest.DBProvider = " + std::to_string(value));
        datasource::object(mobjLoginRequest).put_DBProvider(value);
        trace("after mobjLoginRequest.DBProvider = " + std::to_string(value));
    });
}

} // namespace varnel
