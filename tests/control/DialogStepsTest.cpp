// The sign-on flow's dialog actions without a form: start-up, the list and OK with each of their outcomes
// (every refusal as one), on local database files and on the test PostgreSQL server; an accepted OK fills
// the request, a refused one leaves the stored settings as they were. The form's side is a recording view.

#include "control/DialogSteps.h"
#include "components/session/SessionService.h"
#include "fixtures/MsdeSubscriberDouble.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/SilentServer.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;
using support::NoticeKind;

namespace {

// Registry key of the stored connection strings; the server tests read its DOWNLOADOS value and
// overwrite its named values.
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";

// The form's side of the actions, recorded (a test double at the seam between the flow and the form):
// what is shown, listed, selected and focused. A selection is the operator's click, as in the form.
class RecordingView final : public DialogView {
public:
    explicit RecordingView(SignOnActions& flow) : flow_(flow) {}

    // Keeps only the kind of each notice and always answers false.
    bool show(const support::Notice& notice) override {
        shown.push_back(notice.kind);
        return false;
    }
    // Counts only the times input is held, never the releases; waits == 1 means a single hold.
    void waiting(bool on) override { waits += on ? 1 : 0; }
    void fillDatabases(const std::vector<std::string>& names) override { databases = names; }
    // An index past the filled list is refused; otherwise the name goes straight to the flow's
    // pickDatabase, as an operator's click on the list would.
    bool selectDatabase(int index) override {
        if (index >= static_cast<int>(databases.size()))
            return false;
        flow_.pickDatabase(databases[static_cast<std::size_t>(index)]);
        return true;
    }
    void showDatabaseList() override {}
    void showDataSourceName(const std::string& name) override { dataSourceName = name; }
    void showDatabaseFile(const std::string& path) override { databaseFile = path; }
    // Every file prompt ends as the operator's Cancel, raised as the common dialog's cancel error.
    ChosenFile chooseDatabaseFile(const std::string&) override {
        throw platform::Error(platform::errnum::CommonDialogCancel, "Cancel was selected.");
    }
    void focusOperatorName() override {}
    void unload() override { isLoaded = false; }
    bool loaded() const override { return isLoaded; }
    platform::WindowHandle promptParent() const override { return nullptr; }
    void giveUp(bool) override { gaveUp = true; }

    std::vector<NoticeKind> shown;
    std::vector<std::string> databases;
    std::string dataSourceName;
    std::string databaseFile;
    int waits = 0;
    bool isLoaded = true;
    bool gaveUp = false;

private:
    SignOnActions& flow_;
};

// Each test gets a DataSourceTest environment, with local database files by default or the server
// passed in. Members are built in declaration order: steps, then the view that holds a reference
// to it, then a login request from a fresh connector's session manager.
class DialogStepsTest : public test::DataSourceTest {
protected:
    explicit DialogStepsTest(const std::optional<components::ServerDatabase>& server = std::nullopt)
        : DataSourceTest(server) {}

    // Start-up as the form runs it, with the request of the showing.
    void startUp() {
        // The tracer carries the form's load handler name, so the trace reads as the form's own
        // start-up.
        const support::Tracer trace(support::kFormSource + "Form_Load");
        // The request is handed over before start-up, so that an accepted OK can fill it.
        steps.Component(request.get());
        const std::optional<StartUpFacts> facts = steps.startUp(trace);
        // ASSERT_ in this void helper returns only from startUp; the calling test carries on with
        // whatever state start-up left.
        ASSERT_TRUE(facts);
        steps.connectAtStartUp(view, false, trace);
        // activated is told whether the list stayed empty, which on local files it does.
        steps.activated(view.databases.empty());
    }

    // OK with the name and password typed.
    OkOutcome ok(const std::string& name = "OP1", const std::string& password = "SECRET1",
                 std::function<bool()> exitHeld = {}) {
        // An empty exitHeld means Exit is never pressed while a check waits.
        return steps.ok({name, password, std::move(exitHeld)},
                        support::Tracer(support::kFormSource + "btnOk_Click"));
    }
    // What OK shows first; nullopt when it shows nothing.
    static std::optional<NoticeKind> said(const OkOutcome& outcome) {
        if (outcome.notices.empty())
            return std::nullopt;
        return outcome.notices.front().kind;
    }

