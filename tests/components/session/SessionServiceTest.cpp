/*
 * Checks two parts of the session component: turning a stored connection string into the ODBC
 * string given to the driver manager, and signing on through SessionManager::LOGIN against a
 * sandboxed product database. The string tests call odbcConnectionString directly and compare
 * exact output, or require platform::Error for any keyword outside the product's set. The
 * SessionServiceTest fixture gives each test a fresh ProductSandbox holding operator op1 and a
 * SessionManager whose login requests are filled by a helper. LOGIN returns a session on success,
 * nothing on a refusal, and throws platform::Error when the connection string, the database, its
 * journal or its server fails. Sign-on rows are read back from the sandbox as
 * "id|NAME|time|machine" strings.
 */
#include "components/session/SessionService.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/ProductSandbox.h"
#include "fixtures/SilentServer.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace varnel;

TEST(ConnectionStringForSession, StoredFormsBecomeOdbcStrings) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    // Keywords match in any case and provider or server pairs drop out. Initial Catalog becomes
    // DATABASE with its blanks trimmed (" DL " gives "DL"). A password ends at its first ";", so
    // "p;w;" gives "p". A trusted connection replaces the user and password. A braced value keeps
    // its braces with each "}" doubled, so "{b}}c" becomes "{{b}}}}c}".
    const Case cases[] = {
        {"Provider=SQLOLEDB;Data Source=SRV\\INST;Initial Catalog= DL ;User ID=sa;Password=p;w;",
         "DSN=SqlVarnel;DATABASE=DL;UID=sa;PWD=p;"},
        {"Data Source=SRV;Initial Catalog=Download;Trusted_Connection=yes;User ID=sa;Password=x;",
         "DSN=SqlVarnel;DATABASE=Download;Trusted_Connection=Yes;"},
        {"data source=A;password={b}}c;", "DSN=SqlVarnel;PWD={{b}}}}c};"},
        // A database with blanks: psqlODBC would keep braces as part of its name.
        {"Data Source=SRV;Initial Catalog=Sales 2024;", "DSN=SqlVarnel;DATABASE=Sales 2024;"},
    };
    // NOTE: no data source SqlVarnel here: it is named alone, and the driver manager says it is missing.
    for (const auto& c : cases)
        EXPECT_EQ(components::odbcConnectionString(c.stored, "SqlVarnel"), c.expected) << c.stored;
    // Without a Data Source or DSN there is nothing to name, so the conversion throws instead of
    // returning a string.
    EXPECT_THROW(components::odbcConnectionString("Initial Catalog=x;", "SqlVarnel"), platform::Error);
    // Nothing but the product's keywords reaches the driver manager from a stored string.
    for (const char* refused :
         {"Driver={SQLite3};Database=/x.db", "DRIVER=/tmp/x.so;", "DSN=Download;LoadExt=/tmp/x.so;",
          "DSN=Download;SAVEFILE=/tmp/f", "FILEDSN=/tmp/x.dsn;", "DSN=Download;UID=a;dsn=Other;",
          "Data Source=SRV;Initial Catalog=DL;\nDRIVER=/tmp/x.so", "Data Source=SRV;Encrypt=no;",
          "PWD=x};DSN="}) {
        // Each string must throw an Error whose description says "is refused"; returning at all
        // means the string was taken, and ADD_FAILURE records it without ending the loop. The list
        // covers driver and file keywords, an extension path, a second DSN spelled in another
        // case, a keyword hidden after a line break, an unknown keyword and a value with a stray
        // closing brace.
        try {
            components::odbcConnectionString(refused, "SqlVarnel");
            ADD_FAILURE() << "taken: " << refused;
        } catch (const platform::Error& error) {
            EXPECT_NE(error.description().find("is refused"), std::string::npos) << error.description();
        }
    }
}

