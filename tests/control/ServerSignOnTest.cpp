// The whole sign-on in a server environment, through the control and the dialog against the test
// PostgreSQL server: start-up connects and lists the server's databases, a database picked in the list
// is applied on OK (the stored strings, the data source, the cache file) and the operator signs on
// there; a first connect that fails ends the sign-on before the dialog appears.

#include "DialogDriver.h"

#include "components/server/ServerProvisioning.h"
#include "components/server/ServerSignOnSchema.h"
#include "components/session/SessionService.h"
#include "connection/ConnectionCache.h"
#include "control/ctlLogin.h"
#include "fixtures/KerberosRealm.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/StallingProxy.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"

#include <QComboBox>

#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

using namespace varnel;
using test::DialogDriver;

namespace {

// Base classes are built in the order listed, so OwnPostgresDatabase exists before DataSourceTest,
// and the constructor can pass serverDatabase() from the first base into the second.
class ServerSignOnTest : protected test::OwnPostgresDatabase, public test::DataSourceTest {
protected:
    ServerSignOnTest() : DataSourceTest(serverDatabase()) {}
    // Every test of this fixture is skipped when `database` is empty, so the test bodies use
    // database and postgres without checking them.
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
    }
};

} // namespace

// The picked database is not the one the environment was built on, so each store checked at the
// end shows the pick was written rather than left as it was.
TEST_F(ServerSignOnTest, APickedDatabaseIsAppliedOnOkAndTheOperatorSignsOnThere) {
    // OP1 exists only in the environment's database, and the test signs on as OP2, who exists only
    // in `other`. A successful session therefore shows the sign-on ran against the picked
    // database.
    sandbox.addOperator("OP1", "SECRET1");
    // A second product database on the same server, with an operator of its own.
    const test::PostgresDatabase other(*postgres);
    other.createProductSchema();
    {
        // This connection lives only in this block. It hashes OP2's password on the same
        // connection that inserts it, and it is closed before the control starts.
        platform::OdbcConnection db;
        db.connect(postgres->connectionString(other.name()));
        platform::OdbcStatement insert(db);
        insert.execute(components::kAddOperatorCall, {"OP2", components::serverPasswordHash(db, "SECRET2")});
    }

    DialogDriver driver;
    std::vector<std::string> listed;
    // The callback runs when the dialog shows. It copies the list before changing the selection,
    // so `listed` holds what start-up offered.
    driver.then([&](FrmPasswordWindow& w) {
        for (int i = 0; i < w.cmbDatabase->count(); ++i)
            listed.push_back(w.cmbDatabase->itemText(i).toStdString());
        // findText gives -1 for a name that is not listed, which clears the selection instead of
        // picking it. The list assertions below would then show why the sign-on failed.
        w.cmbDatabase->setCurrentIndex(w.cmbDatabase->findText(QString::fromStdString(other.name())));
        DialogDriver::signOn("OP2", "SECRET2")(w);
    });
    ctlLogin control;
    // get_newSession drives the whole sign-on, including the dialog through the driver's callback.
    // It yields a value that tests false when no session results.
    const auto session = control.get_newSession();
    ASSERT_TRUE(session) << "signed on in the picked database";
    EXPECT_NE(std::find(listed.begin(), listed.end(), database->name()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), other.name()), listed.end());
    // Nobody signs on to the server's own databases: they are not offered.
    for (const char* own : {"master", "postgres", "template0", "template1"})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), own), listed.end()) << own;

    // All three named strings under both keys must name the picked catalog. The trailing semicolon
    // in the search stops a longer name that starts with other.name() from matching.
    for (const char* key :
         {"Software\\Ostrane\\VARNEL\\ConnectionString", "Software\\Ostrane\\VARNELBackup\\ConnectionString"})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            EXPECT_NE(registryValue(key, name).find("Initial Catalog=" + other.name() + ";"),
                      std::string::npos)
                << key << " " << name;
    EXPECT_EQ(odbcIniValue("SqlVarnel", "Database"), other.name());
    const std::string cache = connection::readConnectionCache("c:\\varnel\\cache\\odbc.con");
    EXPECT_NE(cache.find("DATABASE=" + other.name()), std::string::npos);
    // The encryption setting is checked too, so a rewrite on OK that lost it would fail here.
    EXPECT_NE(cache.find("SSLmode=verify-full;"), std::string::npos) << "the cache keeps the encryption";
    EXPECT_EQ(sandbox.signOns().size(), 1u) << "recorded in the picked database";
}

