// The sign-on on the PostgreSQL server: the workstation's login reaches the operators and the journal
// only through the server's functions, which throttle a source after repeated failures without telling
// the caller and let a login complete only its own grant's row, and an environment of the first release
// is brought to this one by upgrade.

#include "components/server/OperatorAdministration.h"
#include "components/server/ProductEnvironment.h"
#include "components/server/ProductSchema.h"
#include "components/server/ServerProvisioning.h"
#include "components/server/ServerSignOnSchema.h"
#include "components/session/SessionService.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/ProductSandbox.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/RegistryStore.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class ServerSignOnTest : protected test::OwnPostgresDatabase, public ::testing::Test {
protected:
    void SetUp() override {
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        sandbox.emplace(serverDatabase());
        sandbox->addOperator("op1", "SECRET1");
    }

    bool signsOn(const std::string& name, const std::string& password) {
        auto request = manager.get_LoginRequest();
        request->put_OperatorName(name);
        request->put_Password(password);
        return manager.LOGIN(request) != nullptr;
    }

    // What the server's function answers the caller: granted, context id, session time.
    static std::string answer(platform::OdbcConnection& db, const std::string& name,
                              const std::string& password) {
        platform::OdbcStatement call(db);
        call.execute(components::kSignOnCall, {name, password, "PC1"});
        EXPECT_TRUE(call.fetch());
        return call.text(1).value_or("NULL") + "|" + call.text(2).value_or("NULL") + "|" +
               call.text(3).value_or("NULL");
    }

    // A connection as the login of another workstation environment on the same database.
    std::unique_ptr<platform::OdbcConnection> otherWorkstation() {
        const auto admin = components::connectProductDatabase(sandbox->admin());
        std::vector<std::string> notes;
        const auto login = components::createWorkstationLogin(*admin, notes);
        auto db = std::make_unique<platform::OdbcConnection>();
        db->connect(postgres->connectionString(database->name(), login.user, login.password));
        return db;
    }

    std::optional<test::ProductSandbox> sandbox;
    components::SessionManager manager;
};

} // namespace

TEST_F(ServerSignOnTest, TheGrantsRowStaysWhenTheServerDropsTheSessionBeforeItIsCompleted) {
    auto req = manager.get_LoginRequest();
    req->put_OperatorName("op1");
    req->put_Password("SECRET1");
    const auto session = manager.LOGIN(req);
    ASSERT_TRUE(session);
    // The server ends every other connection to the database: the session's among them.
    {
        const auto admin = components::connectProductDatabase();
        platform::OdbcStatement(*admin).execute(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
            "pid <> pg_backend_pid()");
    }
    const auto context = session->get_SessionContext();
    EXPECT_ANY_THROW(context->RecordSignOn(1, context->get_ContextId(), session->get_SessionTime(), "PC1"));
    const auto rows = sandbox->signOns();
    ASSERT_EQ(rows.size(), 1u);
    // The server writes the grant's row with the workstation's name.
    EXPECT_EQ(rows[0].rfind(std::to_string(context->get_ContextId()) + "|OP1|" +
                                components::formatSessionTime(session->get_SessionTime()) + "|",
                            0),
              0u)
        << rows[0];
    EXPECT_EQ(rows[0].find("PC1"), std::string::npos) << rows[0];
}

