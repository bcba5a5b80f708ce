// The attacks a real site cannot keep out, each tried as its attacker would: the holder of one workstation
// (who knows its workstation login: every workstation's stored strings carry it) calls the server's
// functions with psql; a role that may create in a schema plants a function where they look; the author of
// a .reg file, or of a value in the registry file, hands the sign-on a driver or a file of his choosing.
// Each row must be refused, and a refusal must never be a grant.

#include "fixtures/OdbcSandbox.h"
#include "fixtures/TempDir.h"
#include "platform/stores/IniDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string program(const char* name) {
    return (binDir() / name).string();
}

// A server environment made by login-admin init over a database of the test's own, as the server's
// administrator, with the workstation login it made.
class ServerEnvironment {
public:
    ServerEnvironment(const PostgresServer& server, std::string database)
        : server_(server), database_(std::move(database)), env_(dir_.path() / "env") {}

    // login-admin init with the administrator's password on standard input.
    CommandResult init(const std::string& more = "") {
        return runCommand("printf '%s\\n' " + shellWord(server_.password) + " | " + program("login-admin") +
                          " init " + shellWord(env_.string()) + " --server " + server_.host + ":" +
                          server_.port + " --database " + shellWord(database_) + " --user " + server_.user +
                          " --ca-file " + shellWord(server_.ca) + more);
    }
    // A command in the environment, the administrator's password (and a second line) on standard input.
    CommandResult admin(const std::string& command, const std::string& secondLine = "") {
        return runCommand(inEnv() + "printf '%s\\n%s\\n' " + shellWord(server_.password) + " " +
                          shellWord(secondLine) + " | " + program("login-admin") + " " + command +
                          " --user " + server_.user);
    }
    CommandResult signOn(const std::string& name, const std::string& password) {
        return runCommand(inEnv() + program("login-host") + " /NoLoginScreen=1 /UserName=" + name +
                          " /Password=" + password);
    }
    // The workstation login and password the environment stores.
    std::pair<std::string, std::string> workstation() const {
        const std::string registry = readFile(env_ / "registry.ini");
        std::smatch match;
        if (!std::regex_search(registry, match,
                               std::regex("User ID=(varnel_ws_[0-9a-f]+);Password=([0-9a-f]+);")))
            return {};
        return {match[1], match[2]};
    }
    // psql as the workstation login, the way its holder would call the server; rows "a|b", one a line.
    CommandResult asWorkstation(const std::string& sql) const {
        const auto [user, password] = workstation();
        return psql(user, password, sql);
    }
    CommandResult asAdministrator(const std::string& sql) const {
        return psql(server_.user, server_.password, sql);
    }

private:
    std::string inEnv() const { return ". " + shellWord((env_ / "env.sh").string()) + " && "; }
    CommandResult psql(const std::string& user, const std::string& password, const std::string& sql) const {
        return runCommand("PGPASSWORD=" + shellWord(password) +
                          " PGSSLMODE=verify-full PGSSLROOTCERT=" + shellWord(server_.ca) +
                          " psql -X -q -At -v ON_ERROR_STOP=1 -h " + server_.host + " -p " + server_.port +
                          " -U " + shellWord(user) + " -d " + shellWord(database_) + " -c " + shellWord(sql));
    }

    PostgresServer server_;
    std::string database_;
    TempDir dir_;
    fs::path env_;
};

class AttackTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!postgres)
            GTEST_SKIP() << kNoPostgres;
        database = std::make_unique<PostgresDatabase>(*postgres);
        environment = std::make_unique<ServerEnvironment>(*postgres, database->name());
    }

    // A role of the server for this test alone, dropped at the end.
    std::string stranger() {
        if (strangerRole.empty()) {
            strangerRole = "stranger_" + database->name();
            database->execute("CREATE ROLE " + strangerRole + " LOGIN CREATEDB PASSWORD 'Stranger-pw1'");
        }
        return strangerRole;
    }
    void TearDown() override {
        environment.reset();
        database.reset();
        if (!strangerRole.empty()) {
            const PostgresDatabase cleanup(*postgres);
            cleanup.execute("DROP ROLE IF EXISTS " + strangerRole);
        }
    }

    std::optional<PostgresServer> postgres = PostgresServer::fromEnvironment();
    std::unique_ptr<PostgresDatabase> database;
    std::unique_ptr<ServerEnvironment> environment;
    std::string strangerRole;
};

