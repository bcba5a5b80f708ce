// The server's database list (through a test double at the recordset seam, and for real against SQLite
// and PostgreSQL), the operator's pick, and applying a picked database to the stored settings.

#include "DataSourceFixture.h"
#include "DatabaseListDouble.h"

#include "components/SessionService.h"
#include "dialog/FrmPasswordWindow.h"
#include "global/ConnectionCache.h"
#include "global/ConnectionState.h"
#include "global/Globals.h"
#include "global/OdbcConnect.h"
#include "support/RecordingLogger.h"
#include "support/Trace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
namespace g = global;
using platform::vbFalse;
using platform::vbTrue;

constexpr const char* kNotValid = "Not a valid DSN.Please select a valid SQL Server DSN";
constexpr const char* kUseUlmaren = "It is suggested to use Ulmaren to switch between databases.";
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";

// Each test starts with a SQLite data source in the sandbox and the dialog flagged as loading, so
// SetOdbcCon shows no switch hint unless a test clears blnFormBeingLoaded first.
class DatabaseList : public DataSourceTest {
protected:
    DatabaseList() {
        addSqliteDataSource();
        dialog->blnFormBeingLoaded = vbTrue;
    }

    // SetOdbcCon returns a VB boolean, and any value other than vbFalse counts as a filled list.
    // The status out-parameter is kept in lastStatus, so tests can check how the connect ended,
    // such as SQL_NO_DATA after a cancelled prompt.
    bool setOdbcCon(platform::VBBool newDatabase = vbFalse) {
        std::int32_t status = 0;
        const bool filled = dialog->SetOdbcCon(status, newDatabase) != vbFalse;
        lastStatus = status;
        return filled;
    }
    // Installs the recordset double for the given rows and returns its shared script. Tests then
    // read which source and connection string were opened and how often Open and Close ran. Call
    // it before setOdbcCon so the dialog's query reaches the double.
    std::shared_ptr<DatabaseListScript> listing(std::vector<std::optional<std::string>> rows) {
        auto script = std::make_shared<DatabaseListScript>();
        script->rows = std::move(rows);
        DatabaseListRecordsetDouble::install(script);
        return script;
    }
    QComboBox& list() { return *dialog->window()->cmbDatabase; }
    // Item texts of the database combo in display order, for exact comparison with the expected
    // list.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (int i = 0; i < list().count(); ++i)
            names.push_back(list().itemText(i).toStdString());
        return names;
    }

    std::int32_t lastStatus = 0;
};

// The query leaves out fixed system databases plus the report-server names. For a named instance,
// the text after the first backslash and up to the next one becomes a '$' suffix, and a quote in
// it is doubled. So "SRV\O'X\more" yields ReportServer$O''X. A server with no backslash, or an
// empty one, gives plain ReportServer.
TEST_F(DatabaseList, TheQueryLeavesOutTheSystemDatabasesOfTheServerOrItsInstance) {
    const std::string head =
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
        "'pubs','tempdb','Northwind','Resource','Distribution','";
    const std::pair<const char*, std::string> cases[] = {
        {"SRV", head + "ReportServer','ReportServerTempDB')order by name"},
        {"", head + "ReportServer','ReportServerTempDB')order by name"},
        {"SRV\\SQLEXPRESS", head + "ReportServer$SQLEXPRESS','ReportServer$SQLEXPRESSTempDB')order by name"},
        {"SRV\\O'X\\more", head + "ReportServer$O''X','ReportServer$O''XTempDB')order by name"},
    };
    // Each case sets g_regServer and installs a fresh script, so the counts are per case. The
    // recordset must be opened on connect_out and closed exactly once after reading.
    for (const auto& [server, query] : cases) {
        SCOPED_TRACE(server);
        g::g_regServer = server;
        const auto script = listing({"A"});
        ASSERT_TRUE(setOdbcCon());
        EXPECT_EQ(script->source, query);
        EXPECT_EQ(script->connectionString, g::connect_out);
        EXPECT_EQ(script->closed, 1);
    }
}