// All three OKs happen within one showing of the dialog: two refusals, then the accepted one,
// recorded in boxesOnOk in that order.
TEST_F(ServerSignOnTest, OnlyTheProductsDatabasesAreListedAndTakenAndANameItCannotKeepIsRefused) {
    sandbox.addOperator("OP1", "SECRET1");
    // Any role that may create databases can make one that looks like the product's: its owner would
    // receive the operators' passwords.
    const std::string stranger = "stranger_" + database->name();
    const test::PostgresDatabase foreign(*postgres);
    foreign.createProductSchema();
    // After this the stranger role owns `foreign`. The owner change is undone after the sign-on,
    // because PostgreSQL will not drop a role that still owns a database.
    foreign.execute("CREATE ROLE " + stranger + " LOGIN CREATEDB PASSWORD 'Stranger-pw1'; ALTER DATABASE " +
                    foreign.name() + " OWNER TO " + stranger);
    // A database of the product's owner whose name the stored strings cannot carry.
    const std::string broken = database->name() + "\nbroken";
    // The name is quoted so the newline reaches the server as part of the name.
    database->execute("CREATE DATABASE \"" + broken + "\"");

    DialogDriver driver;
    std::vector<std::string> listed;
    std::vector<std::string> boxesOnOk;
    driver.then([&](FrmPasswordWindow& w) {
        for (int i = 0; i < w.cmbDatabase->count(); ++i)
            listed.push_back(w.cmbDatabase->itemText(i).toStdString());
        // pickAndOk adds the name to the combo when it is not listed, which is how the unlisted
        // foreign database still reaches OK. It compares the box count before and after OK to
        // record the newest box text, or "(no box)" when none appeared.
        const auto pickAndOk = [&](const std::string& name) {
            if (w.cmbDatabase->findText(QString::fromStdString(name)) < 0)
                w.cmbDatabase->addItem(QString::fromStdString(name));
            w.cmbDatabase->setCurrentIndex(w.cmbDatabase->findText(QString::fromStdString(name)));
            const auto before = sandbox.messageBoxes().shown().size();
            DialogDriver::signOn("OP1", "SECRET1")(w);
            boxesOnOk.push_back(sandbox.messageBoxes().shown().size() > before
                                    ? sandbox.messageBoxes().shown().back().text
                                    : "(no box)");
        };
        // Each refused with a box that says why; the dialog stays open.
        pickAndOk(broken);
        pickAndOk(foreign.name());
        // The product's own database signs on.
        pickAndOk(database->name());
    });
    ctlLogin control;
    const auto session = control.get_newSession();
    // Cleanup runs before any ASSERT, so an assertion that returns early cannot leave the extra
    // database and role on the shared server.
    database->execute("DROP DATABASE \"" + broken + "\"");
    foreign.execute("ALTER DATABASE " + foreign.name() + " OWNER TO " + postgres->user);
    {
        const test::PostgresDatabase cleanup(*postgres);
        cleanup.execute("DROP ROLE " + stranger);
    }

    ASSERT_TRUE(session);
    // A single showing shows the two refusals kept the same dialog open instead of ending the
    // sign-on.
    EXPECT_EQ(driver.showings(), 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), database->name()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), broken), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), foreign.name()), listed.end())
        << "a stranger's is not listed";
    ASSERT_EQ(boxesOnOk.size(), 3u);
    // rfind(prefix, 0) == 0 tests only that the text starts with the prefix; the rest of the
    // message is left free.
    EXPECT_EQ(boxesOnOk[0].rfind("The selected database cannot be used: its name holds a character", 0), 0u)
        << boxesOnOk[0];
    EXPECT_EQ(boxesOnOk[1].rfind("The selected database is not one of the product's", 0), 0u) << boxesOnOk[1];
    EXPECT_EQ(boxesOnOk[2], "(no box)");
    // The data source still names the product's database, so neither refused pick was applied.
    EXPECT_EQ(odbcIniValue("SqlVarnel", "Database"), database->name());
    EXPECT_EQ(sandbox.signOns().size(), 1u);
}