TEST_F(AttackTable, TheServersFunctionsAreTotalOnTheirInputsAndCountEveryRefusalAlike) {
    ASSERT_EQ(environment->init().status, 0);
    ASSERT_EQ(environment->admin("add-operator op1", "SECRET1").status, 0);
    // An operator whose password is as long as bcrypt reads (72 bytes), so that one longer than that
    // could sign on by its first 72 unless it is refused.
    ASSERT_EQ(environment
                  ->asAdministrator("SELECT varnel_add_operator('LONG', crypt(repeat('A', 72), "
                                    "gen_salt('bf', 4))); UPDATE sign_on_settings SET max_failures = 100")
                  .status,
              0);
    const auto call = [&](const std::string& arguments) {
        const auto result =
            environment->asWorkstation("SELECT granted FROM varnel_sign_on(" + arguments + ")");
        return result.status == 0 ? result.output : "error: " + result.output;
    };
    const char* refused[] = {
        "'OP1', NULL, 'PC1'",
        "'OP1', '', 'PC1'",
        "'OP1', 'SECRET1', NULL",
        "'OP1', 'SECRET1', repeat('x', 256)",
        "'OP1', 'SECRET1', E'PC\\n1'",
        "NULL, 'SECRET1', 'PC1'",
        "'', 'SECRET1', 'PC1'",
        "repeat('O', 26), 'SECRET1', 'PC1'",
        "E'OP1\\n', 'SECRET1', 'PC1'",
        "'NOBODY', 'SECRET1', 'PC1'",
        "'LONG', repeat('A', 72) || 'B', 'PC1'",
        "NULL, NULL, NULL",
    };
    for (const char* arguments : refused)
        EXPECT_EQ(call(arguments), "f\n") << arguments;
    // Every refusal is counted, an unknown name and a name no operator can have as well.
    EXPECT_EQ(
        environment
            ->asAdministrator("SELECT operator_name || ':' || failures FROM sign_on_failures ORDER BY 1")
            .output,
        ":5\nLONG:1\nNOBODY:1\nOP1:5\n");
    EXPECT_EQ(environment->asAdministrator("SELECT count(*) FROM sign_ons").output, "0\n")
        << "nothing granted";

    EXPECT_EQ(call("'LONG', repeat('A', 72), 'PC1'"), "t\n");
    // A computer whose name could not be read signs on with an empty one.
    EXPECT_EQ(call("'OP1', 'SECRET1', ''"), "t\n");
    const auto granted =
        environment->asWorkstation("SELECT context_id FROM varnel_sign_on('OP1', 'SECRET1', 'PC1')");
    ASSERT_EQ(granted.status, 0) << granted.output;
    const std::string id = granted.output.substr(0, granted.output.find('\n'));
    for (const std::string& arguments : std::vector<std::string>{
             "NULL, 'PC2'", id + ", NULL", id + ", repeat('x', 256)", id + ", E'PC\\n2'"})
        EXPECT_EQ(environment->asWorkstation("SELECT varnel_record_sign_on(" + arguments + ")").output, "f\n")
            << arguments;
    EXPECT_EQ(environment->asWorkstation("SELECT varnel_record_sign_on(" + id + ", 'PC2')").output, "t\n");
    EXPECT_EQ(environment
                  ->asAdministrator("SELECT string_agg(operator_name, ',' ORDER BY operator_name) FROM "
                                    "sign_on_failures")
                  .output,
              ",NOBODY\n")
        << "a grant clears its name's failures";
}

TEST_F(AttackTable, NoSchemaOnTheFunctionsPathTakesAFunctionOfAnotherRole) {
    const std::string plant =
        "CREATE FUNCTION public.crypt(text, character varying) RETURNS text LANGUAGE sql "
        "AS 'SELECT $2::text'";
    // PostgreSQL 14 and older let every role create in public: init takes that right back, says so, and
    // the workstation login cannot plant its check.
    database->execute("GRANT CREATE ON SCHEMA public TO PUBLIC");
    const auto made = environment->init();
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("CREATE on it is now taken from PUBLIC"), std::string::npos) << made.output;
    ASSERT_EQ(environment->admin("add-operator op1", "SECRET1").status, 0);
    const auto planted = environment->asWorkstation(plant);
    EXPECT_NE(planted.status, 0);
    EXPECT_NE(planted.output.find("permission denied for schema public"), std::string::npos)
        << planted.output;
    EXPECT_EQ(environment->signOn("OP1", "WRONG").status, 2);
    EXPECT_EQ(environment
                  ->asAdministrator("SELECT array_to_string(proconfig, ',') FROM pg_proc WHERE proname = "
                                    "'varnel_sign_on'")
                  .output,
              "search_path=pg_catalog, public, pg_temp\n");

    // Granted again later: upgrade takes it back as well.
    database->execute("GRANT CREATE ON SCHEMA public TO PUBLIC");
    const auto upgraded = environment->admin("upgrade");
    EXPECT_EQ(upgraded.status, 0) << upgraded.output;
    EXPECT_NE(upgraded.output.find("taken from PUBLIC"), std::string::npos) << upgraded.output;
    EXPECT_NE(environment->asWorkstation(plant).status, 0);

    // A role that may still create there, or whose function is already there: refused by name.
    database->execute("GRANT CREATE ON SCHEMA public TO " + stranger());
    auto refused = environment->admin("upgrade");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("the roles " + stranger() + " may create objects in the schema public"),
              std::string::npos)
        << refused.output;
    // What a role with CREATE there could leave behind: a check that takes any password, and an equality
    // of a password's hash and its stored form that always holds.
    database->execute(
        "SET ROLE " + stranger() + "; " + plant +
        "; CREATE FUNCTION public.always(text, character varying) RETURNS boolean LANGUAGE sql AS "
        "'SELECT true'; CREATE OPERATOR public.= (LEFTARG = text, RIGHTARG = character varying, "
        "FUNCTION = public.always); RESET ROLE; REVOKE CREATE ON SCHEMA public FROM " +
        stranger());
    refused = environment->admin("upgrade");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("function crypt(text,character varying) of " + stranger()),
              std::string::npos)
        << refused.output;
    // Until the administrator drops them, the functions in place do not call them: every call names
    // pgcrypto's schema or takes the exact types of pg_catalog's.
    EXPECT_EQ(environment->signOn("OP1", "WRONG").status, 2);
    EXPECT_EQ(environment->signOn("OP1", "SECRET1").status, 0);
}