// The third DatabaseLogin field marks a ticket login: it keeps the administrator's UID and turns
// the password into Trusted_Connection=Yes. A password login sets UID and PWD even over a stored
// trusted string.
TEST(ConnectionStringForSession, AnAdministratorsLoginTakesThePlaceOfTheStoredOneAndHisTicketOfAPassword) {
    // NOTE: first, since the driver manager reads where the data sources are once per process.
    const test::ProductSandbox sandbox;
    const components::DatabaseLogin withPassword{"admin", "pw"};
    const components::DatabaseLogin withTicket{"admin", "", true};
    const std::string trusted = "Data Source=SRV;Initial Catalog=DL;Trusted_Connection=Yes;";
    EXPECT_EQ(components::odbcConnectionString(trusted, "SqlVarnel", withPassword),
              "DSN=SqlVarnel;DATABASE=DL;UID=admin;PWD=pw;");
    EXPECT_EQ(components::odbcConnectionString(trusted, "SqlVarnel", withTicket),
              "DSN=SqlVarnel;DATABASE=DL;UID=admin;Trusted_Connection=Yes;");
    // A data source of the environment, named with the product's keywords alone.
    EXPECT_EQ(components::odbcConnectionString("DSN=Download;", "SqlVarnel"), "dsn=Download;");
    // The stored Trusted_Connection, UID=ws and PWD=x are all dropped, and the administrator's UID
    // and PWD take their place.
    EXPECT_EQ(components::odbcConnectionString("DSN=Download;Trusted_Connection=Yes;UID=ws;PWD=x;",
                                               "SqlVarnel", withPassword),
              "dsn=Download;UID=admin;PWD=pw;");
}

class SessionServiceTest : public ::testing::Test {
protected:
    // Runs before each test, so every test can sign on as op1 with SECRET1.
    void SetUp() override { sandbox.addOperator("op1", "SECRET1"); }

    // A request comes from the manager and carries its own attempt count across LOGIN calls, so a
    // test can reuse one request.
    std::shared_ptr<outside::ILoginRequest> request(const std::string& name, const std::string& password) {
        auto req = manager.get_LoginRequest();
        req->put_OperatorName(name);
        req->put_Password(password);
        return req;
    }

    // Declared before manager, so the sandbox is built first and outlives the manager.
    test::ProductSandbox sandbox;
    components::SessionManager manager;
};

TEST_F(SessionServiceTest, AcceptedSignOnIsRecordedOnItsContext) {
    // "Op1" matches the stored "op1", and the journal writes the name as "OP1".
    const auto session = manager.LOGIN(request("Op1", "SECRET1"));
    ASSERT_TRUE(session);
    const auto context = session->get_SessionContext();
    EXPECT_GT(context->get_ContextId(), 0);
    // LOGIN writes the row as it grants, with the machine field still empty.
    const std::string journaled = std::to_string(context->get_ContextId()) + "|OP1|" +
                                  components::formatSessionTime(session->get_SessionTime()) + "|";
    EXPECT_EQ(sandbox.signOns(), std::vector<std::string>{journaled})
        << "the grant is journaled as it is made";
    // RecordSignOn fills in the machine of the row already written: the check below expects one
    // row, not two.
    context->RecordSignOn(1, context->get_ContextId(), session->get_SessionTime(), "PC1");

    const auto rows = sandbox.signOns();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], std::to_string(context->get_ContextId()) + "|OP1|" +
                           components::formatSessionTime(session->get_SessionTime()) + "|PC1");
}

// Each refused LOGIN adds one to the request's count, 1 to 3. The accepted fourth call leaves it
// at 3.
TEST_F(SessionServiceTest, EachRefusalRaisesTheAttemptCount) {
    auto req = request("OP1", "WRONG");
    EXPECT_EQ(req->get_AttemptCount(), 0);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_FALSE(manager.LOGIN(req));
        EXPECT_EQ(req->get_AttemptCount(), attempt);
    }
    req->put_Password("SECRET1");
    EXPECT_TRUE(manager.LOGIN(req));
    EXPECT_EQ(req->get_AttemptCount(), 3) << "an accepted sign-on does not count";
}