TEST_F(ServerSignOnTest, AFirstConnectThatFailsEndsTheSignOnBeforeTheDialogAppears) {
    // The stored string is overwritten with a wrong password before the control is built. The test
    // expects the control's first connect to fail with it.
    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS",
                                      "Provider=SQLOLEDB;Data Source=" + postgres->host +
                                          ";Initial Catalog=" + database->name() +
                                          ";User ID=" + postgres->user + ";Password=Wrong-pw;");
    DialogDriver driver;
    ctlLogin control;
    EXPECT_FALSE(control.get_newSession());
    EXPECT_EQ(driver.showings(), 0);
    // A failed start-up is reported through the same flag as a cancel by the operator.
    EXPECT_NE(control.get_OperatorCancelled(), 0);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0].rfind("Unable to connect to Varnel database server.", 0), 0u);
}

// OK is blocked on a table lock held by a second connection. A timer that fires 200 ms into the
// showing acts while OK waits and then releases the lock.
TEST_F(ServerSignOnTest, TheDialogStaysResponsiveWhileItsChecksWaitOnTheServerAndHoldsExitUntilThen) {
    sandbox.addOperator("OP1", "SECRET1");
    // Another session holds the operators' table: OK's count of operators waits on it.
    platform::OdbcConnection holder;
    holder.connect(postgres->connectionString(database->name()));
    // The transaction is held by pointer so the timer callback can commit it from inside the event
    // loop. That commit ends OK's wait.
    auto lock = std::make_unique<platform::OdbcTransaction>(holder);
    platform::OdbcStatement(holder).execute("LOCK TABLE users IN ACCESS EXCLUSIVE MODE");

    // The timer callback writes these fields; the checks after get_newSession returns read them.
    struct {
        bool ran = false;
        bool working = false;
        bool exitTakesClicks = false;
        QString name;
    } during;
    DialogDriver driver;
    driver.then([&](FrmPasswordWindow& w) {
        QTimer::singleShot(200, [&] {
            // The event loop runs while OK waits: the window can paint and take the Exit click.
            during.ran = true;
            during.working = w.working();
            // A second OK while the first still waits. The trace count at the end expects a single
            // btnOk_Click entry.
            QTest::mouseClick(w.BtnOK, Qt::LeftButton);
            // The typed "X" is expected not to reach the field, so the name stays "OP1".
            QTest::keyClicks(w.TxtUserName, "X");
            during.name = w.TxtUserName->text();
            during.exitTakesClicks = w.BtnExit->isEnabled();
            // The Exit click is expected to be held until OK's check finishes and then to end the
            // sign-on with no session.
            QTest::mouseClick(w.BtnExit, Qt::LeftButton);
            // The commit comes after the clicks, so every click happens while OK is still waiting.
            lock->commit();
        });
        DialogDriver::signOn("OP1", "SECRET1")(w);
    });
    ctlLogin control;
    const auto session = control.get_newSession();

    EXPECT_TRUE(during.ran) << "no event was handled while OK waited";
    EXPECT_TRUE(during.working);
    EXPECT_TRUE(during.exitTakesClicks);
    EXPECT_EQ(during.name, "OP1") << "typing waits too";
    EXPECT_FALSE(session) << "the held Exit ends the sign-on once the check is done";
    EXPECT_NE(control.get_OperatorCancelled(), 0);
    EXPECT_EQ(driver.showings(), 1);
    EXPECT_TRUE(sandbox.signOns().empty());
    const std::string trace = sandbox.traceText();
    std::size_t okClicks = 0;
    // Searching again from at + 1 counts each occurrence of the entry line in the trace.
    for (std::size_t at = trace.find("FUNCTION ENTRY :::btnOk_Click"); at != std::string::npos;
         at = trace.find("FUNCTION ENTRY :::btnOk_Click", at + 1))
        ++okClicks;
    EXPECT_EQ(okClicks, 1u) << "OK clicked again while waiting is not a second sign-on";
}

