// The sign-on flow's steps behind the login form, without a form: start-up's data work, and each check
// of OK with its outcome (every refusal as one), on local database files and on the test PostgreSQL
// server; an accepted OK fills the request, a refused one leaves the stored settings as they were.

#include "control/DialogSteps.h"
#include "components/session/SessionService.h"
#include "fixtures/MsdeSubscriberDouble.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/SilentServer.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;

namespace {

constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";

class DialogStepsTest : public test::DataSourceTest {
protected:
    explicit DialogStepsTest(const std::optional<components::ServerDatabase>& server = std::nullopt)
        : DataSourceTest(server) {}

    // The steps as the dialog's start-up leaves them (on a server: connected, the list read, the
    // connection formed), with the request of the showing.
    void startUp(DatabaseChoices* listed = nullptr) {
        const support::Tracer trace(support::kFormSource + "Form_Load");
        ASSERT_TRUE(steps.openStores(trace));
        steps.prepareCacheFolder(trace);
        steps.EnableHybrid();
        if (steps.dataSourceKind() == 1) {
            steps.InitConnectionString();
            ASSERT_EQ(steps.connect(platform::vbFalse, nullptr), SQL_SUCCESS) << boxTexts().size();
            DatabaseChoices choices;
            ASSERT_TRUE(steps.listDatabases(choices));
            if (listed)
                *listed = choices;
            steps.nameConnectedDatabase();
            steps.clearPick();
            steps.disconnect();
            EXPECT_EQ(steps.msdeServerAtStartUp(), std::nullopt);
        }
        steps.Component(request);
    }

    // The checks of OK in the form's order, with the name and password typed; the first refusal, or
    // Passed when the sign-on was accepted.
    OkCheck ok(const std::string& name = "OP1", const std::string& password = "SECRET1") {
        const support::Tracer trace(support::kFormSource + "btnOk_Click");
        OkCheck outcome = steps.checkMsde();
        if (outcome == OkCheck::Passed)
            outcome = steps.checkCompatibility(trace);
        if (outcome == OkCheck::Passed)
            outcome = steps.checkOperators(trace);
        if (outcome == OkCheck::Passed) {
            steps.takeOperatorName(name, trace);
            outcome = steps.checkPrivilege();
        }
        if (outcome == OkCheck::Passed)
            steps.accept(password, trace);
        return outcome;
    }

    // What the request holds for the session service.
    std::string password() const { return dynamic_cast<components::LoginRequest&>(*request).password(); }

    DialogSteps steps;
    std::shared_ptr<outside::ILoginRequest> request =
        platform::newObject<outside::IConnector>(outside::CLSID_Connector)
            ->get_SessionManager()
            ->get_LoginRequest();
};

} // namespace

TEST_F(DialogStepsTest, OnLocalFilesEachRefusalOfOkIsAnOutcome) {
    startUp();
    EXPECT_EQ(steps.dataSourceKind(), 0);
    EXPECT_EQ(ok(), OkCheck::NoOperators);
    EXPECT_EQ(password(), "") << "a refused OK hands nothing on";

    sandbox.addOperator("OP1", "SECRET1");
    EXPECT_EQ(ok(), OkCheck::Passed);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
    EXPECT_EQ(password(), "SECRET1");
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");

    {
        platform::OdbcConnection db;
        db.connect("DSN=Download;");
        platform::OdbcStatement(db).execute("UPDATE schema_version SET version = 99");
    }
    EXPECT_EQ(ok(), OkCheck::NotAProductDatabase);

    test::MsdeSubscriberDouble::install();
    EXPECT_EQ(ok(), OkCheck::MsdeServer);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty()) << "the steps show nothing: the form does";
}

namespace {

class ServerDialogStepsTest : protected test::OwnPostgresDatabase, public DialogStepsTest {
protected:
    ServerDialogStepsTest() : DialogStepsTest(serverDatabase()) {}
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        sandbox.addOperator("OP1", "SECRET1");
    }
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
        if (server) {
            const test::SilentServer gone;
            server->failoverPartners = {{server->host, server->port}};
            server->port = gone.port();
        }
        return server;
    }
};

} // namespace

TEST_F(FailoverDialogStepsTest, StartUpTheListAndTheChecksOfOkReachThePartnerThatTakesWrites) {
    DatabaseChoices choices;
    startUp(&choices);
    EXPECT_NE(std::find(choices.names.begin(), choices.names.end(), database->name()), choices.names.end());
    // The cache of that connection leads there again.
    ASSERT_TRUE(std::filesystem::exists(sandbox.dir() / "drive_c/varnel/cache/odbc.con"));
    EXPECT_EQ(steps.connect(platform::vbFalse, nullptr), SQL_SUCCESS);
    steps.disconnect();
    steps.pickDatabase(database->name());
    EXPECT_EQ(ok(), OkCheck::Passed);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
}

TEST_F(ServerDialogStepsTest, APickThatIsNoProductDatabaseIsRefusedAndStoresNothing) {
    startUp();
    EXPECT_EQ(steps.dataSourceKind(), 1);
    EXPECT_EQ(steps.checkedServer(), postgres->host + "," + postgres->port);
    const test::PostgresDatabase other(*postgres);
    const std::string before = stored();
    steps.pickDatabase(other.name());
    EXPECT_EQ(ok(), OkCheck::NotAProductDatabase);
    EXPECT_EQ(stored(), before);

    steps.pickDatabase(database->name());
    EXPECT_EQ(ok(), OkCheck::Passed);
    EXPECT_EQ(request->get_OperatorName(), "OP1");
}

TEST_F(ServerDialogStepsTest, ALoginThatMayNotSignOperatorsOnIsNotPrivileged) {
    // It may count the operators, not sign them on.
    const std::string role = "r" + database->name();
    database->execute("CREATE ROLE " + role + " LOGIN PASSWORD 'Role-pw1'; GRANT SELECT ON operator_count, " +
                      "schema_version TO " + role);
    for (const char* key : {kConnectionKey, "Software\\Ostrane\\VARNELBackup\\ConnectionString"})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            platform::RegistryStore::setValue(key, name,
                                              "Provider=SQLOLEDB;Data Source=" + postgres->host +
                                                  ";Initial Catalog=" + database->name() +
                                                  ";User ID=" + role + ";Password=Role-pw1;");
    startUp();
    EXPECT_EQ(ok(), OkCheck::NotPrivileged);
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
              OkCheck::ServerUnreachable);
}