TEST_F(ServerSignOnTest, TheWorkstationsLoginCannotReadTheOperatorsNorChangeThem) {
    const auto workstation = components::connectProductDatabase();
    const char* refused[] = {
        "SELECT * FROM users",
        "SELECT name FROM users",
        "SELECT password_hash FROM users WHERE name = 'OP1'",
        "SELECT COUNT(*) FROM users",
        "SELECT * FROM sign_on_failures",
        "UPDATE sign_on_settings SET max_failures = 1000",
        "INSERT INTO users (name, password_hash) VALUES ('X', 'Y')",
        "SELECT varnel_add_operator('X', 'PASS1')",
        "SELECT varnel_set_password('OP1', 'PASS1')",
        "SELECT varnel_remove_operator('OP1')",
        // Nor the journal: no name of an operator comes out of it, no row of another workstation changes.
        "SELECT * FROM sign_ons",
        "SELECT operator_name FROM sign_ons",
        "UPDATE sign_ons SET computer_name = 'FORGED'",
        "INSERT INTO sign_ons VALUES (1, 'OP1', '2026-01-01 00:00:00', 'FORGED')",
        "DELETE FROM sign_ons",
        "SELECT * FROM sign_on_pending",
    };
    for (const char* sql : refused) {
        try {
            platform::OdbcStatement(*workstation).execute(sql);
            ADD_FAILURE() << "allowed: " << sql;
        } catch (const platform::OdbcError& error) {
            EXPECT_NE(error.description().find("permission denied"), std::string::npos)
                << sql << ": " << error.description();
        }
    }
    platform::OdbcStatement count(*workstation);
    count.execute("SELECT operators FROM operator_count");
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.text(1), "1") << "the dialog counts the operators";
    EXPECT_TRUE(signsOn("op1", "SECRET1"));
    EXPECT_FALSE(signsOn("op1", "WRONG"));
}

TEST_F(ServerSignOnTest, FailuresThrottleTheirSourceAloneAndThrottledLooksLikeAnyRefusal) {
    const auto admin = components::connectProductDatabase(sandbox->admin());
    platform::OdbcStatement(*admin).execute("UPDATE sign_on_settings SET max_failures = 3");
    const auto workstation = components::connectProductDatabase();
    const auto elsewhere = otherWorkstation();
    const std::string refusal = "0|NULL|NULL";
    EXPECT_EQ(answer(*workstation, "NOBODY", "SECRET1"), refusal);
    for (int failure = 1; failure <= 3; ++failure)
        EXPECT_EQ(answer(*workstation, "OP1", "WRONG"), refusal) << failure;
    // This source has had its guesses for the window: even the right password is refused, alike.
    for (int guess = 1; guess <= 5; ++guess)
        EXPECT_EQ(answer(*workstation, "OP1", "SECRET1"), refusal) << guess;
    EXPECT_FALSE(signsOn("op1", "SECRET1"));
    // The operator is not locked out of the other workstations, and a grant there lifts nothing here.
    EXPECT_EQ(answer(*elsewhere, "OP1", "SECRET1").substr(0, 2), "1|");
    EXPECT_EQ(answer(*workstation, "OP1", "SECRET1"), refusal);

    // The window passes: the source may try again, and a grant forgets its earlier failures.
    platform::OdbcStatement(*admin).execute(
        "UPDATE sign_on_failures SET first_failure = first_failure - interval '1 day'");
    EXPECT_TRUE(signsOn("op1", "SECRET1"));
    for (int failure = 1; failure <= 2; ++failure)
        EXPECT_FALSE(signsOn("op1", "WRONG"));
    EXPECT_TRUE(signsOn("op1", "SECRET1")) << "two failures do not throttle";

    // A new password lifts every throttle of the operator.
    for (int failure = 1; failure <= 3; ++failure)
        EXPECT_FALSE(signsOn("op1", "WRONG"));
    components::setOperatorPassword("op1", "SECRET2", sandbox->admin());
    EXPECT_TRUE(signsOn("op1", "SECRET2"));
    EXPECT_EQ(sandbox->signOns().size(), 4u) << "each grant journaled once, no refusal";
}

