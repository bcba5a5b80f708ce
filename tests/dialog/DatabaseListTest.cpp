// The server's database list in the dialog (through a test double at the recordset seam, and for real
// against SQLite and PostgreSQL) and the operator's pick.

#include "DataSourceDialog.h"

#include "components/session/SessionService.h"
#include "connection/ConnectionCache.h"
#include "fixtures/DatabaseListDouble.h"
#include "support/Internationalization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using connection::ConnectionState;
using platform::vbFalse;
using platform::vbTrue;

// Box text whenever the listing yields no usable database or fails to read, shown with no icon and
// no title.
constexpr const char* kNotValid = "Not a valid DSN.Please select a valid SQL Server DSN";
constexpr const char* kUseUlmaren = "It is suggested to use Ulmaren to switch between databases.";
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";

class DatabaseList : public DataSourceDialogTest {
protected:
    // Every test starts from a dialog loaded as during start-up, when the list fill shows no
    // message boxes.
    DatabaseList() {
        addSqliteDataSource();
        load(duringStartUp());
    }
    // The list is filled while the form loads.
    static DialogScene duringStartUp(ConnectionState connection = startedScene()) {
        DialogScene scene = loadedScene(std::move(connection));
        scene.blnFormBeingLoaded = vbTrue;
        return scene;
    }

    // Wraps SetOdbcCon: turns the VB bool into a bool and keeps the status it returns in
    // lastStatus.
    bool setOdbcCon(platform::VBBool newDatabase = vbFalse) {
        std::int32_t status = 0;
        const bool filled = dialog->SetOdbcCon(status, newDatabase) != vbFalse;
        lastStatus = status;
        return filled;
    }
    // Installs a scripted recordset; std::nullopt rows stand for Null names. The returned script
    // records the query, the connection string, and the open and close counts.
    std::shared_ptr<DatabaseListScript> listing(std::vector<std::optional<std::string>> rows) {
        auto script = std::make_shared<DatabaseListScript>();
        script->rows = std::move(rows);
        DatabaseListRecordsetDouble::install(script);
        return script;
    }
    QComboBox& list() { return *dialog->window()->cmbDatabase; }
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (int i = 0; i < list().count(); ++i)
            names.push_back(list().itemText(i).toStdString());
        return names;
    }

    std::int32_t lastStatus = 0;
};

TEST_F(DatabaseList, TheQueryLeavesOutTheSystemDatabasesOfTheServerOrItsInstance) {
    // Fixed system databases are always excluded. The report-server pair is named after the
    // instance: "SRV" or an empty server gives ReportServer, and "SRV\SQLEXPRESS" gives
    // ReportServer$SQLEXPRESS. In "SRV\O'X\more" only the part between the first and second
    // backslash counts, with its quote doubled.
    const std::string head =
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
        "'pubs','tempdb','Northwind','Resource','Distribution','";
    const std::pair<const char*, std::string> cases[] = {
        {"SRV", head + "ReportServer','ReportServerTempDB')order by name"},
        {"", head + "ReportServer','ReportServerTempDB')order by name"},
        {"SRV\\SQLEXPRESS", head + "ReportServer$SQLEXPRESS','ReportServer$SQLEXPRESSTempDB')order by name"},
        {"SRV\\O'X\\more", head + "ReportServer$O''X','ReportServer$O''XTempDB')order by name"},
    };
    for (const auto& [server, query] : cases) {
        SCOPED_TRACE(server);
        ConnectionState connection = startedScene();
        connection.stored.g_regServer = server;
        load(duringStartUp(connection));
        const auto script = listing({"A"});
        ASSERT_TRUE(setOdbcCon());
        EXPECT_EQ(script->source, query);
        // The query runs on the published connect string, and the recordset is closed exactly
        // once.
        EXPECT_EQ(script->connectionString, st().published.connect_out);
        EXPECT_EQ(script->closed, 1);
    }
}

TEST_F(DatabaseList, FillsInServerOrderAndSelectsTheConnectedDatabase) {
    // The connected database comes back as " download " (blanks and case differ from the listed name).
    struct Cwd {
        fs::path saved = fs::current_path();
        ~Cwd() { fs::current_path(saved); }
    } cwd;
    // The cache path is resolved from the working directory, so the test moves into the sandbox
    // before writing it.
    fs::current_path(sandbox.dir());
    EXPECT_EQ(connection::write_connect_out_to_file("c:\\varnel\\cache\\odbc.con",
                                                    "DSN=SqlVarnel;Database= download ;"),
              std::nullopt);

    listing({"Download", "dl2"});
    ASSERT_TRUE(setOdbcCon());
    ASSERT_EQ(st().published.gODBC_Database, " download ");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Download", "dl2"}));
    // " download " selects the entry "Download" at index 0, so the comparison trims blanks and
    // ignores case. The picked database keeps the raw " download ".
    EXPECT_EQ(list().currentIndex(), 0);
    EXPECT_EQ(steps->pickedDatabase(), " download ");
    // Selecting an entry during the fill does not count as the operator's pick.
    EXPECT_FALSE(steps->databasePicked());
    EXPECT_EQ(dialog->window()->lbDSNname->text().toStdString(), "DSN: SqlVarnel");
    EXPECT_FALSE(steps->connection().connected()) << "the list is read, then the connection closed";
    EXPECT_FALSE(steps->connection().holdsHandles());
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty()) << "no message while the form loads";
}