    // What the request holds for the session service.
    std::string password() const { return dynamic_cast<components::LoginRequest&>(*request).password(); }

    DialogSteps steps;
    RecordingView view{steps};
    std::shared_ptr<outside::ILoginRequest> request =
        platform::newObject<outside::IConnector>(outside::CLSID_Connector)
            ->get_SessionManager()
            ->get_LoginRequest();
};

} // namespace

// One sequence over the same steps: each OK starts from the state the previous ones left, so the
// retry counter and the operator added midway depend on this order.
TEST_F(DialogStepsTest, OnLocalFilesEachOutcomeOfOk) {
    startUp();
    EXPECT_EQ(steps.dataSourceKind(), 0);
    EXPECT_NE(view.databaseFile.find("Download.mdb"), std::string::npos);
    EXPECT_TRUE(view.shown.empty());

    OkOutcome outcome = ok();
    EXPECT_EQ(said(outcome), NoticeKind::NoOperatorsInDatabaseFiles);
    EXPECT_EQ(outcome.ending, OkEnding::StaysOpen);
    EXPECT_TRUE(outcome.reachesCommonEnd);
    EXPECT_EQ(password(), "") << "a refused OK hands nothing on";

    // With an operator present, the refusals that follow come from the name and password checks
    // instead of the empty operator table.
    sandbox.addOperator("OP1", "SECRET1");
    outcome = ok("", "SECRET1");
    EXPECT_EQ(said(outcome), NoticeKind::OperatorNameMissing);
    EXPECT_TRUE(outcome.focusOperatorName);
    EXPECT_FALSE(outcome.operatorNamed);

    // Empty passwords: the hint twice, then the attempts are used up and the dialog ends as cancelled.
    for (int press = 0; press < 2; ++press) {
        outcome = ok("OP1", "");
        EXPECT_TRUE(outcome.retryHint);
        EXPECT_TRUE(outcome.notices.empty());
        EXPECT_EQ(outcome.ending, OkEnding::StaysOpen);
        // The counter starts at 1 and each empty-password OK raises it, so the two presses read 2
        // and 3; the third empty press below reaches the maximum and resets it to 1.
        EXPECT_EQ(steps.retryCount(), press + 2);
    }
    outcome = ok("OP1", "");
    EXPECT_EQ(said(outcome), NoticeKind::MaximumAttempts);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.ending, OkEnding::Ends);
    EXPECT_EQ(steps.retryCount(), 1);

    // Exit pressed while a check waits: the checks end there, nothing shown, no common end.
    outcome = ok("OP1", "SECRET1", [] { return true; });
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(outcome.ending, OkEnding::StaysOpen);
    EXPECT_FALSE(outcome.reachesCommonEnd);
    EXPECT_EQ(password(), "");

    outcome = ok();
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(outcome.ending, OkEnding::Ends);
    EXPECT_TRUE(outcome.operatorNamed);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
    EXPECT_EQ(password(), "SECRET1");
    // An accepted OK on local files also stores Hybrid as "1" in the registry.
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");

    {
        // Changing the schema version behind the Download data source makes the next OK refuse
        // that database as not a product database.
        platform::OdbcConnection db;
        db.connect("DSN=Download;");
        platform::OdbcStatement(db).execute("UPDATE schema_version SET version = 99");
    }
    EXPECT_EQ(said(ok()), NoticeKind::NotAProductDatabase);

    // With the subscriber double installed, OK reports NoticeKind::MsdeServer and ends the dialog
    // as cancelled instead of leaving it open.
    test::MsdeSubscriberDouble::install();
    outcome = ok();
    EXPECT_EQ(said(outcome), NoticeKind::MsdeServer);
    EXPECT_EQ(outcome.ending, OkEnding::Cancelled);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty()) << "the actions show nothing: the form does";
}

