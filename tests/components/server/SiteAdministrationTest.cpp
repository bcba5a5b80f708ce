// A site's administrator's commands as he runs them: real processes, the passwords on standard input,
// the journal and the throttles of a real environment over local files and on the test server.

#include "fixtures/OdbcSandbox.h"
#include "fixtures/TempDir.h"
#include "platform/odbc/Odbc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using varnel::test::runCommand;

// Resolves a tool by name in the test build's binary directory, so each command runs the built
// program rather than one found on the shell's search path.
std::string program(const char* name) {
    return (varnel::test::binDir() / name).string();
}

// Splits output into lines on '\n' only. A trailing newline adds no empty last element, and empty
// text gives an empty vector. For example, "a\nb\n" gives {"a","b"}, and so does "a\nb". The tests
// can therefore count rows straight from the size.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        result.push_back(text.substr(at, end - at));
        // When no newline is left, the last piece runs to the end of the text and the loop stops.
        // Otherwise it resumes just past the newline, so a final '\n' ends the loop without
        // pushing "".
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

// A server environment in folder over the database, made by the administrator straight to the server,
// with the operator CLERK (password PASS1); returns what sources it in a shell.
std::string serverSite(const varnel::test::PostgresServer& postgres,
                       const varnel::test::PostgresDatabase& database, const std::string& folder) {
    // The administrator's password reaches the tool only on standard input through printf. The
    // add-operator step then reads the same password first and the new operator's password PASS1
    // on the next line.
    const std::string admin = program("login-admin");
    const auto made = runCommand("printf '%s\\n' '" + postgres.password + "' | " + admin + " init " + folder +
                                 " --server " + postgres.host + ":" + postgres.port + " --database " +
                                 database.name() + " --user " + postgres.user + " --ca-file " + postgres.ca);
    EXPECT_EQ(made.status, 0) << made.output;
    // Every runCommand starts a fresh shell. Each later command must therefore source the
    // environment's env.sh itself, which is why the returned prefix ends in "&& ".
    const std::string inEnv = ". " + folder + "/env.sh && ";
    const auto clerk = runCommand(inEnv + "printf '%s\\nPASS1\\n' '" + postgres.password + "' | " + admin +
                                  " add-operator clerk --user " + postgres.user);
    EXPECT_EQ(clerk.status, 0) << clerk.output;
    return inEnv;
}

} // namespace