// The cache file is written with the sandbox as the current directory. Cwd puts the previous
// directory back when the test leaves, even after a failed ASSERT.
TEST_F(DatabaseList, FillsInServerOrderAndSelectsTheConnectedDatabase) {
    // The connected database comes back as " download " (blanks and case differ from the listed name).
    struct Cwd {
        fs::path saved = fs::current_path();
        ~Cwd() { fs::current_path(saved); }
    } cwd;
    fs::current_path(sandbox.dir());
    // The connect reads this cache, so gODBC_Database comes back as " download ". The listed
    // "Download" is still selected at index 0, which shows the match ignores case and surrounding
    // blanks. m_strChangeDBName keeps the connected spelling, not the listed one.
    g::write_connect_out_to_file("c:\\varnel\\cache\\odbc.con", "DSN=SqlVarnel;Database= download ;");

    listing({"Download", "dl2"});
    ASSERT_TRUE(setOdbcCon());
    ASSERT_EQ(g::gODBC_Database, " download ");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Download", "dl2"}));
    EXPECT_EQ(list().currentIndex(), 0);
    EXPECT_EQ(dialog->m_strChangeDBName, " download ");
    EXPECT_EQ(dialog->m_bChangeConString, vbFalse);
    EXPECT_EQ(dialog->window()->lbDSNname->text().toStdString(), "DSN: SqlVarnel");
    // Filling the list closes the connection afterwards: mODBCConnected is 0 and hdbc is null.
    EXPECT_EQ(g::mODBCConnected, 0) << "the list is read, then the connection closed";
    EXPECT_EQ(g::hdbc, nullptr);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty()) << "no message while the form loads";
}

// Null and empty rows are skipped. The connected database is not listed, so index 0 (Alpha) is
// selected, but m_strChangeDBName keeps gODBC_Database. m_bChangeConString stays vbFalse, so the
// selection made while filling is not taken as the operator's pick.
TEST_F(DatabaseList, ADatabaseNotListedSelectsTheFirstEntryAndKeepsItsName) {
    listing({std::nullopt, "", "Alpha", "Beta"});
    ASSERT_TRUE(setOdbcCon());
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha", "Beta"})) << "Null and empty names are left out";
    EXPECT_EQ(list().currentIndex(), 0);
    EXPECT_EQ(dialog->m_strChangeDBName, g::gODBC_Database);
    EXPECT_EQ(dialog->m_bChangeConString, vbFalse);
}

// With blnFormBeingLoaded cleared, a refill shows exactly one Information box with the switch hint
// under the default message title.
TEST_F(DatabaseList, ARefillAfterStartUpShowsTheSwitchHintOnce) {
    dialog->blnFormBeingLoaded = vbFalse;
    listing({"Alpha"});
    ASSERT_TRUE(setOdbcCon());
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, kUseUlmaren);
    EXPECT_EQ(box.icon, platform::MsgIcon::Information);
    EXPECT_EQ(box.title, g::kDefaultMessageTitle);
}

// Each failure returns false and shows the not-valid box with no icon and an empty title. Rows
// read before an error stay in the combo: reading row 1 fails, so Alpha remains. The recordset is
// closed once and the connection dropped. Boxes are cleared per case so the count of one holds per
// case.
TEST_F(DatabaseList, AnEmptyListOrAFailedReadIsNotAValidDataSource) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> rows;
        std::optional<std::size_t> failAtRow;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"empty list", {}, std::nullopt, {}},
        {"only Null names", {std::nullopt}, std::nullopt, {}},
        {"read fails on the second row", {"Alpha", "Beta"}, 1, {"Alpha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.messageBoxes().clear();
        const auto script = listing(c.rows);
        script->failAtRow = c.failAtRow;
        EXPECT_FALSE(setOdbcCon());
        ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
        const auto& box = sandbox.messageBoxes().shown()[0];
        EXPECT_EQ(box.text, kNotValid);
        EXPECT_EQ(box.icon, platform::MsgIcon::None);
        EXPECT_EQ(box.title, "");
        EXPECT_EQ(entries(), c.entries);
        EXPECT_EQ(script->closed, 1);
        EXPECT_EQ(g::hdbc, nullptr) << "disconnected";
    }
}