TEST_F(DialogStepsTest, AListThatCannotBeReadIsNotAValidDataSource) {
    // Database files answer no list query.
    addSqliteDataSource();
    // A bare Scene with only the stores marked open, and no start-up, so connectAndList runs on a
    // fresh connection.
    DialogSteps::Scene scene;
    scene.storesOpen = true;
    DialogSteps listing(std::move(scene));
    RecordingView listView(listing);
    listing.prepareCacheFolder(support::Tracer("test"));
    std::int32_t code = -7;
    EXPECT_FALSE(listing.connectAndList(listView, code, false));
    // The call overwrote code with SQL_SUCCESS, so the connect itself worked and the refusal came
    // from the list query.
    EXPECT_EQ(code, SQL_SUCCESS);
    EXPECT_EQ(listView.shown, std::vector<NoticeKind>{NoticeKind::NotAValidDataSource});
    EXPECT_EQ(listView.waits, 1) << "input is held while the connect waits";
    EXPECT_FALSE(listing.connection().holdsHandles()) << "nothing is left open";
}

namespace {

// OwnPostgresDatabase is listed first and so is built before DialogStepsTest, which lets the
// constructor pass serverDatabase() on.
class ServerDialogStepsTest : protected test::OwnPostgresDatabase, public DialogStepsTest {
protected:
    ServerDialogStepsTest() : DialogStepsTest(serverDatabase()) {}
    void SetUp() override {
        // Skips when no test server is configured; otherwise every test starts with operator OP1
        // and password SECRET1 in the database.
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        sandbox.addOperator("OP1", "SECRET1");
    }
    // The stored DOWNLOADOS connection string, compared before and after a refused OK.
    std::string stored() const { return registryValue(kConnectionKey, "DOWNLOADOS"); }
};

} // namespace

namespace {

// A site of two servers whose first is down (nothing listens at its port), the test server its partner.
class FailoverDialogStepsTest : protected test::OwnPostgresDatabase, public DialogStepsTest {
protected:
    FailoverDialogStepsTest() : DialogStepsTest(withFirstServerDown(serverDatabase())) {}
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        sandbox.addOperator("OP1", "SECRET1");
    }
    static std::optional<components::ServerDatabase>
    withFirstServerDown(std::optional<components::ServerDatabase> server) {
        // The SilentServer only lends a port. That port becomes the first server, and the real
        // host and port become its only failover partner. gone is destroyed when the block ends,
        // before the returned server is used.
        if (server) {
            const test::SilentServer gone;
            server->failoverPartners = {{server->host, server->port}};
            server->port = gone.port();
        }
        return server;
    }
};

} // namespace

// Start-up, the list, a second connectAndList and OK all succeed although the configured first
// server is down.
TEST_F(FailoverDialogStepsTest, StartUpTheListAndTheChecksOfOkReachThePartnerThatTakesWrites) {
    startUp();
    EXPECT_TRUE(view.shown.empty());
    EXPECT_NE(std::find(view.databases.begin(), view.databases.end(), database->name()),
              view.databases.end());
    // The cache of that connection leads there again.
    ASSERT_TRUE(std::filesystem::exists(sandbox.dir() / "drive_c/varnel/cache/odbc.con"));
    std::int32_t code = -7;
    // A new connect after start-up must still reach the partner, this time with the cached
    // connection in place.
    EXPECT_TRUE(steps.connectAndList(view, code, false));
    EXPECT_EQ(code, SQL_SUCCESS);
    steps.pickDatabase(database->name());
    const OkOutcome outcome = ok();
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(outcome.ending, OkEnding::Ends);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
}