// A local environment here: init is given no --server, and the journal is an SQLite file that the
// test seeds directly with sqlite3.
TEST(SiteAdministration, TheJournalOverLocalFilesIsFilteredAndWrittenEachWayOldestFirst) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = program("login-admin");
    ASSERT_EQ(runCommand(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    // Rows as workstations left them, among them names a spreadsheet or a terminal would act on.
    const std::string journal = env + "/drive_c/varnel/database/Download.mdb";
    // Writes the SQL to a file and redirects it into sqlite3, so the statements' quotes and escape
    // characters need no shell quoting.
    const auto sqlite = [&](const std::string& sql) {
        varnel::test::writeFile(dir.path() / "seed.sql", sql);
        return runCommand("sqlite3 " + journal + " < " + (dir.path() / "seed.sql").string());
    };
    // Each seeded computer name tests one kind of output escaping: a leading '=', a comma with
    // quotes, and an escape character made with char(27).
    const auto seeded =
        sqlite("INSERT INTO sign_ons VALUES (11, 'CLERK', '2026-01-01 08:00:00', 'ws-01');"
               "INSERT INTO sign_ons VALUES (12, 'CLERK', '2026-01-02 09:30:00', '=HYPERLINK(\"x\")');"
               "INSERT INTO sign_ons VALUES (13, 'ANNA', '2026-01-02 09:30:00', 'ws,\"02\"');"
               "INSERT INTO sign_ons VALUES (14, 'ANNA', '2026-01-03 00:00:00', 'ws' || char(27) || "
               "'[31m03');");
    ASSERT_EQ(seeded.status, 0) << seeded.output;

    const auto all = runCommand(inEnv + admin + " journal");
    ASSERT_EQ(all.status, 0) << all.output;
    // The plain text format is ordered by time, then context id. A control character is shown as
    // \x1b rather than written raw, while '=' and quotes pass through unchanged.
    EXPECT_EQ(all.output, "2026-01-01 08:00:00  11  CLERK  ws-01\n"
                          "2026-01-02 09:30:00  12  CLERK  =HYPERLINK(\"x\")\n"
                          "2026-01-02 09:30:00  13  ANNA  ws,\"02\"\n"
                          "2026-01-03 00:00:00  14  ANNA  ws\\x1b[31m03\n");

    struct Case {
        std::string options;
        std::vector<std::string> contextIds;
    };
    // The cases show that --since is inclusive and --until exclusive. Row 14 at 2026-01-03
    // 00:00:00 falls outside the first case, and rows 12 and 13 at exactly 09:30 fall inside the
    // second but outside the third. They also show that the operator filter ignores case.
    const std::vector<Case> cases = {
        {"--since 2026-01-02 --until 2026-01-03", {"12", "13"}},
        {"--since '2026-01-02 09:30'", {"12", "13", "14"}},
        {"--until 2026-01-02T09:30:00", {"11"}},
        {"--operator anna", {"13", "14"}},
        {"--workstation ws-01", {"11"}},
        {"--operator clerk --since 2026-01-02", {"12"}},
        {"--operator nobody", {}},
    };
    for (const Case& c : cases) {
        const auto result = runCommand(inEnv + admin + " journal --format csv " + c.options);
        ASSERT_EQ(result.status, 0) << c.options << ": " << result.output;
        const auto rows = lines(result.output);
        // CSV output always starts with a header line, so a filter that matches n rows gives n+1
        // lines. The "nobody" case gives just the header.
        ASSERT_EQ(rows.size(), c.contextIds.size() + 1) << c.options << ": " << result.output;
        EXPECT_EQ(rows[0], "context_id,operator,time,computer");
        for (std::size_t i = 0; i < c.contextIds.size(); ++i)
            EXPECT_EQ(rows[i + 1].substr(0, rows[i + 1].find(',')), c.contextIds[i]) << c.options;
    }

    // A field that would start a formula is kept as text; one with a comma or a quote stays one field.
    const auto csv =
        runCommand(inEnv + admin + " journal --format csv --since 2026-01-02 --until 2026-01-03");
    // In CSV a field starting with '=' gets a leading apostrophe so it reads as text. A field
    // holding a comma or a quote is wrapped in quotes, with inner quotes doubled.
    EXPECT_EQ(csv.output, "context_id,operator,time,computer\n"
                          "12,CLERK,2026-01-02 09:30:00,\"'=HYPERLINK(\"\"x\"\")\"\n"
                          "13,ANNA,2026-01-02 09:30:00,\"ws,\"\"02\"\"\"\n");
    const auto json = runCommand(inEnv + admin + " journal --format json --operator anna");
    EXPECT_EQ(json.output, "[\n"
                           "{\"contextId\":13,\"operator\":\"ANNA\",\"time\":\"2026-01-02 09:30:00\","
                           "\"computer\":\"ws,\\\"02\\\"\"},\n"
                           "{\"contextId\":14,\"operator\":\"ANNA\",\"time\":\"2026-01-03 00:00:00\","
                           "\"computer\":\"ws\\u001b[31m03\"}\n"
                           "]\n");
    // When no row matches, JSON output is an empty array on one line, not an error.
    EXPECT_EQ(runCommand(inEnv + admin + " journal --format json --operator nobody").output, "[]\n");

    // Each of these gives status 2: an impossible date, hour 24, a relative word, an unknown
    // format, an option missing its value, and an unknown option.
    for (const char* wrong : {"--since 2026-02-30", "--until '2026-01-01 24:00'", "--since yesterday",
                              "--format xml", "--operator", "--verbose"}) {
        const auto refused = runCommand(inEnv + admin + " journal " + wrong);
        EXPECT_EQ(refused.status, 2) << wrong << ": " << refused.output;
    }

    // More rows than one page, many of them in the same second: each comes once, in order.
    const auto many =
        sqlite("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1203) "
               "INSERT INTO sign_ons SELECT 1000 + i, 'BULK', '2026-02-01 00:00:0' || (i % 3), 'ws' "
               "FROM n;");
    ASSERT_EQ(many.status, 0) << many.output;
    const auto bulk = lines(runCommand(inEnv + admin + " journal --operator bulk").output);
    // Here i runs from 1 to 1203, giving ids 1001 to 2203 spread over three seconds by i % 3. The
    // first line is the smallest id in second :00 (i=3, so 1003). The last is the largest id in
    // second :02 (i=1202, so 2202), which shows that paging neither drops nor repeats rows.
    ASSERT_EQ(bulk.size(), 1203u);
    EXPECT_EQ(bulk.front(), "2026-02-01 00:00:00  1003  BULK  ws");
    EXPECT_EQ(bulk.back(), "2026-02-01 00:00:02  2202  BULK  ws");
    // Comparing whole lines works because every line starts with the time, and all bulk ids have
    // four digits, so text order matches numeric order within a second.
    for (std::size_t i = 1; i < bulk.size(); ++i)
        EXPECT_LT(bulk[i - 1], bulk[i]) << "at " << i;

    // A file that holds context ids that are no numbers: read once each, and still JSON.
    ASSERT_EQ(sqlite("INSERT INTO sign_ons VALUES ('x\"1', 'ODD', '2026-03-01 00:00:00', 'ws');"
                     "INSERT INTO sign_ons VALUES ('y', 'ODD', '2026-03-01 00:00:00', 'ws');")
                  .status,
              0);
    // Four lines: the opening bracket, the two odd rows, and the closing bracket. A context id
    // that is not a number comes out as a JSON string, with its quote escaped.
    const auto odd = runCommand(inEnv + admin + " journal --format json --operator odd").output;
    EXPECT_EQ(lines(odd).size(), 4u) << odd;
    EXPECT_NE(odd.find("{\"contextId\":\"x\\\"1\",\"operator\":\"ODD\""), std::string::npos) << odd;
    EXPECT_NE(odd.find("{\"contextId\":\"y\",\"operator\":\"ODD\""), std::string::npos) << odd;
    // The counts are the 4 seeded rows, the 1203 bulk rows and the 2 odd rows, each on one text
    // line.
    EXPECT_EQ(lines(runCommand(inEnv + admin + " journal").output).size(), 4u + 1203u + 2u)
        << "every row once";
}

TEST(SiteAdministration, OnAServerTheAdministratorReadsTheJournalAndSeesAndLiftsThrottles) {
    // Needs a test PostgreSQL server described by the environment; without one the test is skipped
    // rather than failed.
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = program("login-admin");
    const std::string host = program("login-host");
    const std::string user = " --user " + postgres->user;
    // A prefix that pipes the server administrator's password into the next command's standard
    // input.
    const std::string password = "printf '%s\\n' '" + postgres->password + "' | ";
    const std::string inEnv = serverSite(*postgres, database, env);
    // workstation-login prints the environment's workstation login on its first line. That login
    // is the source that throttles are counted against later.
    const std::string workstation = runCommand(inEnv + admin + " workstation-login").output;
    const std::string login = workstation.substr(0, workstation.find('\n'));
    // One successful sign-on by CLERK, so the journal below holds exactly one row besides its
    // header.
    ASSERT_EQ(runCommand(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 0);

    // The journal is the administrator's: the workstation login may not read it.
    const auto unnamed = runCommand(inEnv + admin + " journal");
    // Without --user the journal is refused with status 2, and the message names the option to
    // use.
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_NE(unnamed.output.find("--user ADMIN"), std::string::npos) << unnamed.output;
    const auto journal = runCommand(inEnv + password + admin + " journal --format csv" + user);
    ASSERT_EQ(journal.status, 0) << journal.output;
    const auto rows = lines(journal.output);
    ASSERT_EQ(rows.size(), 2u) << journal.output;
    EXPECT_NE(rows[1].find(",CLERK,"), std::string::npos) << rows[1];
    // A range with no rows prints nothing at all, not even the header, in the default text format.
    EXPECT_EQ(
        lines(runCommand(inEnv + password + admin + " journal --since 2000-01-01 --until 2000-01-02" + user)
                  .output)
            .size(),
        0u);

    // Five failures throttle the operator at this workstation login: even the right password is refused.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(runCommand(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=WRONG").status, 2);
    // The right password is refused too, and the refusal is counted. That makes five wrong
    // attempts plus this one, hence the "6 failures" reported below.
    ASSERT_EQ(runCommand(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 2);
    const auto throttles = runCommand(inEnv + password + admin + " throttles" + user);
    ASSERT_EQ(throttles.status, 0) << throttles.output;
    EXPECT_EQ(throttles.output.rfind("CLERK at " + login + ": 6 failures, refused for 15 min more\n", 0), 0u)
        << throttles.output;
    // Listing throttles also needs the administrator's login; the workstation's own login gives
    // status 2.
    EXPECT_EQ(runCommand(inEnv + admin + " throttles").status, 2) << "the administrator's alone";

    // Lifting for a source with no counted failures gives status 1 and says so, rather than
    // succeeding silently.
    const auto elsewhere =
        runCommand(inEnv + password + admin + " throttles --lift clerk --source varnel_ws_other" + user);
    EXPECT_EQ(elsewhere.status, 1) << elsewhere.output;
    EXPECT_NE(elsewhere.output.find("no failures are counted for clerk at varnel_ws_other"),
              std::string::npos)
        << elsewhere.output;
    const auto lifted =
        runCommand(inEnv + password + admin + " throttles --lift clerk --source " + login + user);
    ASSERT_EQ(lifted.status, 0) << lifted.output;
    EXPECT_EQ(lifted.output, "lifted: CLERK at " + login + " (6 failures)\n");
    // Once the only throttle is lifted, the listing prints nothing, and CLERK signs on again at
    // this workstation.
    EXPECT_EQ(runCommand(inEnv + password + admin + " throttles" + user).output, "");
    EXPECT_EQ(runCommand(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 0);

    // The server keeps who lifted what, and when, in its own terms.
    varnel::platform::OdbcConnection db;
    db.connect(postgres->connectionString(database.name()));
    varnel::platform::OdbcStatement lifts(db);
    // Source and lifter are compared on the server against bound parameters, so the row reads as
    // plain true/false flags. The time check allows five minutes.
    lifts.execute(
        "SELECT operator_name || '|' || (source = ?) || '|' || failures || '|' || (lifted_by = ?) || "
        "'|' || (lifted_at > now() - interval '5 minutes') FROM sign_on_lifts",
        {login, postgres->user});
    ASSERT_TRUE(lifts.fetch());
    EXPECT_EQ(lifts.text(1), "CLERK|true|6|true|true");
    // Exactly one lift is recorded.
    EXPECT_FALSE(lifts.fetch());
}

TEST(SiteAdministration, ATokenEnrolsOneWorkstationOnceBeforeItExpiresAndNeverReachesTheServersLog) {
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    // Needs both a server and access to its log; otherwise the test is skipped.
    if (!postgres || !varnel::test::ServerLogTail::fromEnvironment())
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    // Every statement is logged, so a secret sent inside a statement's text would show up in the
    // log checked at the end.
    database.logEveryStatement();
    const auto log = varnel::test::ServerLogTail::fromEnvironment();
    varnel::test::TempDir dir;
    const std::string root = dir.path().string();
    const std::string admin = program("login-admin");
    const std::string host = program("login-host");
    const std::string user = " --user " + postgres->user;
    const std::string password = "printf '%s\\n' '" + postgres->password + "' | ";
    const auto site = [&](const std::string& port) {
        return " --server " + postgres->host + ":" + port + " --database " + database.name() + " --ca-file " +
               postgres->ca;
    };
    const std::string inAdmin = serverSite(*postgres, database, root + "/admin");

    // Issues four tokens, one per output line, valid for two hours.
    const auto issued = runCommand(inAdmin + password + admin + " enroll --count 4 --expires 2h" + user);
    ASSERT_EQ(issued.status, 0) << issued.output;
    const auto tokens = lines(issued.output);
    ASSERT_EQ(tokens.size(), 4u) << issued.output;
    // The token goes in on standard input, and --token is given without a value.
    const auto enrol = [&](const std::string& token, const std::string& folder, const std::string& port) {
        return runCommand("printf '%s\\n' '" + token + "' | " + admin + " init " + root + "/" + folder +
                          site(port) + " --token");
    };

    // The first use makes the workstation's own login; the environment signs on as any other.
    const auto first = enrol(tokens[0], "ws1", postgres->port);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(runCommand(". " + root + "/ws1/env.sh && " + host +
                         " /NoLoginScreen=1 /UserName=clerk /Password=PASS1")
                  .status,
              0);
    const std::string ws1 = runCommand(". " + root + "/ws1/env.sh && " + admin + " workstation-login").output;
    EXPECT_EQ(ws1.rfind("varnel_ws_", 0), 0u) << ws1;
    // An enrolled workstation gets a login of its own, distinct from the administrator's
    // environment's login.
    EXPECT_NE(ws1, runCommand(inAdmin + admin + " workstation-login").output);

    // Once only; a token nobody issued, or one past its time (the server's login, or its record), is
    // refused with the same clear reason, and nothing is made.
    database.execute("ALTER ROLE " + tokens[1].substr(0, tokens[1].find('.')) + " VALID UNTIL '2000-01-01'");
    database.execute("UPDATE enrolment_tokens SET expires_at = now() - interval '1 second' WHERE login = '" +
                     tokens[2].substr(0, tokens[2].find('.')) + "'");
    // A token in the right form that was never issued.
    const std::string unknown = "varnel_en_000000000000." + std::string(48, '7');
    // Every refusal gets the same status 1 and the same message, and no environment folder is left
    // behind.
    for (const std::string& refused : {tokens[0], tokens[1], tokens[2], unknown}) {
        const auto again = enrol(refused, "refused", postgres->port);
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_NE(again.output.find("the enrolment token is unknown, used or expired"), std::string::npos)
            << again.output;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "refused"));
    }
    // Never from the command line; never in place of the administrator's login; only a token's form.
    for (const std::string& wrong : {"--token " + tokens[3], "--token" + user}) {
        // A token as the option's value on the command line, or a token used together with --user,
        // is a usage error with status 2.
        const auto refused = runCommand("printf '%s\\n' '" + tokens[3] + "' | " + admin + " init " + root +
                                        "/refused" + site(postgres->port) + " " + wrong);
        EXPECT_EQ(refused.status, 2) << wrong << ": " << refused.output;
    }
    // A malformed token is a usage error with status 2, unlike a well-formed but refused one,
    // which gives status 1.
    EXPECT_EQ(enrol("not-a-token", "refused", postgres->port).status, 2);
    // These enroll requests are refused with status 2: a zero count, a 91-day expiry, a week unit,
    // and a missing expiry.
    for (const char* wrong :
         {"--count 0 --expires 1h", "--count 2 --expires 91d", "--count 2 --expires 1w", "--count 2"}) {
        const auto refused = runCommand(inAdmin + password + admin + " enroll " + wrong + user);
        EXPECT_EQ(refused.status, 2) << wrong << ": " << refused.output;
    }
    EXPECT_EQ(runCommand(inAdmin + admin + " enroll --count 1 --expires 1h").status, 2)
        << "the administrator's";

    // Through the pooler as well, once it knows the token's login.
    if (const char* pooler = std::getenv("VARNEL_TEST_PGBOUNCER_PORT")) {
        // Reloads the pooler's user list from the server, so the pooler can authenticate logins
        // created since the last reload.
        const auto refresh = [] {
            return runCommand(
                "bash -c '. " +
                (std::filesystem::path(VARNEL_TEST_FIXTURES) / "../../scripts/test-postgres.sh").string() +
                " && refresh_test_pgbouncer_users'");
        };
        // Refreshes before enrolling so the pooler knows the token's login, and again afterwards
        // so it knows the new workstation login that the sign-on below uses.
        ASSERT_EQ(refresh().status, 0);
        const auto pooled = enrol(tokens[3], "ws2", pooler);
        ASSERT_EQ(pooled.status, 0) << pooled.output;
        ASSERT_EQ(refresh().status, 0);
        EXPECT_EQ(runCommand(". " + root + "/ws2/env.sh && " + host +
                             " /NoLoginScreen=1 /UserName=clerk /Password=PASS1")
                      .status,
                  0);
    }

    // A new round of tokens takes the spent ones' logins off the server.
    ASSERT_EQ(runCommand(inAdmin + password + admin + " enroll --count 1 --expires 10m" + user).status, 0);
    varnel::platform::OdbcConnection db;
    db.connect(postgres->connectionString(database.name()));
    varnel::platform::OdbcStatement left(db);
    // Issuing a new round removes the server logins of the spent and expired tokens. The first 22
    // characters of each token are taken as its login.
    left.execute("SELECT count(*) FROM pg_roles WHERE rolname IN (?, ?, ?)",
                 {tokens[0].substr(0, 22), tokens[1].substr(0, 22), tokens[2].substr(0, 22)});
    ASSERT_TRUE(left.fetch());
    EXPECT_EQ(left.text(1), "0");

    // The table name proves that statement logging reached the log. The checks then show that no
    // SCRAM verifier and no token's secret (the text after the login and the dot) appear in it.
    const std::string text = log->text();
    EXPECT_NE(text.find("enrolment_tokens"), std::string::npos) << "the log is on";
    EXPECT_EQ(text.find("SCRAM-SHA-256$"), std::string::npos) << "a verifier is in the server's log";
    for (const std::string& token : tokens)
        EXPECT_EQ(text.find(token.substr(23)), std::string::npos)
            << "a token's secret is in the server's log";
}

TEST(SiteAdministration, CheckFindsWhatNeedsTheAdministratorAndSaysNothingOfASoundEnvironment) {
    varnel::test::TempDir dir;
    const std::string root = dir.path().string();
    const std::string admin = program("login-admin");
    const std::string script =
        (std::filesystem::path(VARNEL_TEST_FIXTURES) / "../../scripts/test-postgres.sh").string();
    // A sound local environment: check prints nothing and exits 0.
    ASSERT_EQ(runCommand(admin + " init " + root + "/local").status, 0);
    const auto local = runCommand(". " + root + "/local/env.sh && " + admin + " check");
    EXPECT_EQ(local.status, 0) << local.output;
    EXPECT_EQ(local.output, "");

    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    const std::string password = "printf '%s\\n' '" + postgres->password + "' | ";
    // Builds a server environment under the given name and port, with extra init options appended.
    const auto make = [&](const std::string& name, const std::string& port, const std::string& more) {
        const auto made = runCommand(password + admin + " init " + root + "/" + name + " --server " +
                                     postgres->host + ":" + port + " --database " + database.name() +
                                     " --user " + postgres->user + " --ca-file " + postgres->ca + more);
        ASSERT_EQ(made.status, 0) << made.output;
    };
    // Runs check inside the named environment's sourced shell, with optional flags such as --json.
    const auto check = [&](const std::string& name, const std::string& options = "") {
        return runCommand(". " + root + "/" + name + "/env.sh && " + admin + " check" + options);
    };
    make("sound", postgres->port, "");
    const auto sound = check("sound");
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_EQ(sound.output, "");
    EXPECT_EQ(check("sound", " --json").output, "[]\n");

    // Each fault made on purpose is found, one line each, and the status says so.
    const auto finds = [&](const std::string& name, const std::string& line) {
        // A detected fault makes check exit with status 1 and print the named finding on its own
        // line.
        const auto found = check(name);
        EXPECT_EQ(found.status, 1) << found.output;
        EXPECT_NE(found.output.find(line), std::string::npos) << found.output;
        return found.output;
    };
    // An environment made with SSL mode "require" is flagged by its tls-mode finding.
    make("require", postgres->port, " --ssl-mode require");
    finds("require", "tls-mode: the environment's connections use SSLmode=require");

    const std::string login =
        lines(runCommand(". " + root + "/sound/env.sh && " + admin + " workstation-login").output)[0];
    // Logging every statement for the workstation's login is flagged, because the log would then
    // keep the sign-on's parameters.
    database.execute("ALTER ROLE " + login + " SET log_statement = 'all'");
    finds("sound", "statement-log: the server's log would keep the sign-on's parameters");
    // After logging is reset, only the open-schema fault is reported, so each finding reflects the
    // current state alone.
    database.execute("ALTER ROLE " + login + " SET log_statement = 'none'");
    database.execute("GRANT CREATE ON SCHEMA public TO PUBLIC");
    const auto open = finds("sound", "schema-open: every role may create in the schema public");
    EXPECT_EQ(open.find("statement-log"), std::string::npos) << open;
    // With both faults undone, the JSON report is empty again.
    database.execute("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    const auto json = check("sound", " --json");
    EXPECT_EQ(json.output, "[]\n");

    // A server whose certificate's time has passed (a stand-in that shows one in its handshake).
    const auto expired = runCommand(
        "bash -c '. " + script + " && make_expired_test_certificate " + root + " && cd " + root +
        " && { python3 " + VARNEL_TEST_FIXTURES + "/tls_endpoint.py expired.crt expired.key port & } && " +
        "for i in $(seq 100); do [ -s port ] && break; sleep 0.1; done && " +
        "sed -i \"s/^Port=.*/Port=$(cat port)/\" sound/odbc/odbc.ini && . sound/env.sh && " + admin +
        " check; status=$?; kill %1; exit $status'");
    // A local TLS endpoint with an expired certificate is started in the background and writes its
    // port to a file. The loop waits up to ten seconds for that file, then points the sound
    // environment's odbc.ini at that port. The script keeps check's status and kills the endpoint
    // before exiting with that status.
    EXPECT_EQ(expired.status, 1) << expired.output;
    EXPECT_NE(expired.output.find("certificate: the certificate of " + postgres->host + ":"),
              std::string::npos)
        << expired.output;
    EXPECT_NE(expired.output.find(" expired "), std::string::npos) << expired.output;

    // Through a pooler that does not know the workstation login yet, then once it does.
    if (const char* pooler = std::getenv("VARNEL_TEST_PGBOUNCER_PORT")) {
        // Only when a pooler port is configured: an environment made through the pooler fails the
        // pooler-login check until the pooler's users are refreshed. After that, check passes.
        make("pooled", pooler, "");
        finds("pooled", "pooler-login: the pooler at " + postgres->host + ":" + pooler);
        ASSERT_EQ(runCommand("bash -c '. " + script + " && refresh_test_pgbouncer_users'").status, 0);
        const auto known = check("pooled");
        EXPECT_EQ(known.status, 0) << known.output;
    }
}