namespace {

// The server behind a proxy that can stall it; the environment is made through the proxy.
struct ServerBehindAProxy : test::OwnPostgresDatabase {
    std::optional<test::StallingProxy> proxy;
    // The constructor's initialiser list calls this after the ServerBehindAProxy base is built but
    // before DataSourceTest. The proxy takes the server's port and the data source gets the
    // proxy's, so every connection the environment makes passes through it. When serverDatabase()
    // yields nothing, no proxy is made and SetUp skips.
    std::optional<components::ServerDatabase> throughProxy() {
        auto server = serverDatabase();
        if (server) {
            proxy.emplace(server->port);
            server->port = proxy->port();
        }
        return server;
    }
};

class StallingServerTest : protected ServerBehindAProxy, public test::DataSourceTest {
protected:
    StallingServerTest() : DataSourceTest(throughProxy()) {}
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        // Both timeouts are 2 seconds; the time bounds in the tests below are sums built on these
        // values.
        sandbox.setSetting(outside::settings::LoginTimeout, "2");
        sandbox.setSetting(outside::settings::QueryTimeout, "2");
    }
};

} // namespace

TEST_F(StallingServerTest, AServerThatStallsInTheSignOnAfterOkEndsItWithinTheTwoTimeouts) {
    // A costly hash keeps the sign-on's call on the server long enough to stall in the middle of it.
    platform::OdbcStatement(*components::connectProductDatabase(sandbox.admin()))
        .execute("UPDATE sign_on_settings SET bcrypt_cost = 15");
    sandbox.addOperator("OP1", "SECRET1");

    std::chrono::steady_clock::time_point ok;
    DialogDriver driver;
    driver.then([&](FrmPasswordWindow& w) {
        // Each connection from now on stalls a second after it is made: the checks of OK are quicker,
        // the sign-on's call is not.
        proxy->forwardFor(std::chrono::milliseconds(1000));
        ok = std::chrono::steady_clock::now();
        DialogDriver::signOn("OP1", "SECRET1")(w);
    });
    ctlLogin control;
    EXPECT_FALSE(control.get_newSession());
    // The bound is traced from OK: 1 s of forwarding before the stall, plus 2 s login timeout,
    // plus 2 s query timeout, plus 4 s, giving 9 s.
    EXPECT_LT(std::chrono::steady_clock::now() - ok, std::chrono::seconds(1 + 2 + 2 + 4))
        << "the two timeouts, grace and margin";
    EXPECT_GE(proxy->stalled(), 1u);
    EXPECT_EQ(driver.showings(), 1);
    const std::string trace = sandbox.traceText();
    // HYT00 is the ODBC state for an expired timeout. Its presence shows the timeout, not the
    // proxy closing, ended the call.
    EXPECT_NE(trace.find("[HYT00] timeout expired"), std::string::npos) << trace;
}