TEST_F(DatabaseList, ADatabaseNotListedSelectsTheFirstEntryAndKeepsItsName) {
    // Null and empty names are skipped. When no entry matches the connected database, index 0 is
    // selected and the picked name stays the connected one.
    listing({std::nullopt, "", "Alpha", "Beta"});
    ASSERT_TRUE(setOdbcCon());
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha", "Beta"})) << "Null and empty names are left out";
    EXPECT_EQ(list().currentIndex(), 0);
    EXPECT_EQ(steps->pickedDatabase(), st().published.gODBC_Database);
    EXPECT_FALSE(steps->databasePicked());
}

TEST_F(DatabaseList, ARefillAfterStartUpShowsTheSwitchHintOnce) {
    // Outside start-up, a fill shows the hint once, as an information box with the default title.
    load(loadedScene());
    listing({"Alpha"});
    ASSERT_TRUE(setOdbcCon());
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, kUseUlmaren);
    EXPECT_EQ(box.icon, platform::MsgIcon::Information);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
}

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
        // Each failure still closes the recordset and drops the connection's handles.
        EXPECT_FALSE(steps->connection().holdsHandles()) << "disconnected";
    }
}

TEST_F(DatabaseList, AConnectThatDoesNotSucceedLeavesTheListAlone) {
    // The stored database is "Other" and the prompt is set to cancel. The connect ends with
    // SQL_NO_DATA, no recordset is opened, and the list keeps what it had.
    ConnectionState connection = startedScene();
    connection.stored.g_regDataBase = "Other";
    load(duringStartUp(connection));
    list().addItem("Kept");
    prompt->cancelNext();
    const auto script = listing({"Alpha"});
    EXPECT_FALSE(setOdbcCon());
    EXPECT_EQ(lastStatus, SQL_NO_DATA);
    EXPECT_EQ(entries(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(script->opened, 0);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(DatabaseList, AgainstSqliteTheListQueryFailsAndNothingIsStored) {
    // SQLite connects with SQL_SUCCESS, but the sysdatabases query fails. The not-valid box shows
    // and the stored string is unchanged.
    const std::string stored = registryValue(kConnectionKey, "DOWNLOADOS");
    EXPECT_FALSE(setOdbcCon());
    EXPECT_EQ(lastStatus, SQL_SUCCESS);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kNotValid});
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), stored);
    EXPECT_FALSE(steps->connection().holdsHandles());
}

TEST_F(DatabaseList, AgainstPostgresTheExactQueryListsTheServersDatabases) {
    const auto pg = PostgresServer::fromEnvironment();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    addPostgresDataSource(*pg);
    // The connection uses the test server's own user and host, so the real query runs on
    // PostgreSQL.
    ConnectionState connection = startedScene();
    connection.stored.g_regUserId = pg->user;
    connection.stored.g_regPassword = pg->password;
    connection.stored.g_regServer = pg->host;
    load(duringStartUp(connection));

    ASSERT_TRUE(setOdbcCon());
    const auto names = entries();
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has("Download"));
    EXPECT_TRUE(has("dl2"));
    // The server's own databases are no product databases to sign on to.
    for (const char* own : {"master", "postgres", "template0", "template1"})
        EXPECT_FALSE(has(own)) << own;
    // The picked name is "master", a name the list leaves out, so it is kept as in the case of a
    // database not listed.
    EXPECT_EQ(steps->pickedDatabase(), "master");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(DatabaseList, APickRecordsTheDatabaseAndTheProviderBoxReachesTheRequest) {
    // After start-up, the operator's selection records the database, sets the picked flag and
    // shows the hint.
    load(loadedScene());
    list().addItems({"Alpha", "Beta"});
    sandbox.messageBoxes().clear();
    list().setCurrentIndex(1);
    EXPECT_EQ(steps->pickedDatabase(), "Beta");
    EXPECT_TRUE(steps->databasePicked());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kUseUlmaren});

    auto request = std::make_shared<components::LoginRequest>();
    steps->Component(request.get());
    QCheckBox& box = *dialog->window()->chkProvider;
    // The tri-state box maps to the request's DBProvider: Checked gives 1, PartiallyChecked gives
    // 2, Unchecked gives 0.
    const std::pair<Qt::CheckState, std::int32_t> states[] = {
        {Qt::Checked, 1}, {Qt::PartiallyChecked, 2}, {Qt::Unchecked, 0}};
    for (const auto& [state, provider] : states) {
        box.setCheckState(state);
        EXPECT_EQ(request->get_DBProvider(), provider);
    }
}

} // namespace
} // namespace varnel::test