TEST_F(ServerDialogStepsTest, StartUpListsAndSelectsTheConnectedDatabaseAndAPickIsChecked) {
    startUp();
    EXPECT_EQ(steps.dataSourceKind(), 1);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.dataSourceName, "SqlVarnel");
    EXPECT_NE(std::find(view.databases.begin(), view.databases.end(), database->name()),
              view.databases.end());
    EXPECT_EQ(steps.pickedDatabase(), database->name()) << "the connected database is shown";
    EXPECT_FALSE(steps.databasePicked()) << "what start-up shows is no pick to apply";
    // Start-up forms the server as host,port, the comma form the stored connection strings use.
    EXPECT_EQ(steps.connection().state().formed.g_ODBCServer, postgres->host + "," + postgres->port);
    // What start-up shows comes without a connection left open.
    EXPECT_FALSE(steps.connection().connected());

    // A second database on the same server that holds no product schema; picking it must be
    // refused with the stored string untouched.
    const test::PostgresDatabase other(*postgres);
    const std::string before = stored();
    steps.pickDatabase(other.name());
    EXPECT_EQ(said(ok()), NoticeKind::NotAProductDatabase);
    EXPECT_EQ(stored(), before);

    steps.pickDatabase(database->name());
    const OkOutcome outcome = ok();
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(outcome.ending, OkEnding::Ends);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
}

TEST_F(ServerDialogStepsTest, AStartUpWhoseConnectFailsSaysSoAndUnloads) {
    // Both the main and the backup connection strings get a wrong password, so start-up has no
    // store that connects.
    for (const char* key : {kConnectionKey, "Software\\Ostrane\\VARNELBackup\\ConnectionString"})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            platform::RegistryStore::setValue(
                key, name,
                "Provider=SQLOLEDB;Data Source=" + postgres->host + ";Initial Catalog=" + database->name() +
                    ";User ID=" + postgres->user + ";Password=Wrong-" + postgres->password + ";");
    startUp();
    EXPECT_EQ(view.shown, std::vector<NoticeKind>{NoticeKind::ConnectFailed});
    // A failed start-up connect unloads the view and fills no list.
    EXPECT_FALSE(view.isLoaded);
    EXPECT_TRUE(view.databases.empty());
}

TEST_F(ServerDialogStepsTest, ALoginThatMayNotSignOperatorsOnIsNotPrivileged) {
    // It may count the operators, not sign them on.
    const std::string role = "r" + database->name();
    // The role name is built from the database's name, so each test database gets its own role;
    // the role gets only SELECT on the two tables behind the operator count and the schema check.
    database->execute("CREATE ROLE " + role + " LOGIN PASSWORD 'Role-pw1'; GRANT SELECT ON operator_count, " +
                      "schema_version TO " + role);
    for (const char* key : {kConnectionKey, "Software\\Ostrane\\VARNELBackup\\ConnectionString"})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            platform::RegistryStore::setValue(key, name,
                                              "Provider=SQLOLEDB;Data Source=" + postgres->host +
                                                  ";Initial Catalog=" + database->name() +
                                                  ";User ID=" + role + ";Password=Role-pw1;");
    startUp();
    EXPECT_EQ(said(ok()), NoticeKind::NotPrivileged);
    // Roles belong to the whole server, not to one database, so the role is stripped and dropped
    // here; this runs only if nothing above stopped the test.
    database->execute("REVOKE ALL ON operator_count, schema_version FROM " + role + "; DROP OWNED BY " +
                      role + "; DROP ROLE " + role);
}

TEST_F(ServerDialogStepsTest, AServerThatCannotBeReachedIsAnOutcome) {
    // The steps as start-up left them, while the server stopped answering on its port.
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set("SqlVarnel", "Port", "1");
    sources.save();
    DialogSteps::Scene scene;
    scene.storesOpen = true;
    scene.connection.gODBC = 1;
    scene.connection.formed.g_ODBCServer = postgres->host;
    scene.connection.formed.g_ODBCUserId = postgres->user;
    scene.connection.formed.g_ODBCPassword = postgres->password;
    scene.m_strChangeDBName = database->name();
    DialogSteps stopped(scene);
    EXPECT_EQ(stopped.checkCompatibility(support::Tracer(support::kFormSource + "btnOk_Click")),
              NoticeKind::ServerUnreachable);
}