TEST_F(StallingServerTest, AServerThatStallsAtStartUpEndsTheSignOnBeforeTheDialogAppears) {
    // A forwarding time of zero stalls each connection as soon as it is made, so the control's
    // first connect at start-up hangs.
    proxy->forwardFor(std::chrono::milliseconds(0));
    DialogDriver driver;
    ctlLogin control;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(control.get_newSession());
    // Without the forwarding window, the bound is the two 2-second timeouts plus 4 s, giving 8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 + 2 + 4));
    EXPECT_GE(proxy->stalled(), 1u);
    EXPECT_EQ(driver.showings(), 0);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0].rfind("Unable to connect to Varnel database server.", 0), 0u) << boxTexts()[0];
}

namespace {

// A trusted environment on the test server: made, and its operators kept, by the server's user with his
// Kerberos ticket; the workstation's ticket is got by each test.
struct AdministratorTicket : test::OwnPostgresDatabase {
    test::TempDir tickets;
    // realm is empty when the environment gives no Kerberos realm. trusted() then yields nothing
    // and SetUp skips.
    std::optional<test::KerberosRealm> realm = test::KerberosRealm::fromEnvironment();
    std::optional<test::UsingTicketCache> administrator;
    // The administrator's ticket goes into its own cache under the temp dir and is held in
    // `administrator` for the fixture's life. The environment is then made with the trusted flag
    // set and no password.
    std::optional<components::ServerDatabase> trusted() {
        auto server = serverDatabase();
        if (!server || !realm)
            return std::nullopt;
        administrator.emplace(realm->ticket(server->user, tickets.path() / "administrator"));
        server->trusted = true;
        server->password.clear();
        return server;
    }
};

class TrustedSignOnTest : protected AdministratorTicket, public test::DataSourceTest {
protected:
    TrustedSignOnTest() : DataSourceTest(trusted()) {}
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        if (!realm)
            GTEST_SKIP() << test::kNoKerberos;
    }
};

} // namespace

TEST_F(TrustedSignOnTest, TheWorkstationsTicketSignsOnThroughTheDialogAndWithoutOneTheBoxSaysKinit) {
    sandbox.addOperator("OP1", "SECRET1");
    const std::string workstation = components::workstationLogin();
    // The workstation login must start with this prefix; the ticket below is got for exactly that
    // name.
    ASSERT_EQ(workstation.rfind("varnel_ws_", 0), 0u) << workstation;
    const std::string stored = registryValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS");
    // The stored string carries host and port joined by a comma and Trusted_Connection, with no
    // user or password.
    EXPECT_EQ(stored, "Provider=SQLOLEDB;Data Source=" + postgres->host + "," + postgres->port +
                          ";Initial Catalog=" + database->name() + ";Trusted_Connection=Yes;");
    {
        // The workstation's ticket cache is in use only within this block. The second sign-on
        // below runs after it is gone.
        const test::UsingTicketCache ticket(realm->ticket(workstation, tickets.path() / "workstation"));
        DialogDriver driver;
        driver.then(DialogDriver::signOn("OP1", "SECRET1"));
        ctlLogin control;
        EXPECT_TRUE(control.get_newSession()) << sandbox.traceText();
        EXPECT_EQ(driver.showings(), 1);
    }
    EXPECT_EQ(sandbox.signOns().size(), 1u);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS"), stored)
        << "the strings stored on OK stay trusted, with no login";
    {
        // Nothing writes a ticket to this cache file, so the trusted connect has no ticket to use.
        const test::UsingTicketCache none("FILE:" + (tickets.path() / "none").string());
        DialogDriver driver;
        ctlLogin control;
        EXPECT_FALSE(control.get_newSession());
        EXPECT_EQ(driver.showings(), 0);
    }
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0].rfind("Unable to connect to Varnel database server.", 0), 0u) << boxTexts()[0];
    // Besides the usual prefix, the box must tell the operator to get a ticket with kinit.
    EXPECT_NE(boxTexts()[0].find("no Kerberos ticket for the trusted connection: get one with kinit"),
              std::string::npos)
        << boxTexts()[0];
}