TEST_F(AttackTable, ANameTheServerAllowsSignsOnOrIsRefusedUpFront) {
    // A blank and a quote travel from init to the sign-on (psqlODBC would keep braces in the name).
    const std::string name = database->name() + " O'Brien 2024";
    database->execute("CREATE DATABASE \"" + name + "\"");
    ServerEnvironment spaced(*postgres, name);
    const auto made = spaced.init();
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(spaced.admin("add-operator op1", "SECRET1").status, 0);
    EXPECT_EQ(spaced.signOn("OP1", "SECRET1").status, 0);
    EXPECT_EQ(spaced.signOn("OP1", "WRONG").status, 2);
    database->execute("DROP DATABASE \"" + name + "\" WITH (FORCE)");
    // What the stored strings cannot carry is refused before anything is made, with the reason.
    for (const char* unusable : {"a;b", "{a}", " lead", "trail ", "line\nbreak", "a=b"}) {
        ServerEnvironment refused(*postgres, unusable);
        const auto result = refused.init();
        EXPECT_EQ(result.status, 2) << unusable << ": " << result.output;
        EXPECT_NE(result.output.find("the database name"), std::string::npos) << result.output;
    }
}

// A .reg file for the product's Download string.
std::string regFile(const std::string& stored) {
    std::string escaped;
    for (const char c : stored)
        escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL\\ConnectionString]\r\n"
           "\"DOWNLOADOS\"=\"" +
           escaped + "\"\r\n";
}

TEST(AttackTableOnFiles, AStoredStringCarriesOnlyTheProductsKeywordsFromImportToConnect) {
    TempDir dir;
    const fs::path env = dir.path() / "env";
    ASSERT_EQ(runCommand(program("login-admin") + " init " + shellWord(env.string())).status, 0);
    const std::string inEnv = ". " + shellWord((env / "env.sh").string()) + " && ";
    ASSERT_EQ(runCommand(inEnv + "echo SECRET1 | " + program("login-admin") + " add-operator op1").status, 0);
    const fs::path saved = dir.path() / "saved.dsn";
    struct Row {
        std::string stored;
        const char* named; // what the refusal names
    };
    const Row rows[] = {
        {"DRIVER=/nonexistent/x.so;", "DRIVER"},
        {"Driver={/nonexistent/x.so};DBQ=c:\\x.mdb", "Driver"},
        {"DSN=Download;LoadExt=/nonexistent/x.so;", "LoadExt"},
        {"DSN=Download;SAVEFILE=" + saved.string(), "SAVEFILE"},
        {"FILEDSN=" + (dir.path() / "x.dsn").string(), "FILEDSN"},
        {"DSN=Download;UID=a;dsn=History;", "twice"},
        {"DSN=Download;Database=" + (dir.path() / "other.db").string(), "open another file"},
        {"DSN=Nowhere;", "none of the environment's data sources"},
    };
    const fs::path registry = env / "registry.ini";
    const std::string before = readFile(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        // Through a migration file: refused whole, naming the line, nothing taken.
        writeFile(dir.path() / "hostile.reg", regFile(row.stored));
        const auto imported = runCommand(inEnv + program("login-admin") + " import-reg " +
                                         shellWord((dir.path() / "hostile.reg").string()));
        EXPECT_EQ(imported.status, 1) << imported.output;
        EXPECT_NE(imported.output.find("(line 4)"), std::string::npos) << imported.output;
        EXPECT_NE(imported.output.find(row.named), std::string::npos) << imported.output;
        EXPECT_EQ(readFile(registry), before);

        // Written straight into the registry file: the sign-on refuses it with a fault that names it,
        // and no driver or file of it is touched.
        platform::IniDocument file(registry);
        file.set("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS", row.stored);
        file.save();
        const auto signOn =
            runCommand(inEnv + program("login-host") + " /NoLoginScreen=1 /UserName=op1 /Password=SECRET1");
        EXPECT_EQ(signOn.status, 3) << signOn.output;
        EXPECT_NE(signOn.output.find("is refused"), std::string::npos) << signOn.output;
        EXPECT_NE(signOn.output.find(row.named), std::string::npos) << signOn.output;
        EXPECT_FALSE(fs::exists(saved)) << "the driver manager wrote the file it was named";
        writeFile(registry, before);
    }
    EXPECT_EQ(runCommand(inEnv + program("login-host") + " /NoLoginScreen=1 /UserName=op1 /Password=SECRET1")
                  .status,
              0);
}

} // namespace
} // namespace varnel::test