// A cancelled prompt makes the connect end with SQL_NO_DATA. The recordset is then never opened,
// the combo keeps its existing entry, and no box appears.
TEST_F(DatabaseList, AConnectThatDoesNotSucceedLeavesTheListAlone) {
    list().addItem("Kept");
    g::g_regDataBase = "Other";
    prompt->cancelNext();
    const auto script = listing({"Alpha"});
    EXPECT_FALSE(setOdbcCon());
    EXPECT_EQ(lastStatus, SQL_NO_DATA);
    EXPECT_EQ(entries(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(script->opened, 0);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// No double is installed, so the real recordset runs the server query against SQLite and fails.
// The status stays SQL_SUCCESS because the connect itself worked. The not-valid box appears and
// the stored DOWNLOADOS value is unchanged.
TEST_F(DatabaseList, AgainstSqliteTheListQueryFailsAndNothingIsStored) {
    const std::string stored = registryValue(kConnectionKey, "DOWNLOADOS");
    EXPECT_FALSE(setOdbcCon());
    EXPECT_EQ(lastStatus, SQL_SUCCESS);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kNotValid});
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), stored);
    EXPECT_EQ(g::hdbc, nullptr);
}

// Skipped unless the server is given by the environment. master is excluded by the query yet is
// the connected database (the addPostgresDataSource default), so m_strChangeDBName keeps master
// although it is not listed.
TEST_F(DatabaseList, AgainstPostgresTheExactQueryListsTheServersDatabases) {
    const auto pg = PostgresServer::fromEnvironment();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    addPostgresDataSource(*pg);
    g::g_regUserId = pg->user;
    g::g_regPassword = pg->password;
    g::g_regServer = pg->host;

    ASSERT_TRUE(setOdbcCon());
    const auto names = entries();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has("Download"));
    EXPECT_TRUE(has("dl2"));
    EXPECT_TRUE(has("postgres"));
    EXPECT_FALSE(has("master"));
    EXPECT_EQ(dialog->m_strChangeDBName, "master");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// The globals are set as after a connect to Download. The stored string has a Data Source equal to
// that name and a quoted Initial Catalog whose value itself contains "Initial Catalog". A
// replacement that matched the first "Download" or the first "Initial Catalog" text would
// therefore change the wrong part.
class ChangeDatabase : public DataSourceTest {
protected:
    ChangeDatabase() {
        RecordingLogger::install();
        support::releaseLogger();
        addSqliteDataSource();
        dialog->gODBC = 1;
        g::gDSN = "SqlVarnel";
        g::gODBC_Database = "Download";
        g::connect_out = "DSN=SqlVarnel;DATABASE=Download;UID=sa;PWD=pw;";
        g::g_strConFilename = "c:\\varnel\\cache\\odbc.con";
        g::g_regDataBase = "Download";
        // As FormConnectionString leaves it: the database still open; the server named like it.
        dialog->m_strSQLConnectionString = "Provider=SQLOLEDB;Data Source=Download;Initial Catalog='Initial "
                                           "Catalog';User ID=sa;Password=pw;";
    }
    // Database key of the SqlVarnel section in the system odbc.ini (the default for odbcIniValue),
    // or empty when the key is absent.
    std::string odbcDatabase() { return odbcIniValue("SqlVarnel", "Database").value_or(""); }
};

// ChangeDBName replaces only the Initial Catalog value, quotes included, and writes the result to
// DOWNLOADOS and HISTORYOS. It sets g_regDataBase and the odbc.ini Database, and writes the cache
// as a copy of connect_out with DATABASE replaced, leaving connect_out itself untouched.
TEST_F(ChangeDatabase, ReplacesOnlyTheInitialCatalogAndRewritesDataSourceAndCache) {
    dialog->ChangeDBName("Dl2");
    const std::string expected =
        "Provider=SQLOLEDB;Data Source=Download;Initial Catalog=Dl2;User ID=sa;Password=pw;";
    EXPECT_EQ(dialog->m_strSQLConnectionString, expected);
    EXPECT_EQ(g::g_regDataBase, "Dl2");
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), expected);
    EXPECT_EQ(registryValue(kConnectionKey, "HISTORYOS"), expected);
    EXPECT_EQ(odbcDatabase(), "Dl2");
    EXPECT_EQ(g::readConnectionCache(g::g_strConFilename), "DSN=SqlVarnel;DATABASE=Dl2;UID=sa;PWD=pw;");
    EXPECT_EQ(g::connect_out, "DSN=SqlVarnel;DATABASE=Download;UID=sa;PWD=pw;") << "connect_out itself stays";

    // The next pick replaces the previous name, and only in the Initial Catalog.
    dialog->ChangeDBName("Download");
    // The catalog is now the unquoted Dl2. Replacing it with Download still leaves Data
    // Source=Download as it was.
    EXPECT_EQ(dialog->m_strSQLConnectionString,
              "Provider=SQLOLEDB;Data Source=Download;Initial Catalog=Download;User ID=sa;Password=pw;");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// With no Initial Catalog, the string is stored back unchanged and g_regDataBase keeps Download.