TEST_F(ServerSignOnTest, ALoginCompletesOnlyItsOwnGrantsRowOnceAndSoon) {
    const auto grant = [&] {
        auto request = manager.get_LoginRequest();
        request->put_OperatorName("op1");
        request->put_Password("SECRET1");
        return manager.LOGIN(request);
    };
    const auto computerOf = [&](const std::shared_ptr<outside::ISession>& session) {
        const std::string id = std::to_string(session->get_SessionContext()->get_ContextId()) + "|";
        for (const std::string& row : sandbox->signOns())
            if (row.rfind(id, 0) == 0)
                return row.substr(row.rfind('|') + 1);
        return std::string("(no row)");
    };
    const auto record = [](const std::shared_ptr<outside::ISession>& session, const std::string& computer) {
        const auto context = session->get_SessionContext();
        context->RecordSignOn(1, context->get_ContextId(), session->get_SessionTime(), computer);
    };

    const auto first = grant();
    ASSERT_TRUE(first);
    const std::string granted = computerOf(first);
    // Another workstation's login cannot complete it.
    const auto elsewhere = otherWorkstation();
    platform::OdbcStatement forged(*elsewhere);
    forged.execute(components::kRecordSignOnCall,
                   {std::to_string(first->get_SessionContext()->get_ContextId()), "FORGED"});
    ASSERT_TRUE(forged.fetch());
    EXPECT_EQ(forged.text(1), "0");
    EXPECT_EQ(computerOf(first), granted);
    // Its own login completes it, once.
    record(first, "PC1");
    EXPECT_EQ(computerOf(first), "PC1");
    record(first, "FORGED");
    EXPECT_EQ(computerOf(first), "PC1");

    // Long after the grant the row stays as the grant wrote it.
    const auto late = grant();
    ASSERT_TRUE(late);
    const auto admin = components::connectProductDatabase(sandbox->admin());
    platform::OdbcStatement(*admin).execute(
        "UPDATE sign_on_pending SET granted_at = granted_at - interval '1 hour'");
    record(late, "PC2");
    EXPECT_EQ(computerOf(late), granted);
}

TEST_F(ServerSignOnTest, UpgradeBringsAnEarlierReleasesEnvironmentToThisRelease) {
    // The first release's database: its tables, version 1, a hash made on the workstation; its
    // environment stores the administrator's login. What the second release left there as well: failures
    // counted per operator alone, and operator functions that took the password itself.
    const test::PostgresDatabase old(*postgres);
    old.execute(
        "CREATE TABLE users (name VARCHAR(25) NOT NULL PRIMARY KEY, password_hash VARCHAR(255) NOT "
        "NULL); CREATE TABLE sign_ons (context_id INTEGER NOT NULL, operator_name VARCHAR(25) NOT NULL, "
        "session_time VARCHAR(32) NOT NULL, computer_name VARCHAR(255) NOT NULL); CREATE TABLE "
        "schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1); INSERT INTO "
        "users VALUES ('OLD', '" +
        components::hashPassword("SECRET1") +
        "'); CREATE TABLE sign_on_failures (operator_name VARCHAR(25) NOT NULL PRIMARY KEY, failures "
        "INTEGER NOT NULL, first_failure TIMESTAMPTZ NOT NULL); INSERT INTO sign_on_failures VALUES ('OLD', "
        "1, now()); CREATE FUNCTION varnel_set_password(p_name text, p_password text) RETURNS boolean "
        "LANGUAGE sql AS 'SELECT false'");
    const std::string adminString = "Provider=SQLOLEDB;Data Source=" + postgres->host +
                                    ";Initial Catalog=" + old.name() + ";User ID=" + postgres->user +
                                    ";Password=" + postgres->password + ";";
    for (const char* key :
         {"Software\\Ostrane\\VARNEL\\ConnectionString", "Software\\Ostrane\\VARNELBackup\\ConnectionString"})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            platform::RegistryStore::setValue(key, name, adminString);

    const auto notes = components::upgradeEnvironment(sandbox->admin());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("OLD needs a new password"), std::string::npos) << notes[0];
    const std::string stored = components::storedProductConnectionString();
    EXPECT_EQ(stored.find(postgres->password), std::string::npos) << "the administrator's password is gone";
    EXPECT_NE(stored.find("User ID=varnel_ws_"), std::string::npos) << stored;

    // Again: nothing more to do, the same login.
    const auto again = components::upgradeEnvironment(sandbox->admin());
    EXPECT_EQ(again.size(), 1u) << "only the operator's note";
    EXPECT_EQ(components::storedProductConnectionString(), stored);

    const auto workstation = components::connectProductDatabase();
    EXPECT_EQ(components::productSchemaVersion(*workstation), components::kProductSchemaVersion);
    EXPECT_THROW(platform::OdbcStatement(*workstation).execute("SELECT * FROM users"), platform::OdbcError);
    EXPECT_FALSE(signsOn("old", "SECRET1")) << "the server cannot check the earlier release's hash";
    components::setOperatorPassword("old", "SECRET1", sandbox->admin());
    EXPECT_TRUE(signsOn("old", "SECRET1"));
}