TEST_F(SessionServiceTest, NamesAndPasswordsAreDataNotSql) {
    // Quote and comment characters, an unknown name and an empty name are all refused rather than
    // matching a row.
    const char* names[] = {"X' OR '1'='1", "OP1' --", "UNKNOWN", ""};
    for (const char* name : names)
        EXPECT_FALSE(manager.LOGIN(request(name, "' OR '1'='1"))) << name;
    // The name matched regardless of case above, but the password must match exactly.
    EXPECT_FALSE(manager.LOGIN(request("OP1", "secret1"))) << "passwords compare exactly";
}

TEST_F(SessionServiceTest, MissingConnectionStringOrDatabaseIsAnError) {
    // An empty stored string throws, and so does a DSN the sandbox's odbc.ini does not define.
    // Neither is treated as a refused sign-on.
    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS", "");
    EXPECT_THROW(manager.LOGIN(request("OP1", "SECRET1")), platform::Error);

    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS",
                                      "DSN=Nowhere;");
    EXPECT_THROW(manager.LOGIN(request("OP1", "SECRET1")), platform::Error);
}

TEST_F(SessionServiceTest, DownloadDatabasePathNamesTheFileNotTheConnectionString) {
    // Reports the path of the sandbox's database file.
    EXPECT_EQ(manager.get_LoginRequest()->get_DownloadDatabasePath(), sandbox.databaseFile().string());
}

TEST_F(SessionServiceTest, AGrantWhoseJournalCannotBeWrittenIsNoGrant) {
    {
        const auto db = components::connectProductDatabase();
        platform::OdbcStatement(*db).execute("DROP TABLE sign_ons");
    }
    // Without the sign_ons table the grant cannot be journaled, so LOGIN must throw an Error
    // saying "not granted" rather than return a session.
    try {
        manager.LOGIN(request("OP1", "SECRET1"));
        FAIL() << "granted without a journal";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find("not granted"), std::string::npos) << e.what();
    }
}

TEST_F(SessionServiceTest, ACatalogThatIsNoDatabaseFileIsAFaultAndNoFileIsMade) {
    // A server-style string over the data source of local files names the catalog as a file.
    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS",
                                      "Data Source=.;Initial Catalog=Prod;");
    const std::filesystem::path before = std::filesystem::current_path();
    // With the sandbox directory as working directory, a catalog read as a relative file would be
    // created there as "Prod". The working directory is restored before the check, because
    // EXPECT_THROW does not end the test.
    std::filesystem::current_path(sandbox.dir());
    EXPECT_THROW(manager.LOGIN(request("OP1", "SECRET1")), platform::Error);
    std::filesystem::current_path(before);
    EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "Prod"));
}

TEST_F(SessionServiceTest, AServerThatNeverAnswersIsAFaultOnceTheLoginTimeoutEnds) {
    // Defines a data source "Silent" in the sandbox's system odbc.ini pointing at the silent
    // server's port. The login timeout is set to one second, so LOGIN must throw an Error that
    // names the unreachable database and a timeout instead of waiting.
    const test::SilentServer silent;
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set("Silent", "Driver", "PostgreSQL");
    sources.set("Silent", "Servername", "127.0.0.1");
    sources.set("Silent", "Port", silent.port());
    sources.set("Silent", "Database", "product");
    sources.save();
    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS",
                                      "DSN=Silent;UID=u;PWD=p;");
    sandbox.setSetting(outside::settings::LoginTimeout, "1");
    try {
        manager.LOGIN(request("OP1", "SECRET1"));
        FAIL() << "signed on to a server that never answered";
    } catch (const platform::Error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("The product database cannot be reached: "), std::string::npos) << what;
        EXPECT_NE(what.find("timeout"), std::string::npos) << what;
    }
}