// The ODBC data source and the cache still receive Dl2.
TEST_F(ChangeDatabase, WithoutAnInitialCatalogTheStringIsStoredAgainUnchanged) {
    dialog->m_strSQLConnectionString = "Provider=SQLOLEDB;Data Source=S;";
    dialog->ChangeDBName("Dl2");
    EXPECT_EQ(dialog->m_strSQLConnectionString, "Provider=SQLOLEDB;Data Source=S;");
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), "Provider=SQLOLEDB;Data Source=S;");
    EXPECT_EQ(g::g_regDataBase, "Download");
    EXPECT_EQ(odbcDatabase(), "Dl2");
    EXPECT_EQ(g::readConnectionCache(g::g_strConFilename), "DSN=SqlVarnel;DATABASE=Dl2;UID=sa;PWD=pw;");
}

// Each name holds ';', '=', a brace or a line break, characters that would alter the key/value
// structure. Each name is refused: no store, no odbc.ini change, no cache file, and a log line
// with source ChangeDBName. The log is cleared per name, so back() belongs to this call.
TEST_F(ChangeDatabase, ANameThatWouldChangeTheConnectionStringIsRefused) {
    const std::string stored = registryValue(kConnectionKey, "DOWNLOADOS");
    const std::string before = dialog->m_strSQLConnectionString;
    for (const char* name : {"Dl2;Server=evil", "a=b", "{a", "a}", "a\nb", "a\rb"}) {
        SCOPED_TRACE(name);
        RecordingLogger::lines().clear();
        dialog->ChangeDBName(name);
        EXPECT_EQ(dialog->m_strSQLConnectionString, before);
        EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), stored);
        EXPECT_EQ(g::g_regDataBase, "Download");
        EXPECT_NE(odbcDatabase(), name);
        EXPECT_FALSE(fs::exists(cacheFile()));
        ASSERT_FALSE(RecordingLogger::lines().empty());
        EXPECT_EQ(RecordingLogger::lines().back().source, "ChangeDBName");
    }
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// With gDSN and connect_out empty, only g_regDataBase changes. Both odbc.ini files stay byte for
// byte the same and no cache file appears.
TEST_F(ChangeDatabase, WithoutDataSourceOrConnectionStringNeitherIsWritten) {
    g::gDSN.clear();
    g::connect_out.clear();
    g::gODBC_Database.clear();
    const std::string userSources = readFile(sandbox.dir() / "home" / ".odbc.ini");
    const std::string systemSources = readFile(sandbox.dir() / "odbc" / "odbc.ini");
    dialog->ChangeDBName("Dl2");
    EXPECT_EQ(g::g_regDataBase, "Dl2");
    EXPECT_EQ(readFile(sandbox.dir() / "home" / ".odbc.ini"), userSources);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc" / "odbc.ini"), systemSources);
    EXPECT_FALSE(fs::exists(cacheFile()));
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// After loading, picking index 1 records Beta, sets m_bChangeConString and shows the switch hint.
// Component then ties the provider box to the request. Checked gives 1, PartiallyChecked gives 2
// and Unchecked gives 0, read back after each change.
TEST_F(DatabaseList, APickRecordsTheDatabaseAndTheProviderBoxReachesTheRequest) {
    dialog->blnFormBeingLoaded = vbFalse;
    list().addItems({"Alpha", "Beta"});
    sandbox.messageBoxes().clear();
    dialog->m_bChangeConString = vbFalse;
    list().setCurrentIndex(1);
    EXPECT_EQ(dialog->m_strChangeDBName, "Beta");
    EXPECT_EQ(dialog->m_bChangeConString, vbTrue);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kUseUlmaren});

    auto request = std::make_shared<components::LoginRequest>();
    dialog->Component(request);
    QCheckBox& box = *dialog->window()->chkProvider;
    const std::pair<Qt::CheckState, std::int32_t> states[] = {
        {Qt::Checked, 1}, {Qt::PartiallyChecked, 2}, {Qt::Unchecked, 0}};
    for (const auto& [state, provider] : states) {
        box.setCheckState(state);
        EXPECT_EQ(request->get_DBProvider(), provider);
    }
}

} // namespace
} // namespace varnel::test
