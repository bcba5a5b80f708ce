// The admin command as an operator runs it: a real process, the password on standard input.

#include "fixtures/OdbcSandbox.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using varnel::test::runCommand;
// run is runCommand under a short name: each call takes one shell line, so pipes, `&&` and `.`
// work in it, and gives back the exit status and the text the command printed.
const auto& run = runCommand;

// The binaries' folder as a string, so command lines can be built by plain concatenation.
std::string binDir() {
    return varnel::test::binDir().string();
}

} // namespace

// Every command after init sources the environment's env.sh first through inEnv; init itself is
// run bare, since there is no environment before it.
TEST(LoginAdmin, CreatesAnEnvironmentAndManagesOperators) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    const std::string host = binDir() + "/login-host";
    // With no server options init makes a local environment; the tests that need PostgreSQL pass
    // --server, --database and --user instead.
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";

    // The password travels on standard input, never as an argument; the name is given in lower
    // case here.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator clerk").status, 0);
    // The listing shows CLERK: the name was stored upper-cased, which the later set-password CLERK
    // and sign-on as clerk both rely on.
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "CLERK\n");

    // --json makes the host print a structured result; the check looks for a session object
    // carrying a contextId as proof that the sign-on went through.
    auto signOn = run(inEnv + host + " --json /NoLoginScreen=1 /UserName=clerk /Password=PASS1");
    EXPECT_EQ(signOn.status, 0) << signOn.output;
    EXPECT_NE(signOn.output.find("\"session\":{\"contextId\":"), std::string::npos) << signOn.output;

    EXPECT_EQ(run(inEnv + "echo PASS2 | " + admin + " set-password CLERK").status, 0);
    // After set-password the old password is refused with status 2 and the new one accepted with
    // 0, so the change took effect at once.
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 2);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2").status, 0);

    EXPECT_EQ(run(inEnv + admin + " remove-operator clerk").status, 0);
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "");
    // Removing the same operator a second time fails with 1: an unknown name is an error, not a
    // silent no-op.
    EXPECT_EQ(run(inEnv + admin + " remove-operator clerk").status, 1);
}

TEST(LoginAdmin, RefusesPasswordsTheDialogCannotTypeAndNeverTakesOneFromArguments) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    // Each password is refused with 2: lower-case letters, fifteen characters, an apostrophe, and
    // an empty line.
    for (const char* password : {"lower1", "TOOLONGPASSWORD", "IT'S", ""}) {
        // printf '%s\n' with the password in double quotes still sends a line when the password is
        // empty, and keeps the apostrophe away from the shell.
        const auto result = run(inEnv + "printf '%s\\n' \"" + std::string(password) + "\" | " + admin +
                                " add-operator clerk");
        EXPECT_EQ(result.status, 2) << password << ": " << result.output;
    }
    // A password given as an argument is refused with 2 even though a valid one arrives on
    // standard input.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator clerk PASS1").status, 2);
    // None of the refused calls left an operator behind.
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "");
}

TEST(LoginAdmin, CreatesAServerEnvironmentWhereOperatorsAreKeptByTheAdministrator) {
    // Without a PostgreSQL server named by the environment, the test is skipped rather than
    // failed.
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    const std::string host = binDir() + "/login-host";
    const std::string user = " --user " + postgres->user;
    const std::string server =
        " --server " + postgres->host + ":" + postgres->port + " --database " + database.name() + user;
    // The administrator's password on standard input, in single quotes so the shell does not touch
    // its characters.
    const std::string password = "printf '%s\\n' '" + postgres->password + "' | ";
    // The administrator's password first, then the operator's.
    const auto andOperator = [&](const std::string& operatorPassword) {
        // Two lines: the administrator's password, then the operator's. operatorPassword is left
        // unquoted, so it must be shell-safe, as PASS1 to PASS3 are.
        return "printf '%s\\n%s\\n' '" + postgres->password + "' " + operatorPassword + " | ";
    };

    // Every connection is encrypted and checks the server's certificate: against an authority that did
    // not sign it, init stops with the reason.
    const auto untrusted =
        run(password + admin + " init " + env + server + " --ca-file " + postgres->otherCa);
    EXPECT_EQ(untrusted.status, 1) << untrusted.output;
    EXPECT_NE(untrusted.output.find("certificate verify failed"), std::string::npos) << untrusted.output;

    const std::string authority = " --ca-file " + postgres->ca;
    const auto made = run(password + admin + " init " + env + server + authority);
    ASSERT_EQ(made.status, 0) << made.output;
    // The whole output is compared, so any warning added for this case would fail here; the
    // superuser case is meant to be silent, unlike the database owner of the test further down.
    EXPECT_EQ(made.output, "Product environment created in " + env + " over the database " + database.name() +
                               " on " + postgres->host + "\n")
        << "verify-full as a superuser: nothing to warn of";
    // The data source written for the environment asks for full certificate and host-name
    // verification.
    const auto sources = varnel::test::readFile(dir.path() / "env/odbc/odbc.ini");
    EXPECT_NE(sources.find("SSLmode=verify-full"), std::string::npos) << sources;
    // The authority is copied into the environment, byte for byte, and left readable and writable
    // by the owner only (0600).
    const auto copy = dir.path() / "env/odbc/server-ca.crt";
    EXPECT_EQ(varnel::test::readFile(copy), varnel::test::readFile(postgres->ca));
    EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(made.output.find(postgres->password), std::string::npos) << "the password is never printed";
    // registry.ini holds a workstation login (User ID=varnel_ws_...) in place of the
    // administrator's credentials.
    const std::string registry = varnel::test::readFile(dir.path() / "env/registry.ini");
    EXPECT_EQ(registry.find(postgres->password), std::string::npos)
        << "the administrator's password stays out";
    EXPECT_NE(registry.find("User ID=varnel_ws_"), std::string::npos) << registry;

    const std::string inEnv = ". " + env + "/env.sh && ";
    // Against a server, operator commands refuse with 2 unless the administrator is named, and the
    // message shows the --user ADMIN form.
    const auto unnamed = run(inEnv + "echo PASS1 | " + admin + " add-operator clerk");
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_NE(unnamed.output.find("--user ADMIN"), std::string::npos) << unnamed.output;
    EXPECT_EQ(run(inEnv + andOperator("PASS1") + admin + " add-operator clerk" + user).status, 0);
    // list-operators also needs the administrator, with only the one password line on standard
    // input.
    EXPECT_EQ(run(inEnv + password + admin + " list-operators" + user).output, "CLERK\n");
    // The host is given no administrator password here; it signs on with what the environment
    // stores.
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 0);

    EXPECT_EQ(run(inEnv + andOperator("PASS2") + admin + " set-password clerk" + user).status, 0);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 2);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2").status, 0);
    // set-password for a name that was never added fails with 1.
    EXPECT_EQ(run(inEnv + andOperator("PASS2") + admin + " set-password nobody" + user).status, 1);

    // The environment trusts only its own copy of the authority: another one there, and the operator
    // commands and the sign-on end with the reason.
    varnel::test::writeFile(copy, varnel::test::readFile(postgres->otherCa));
    const auto refusedAdd = run(inEnv + andOperator("PASS3") + admin + " add-operator clerk3" + user);
    EXPECT_EQ(refusedAdd.status, 1) << refusedAdd.output;
    EXPECT_NE(refusedAdd.output.find("certificate verify failed"), std::string::npos) << refusedAdd.output;
    const auto refusedSignOn = run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2");
    EXPECT_EQ(refusedSignOn.status, 3) << refusedSignOn.output;
    EXPECT_NE(refusedSignOn.output.find("certificate verify failed"), std::string::npos)
        << refusedSignOn.output;
    // The right authority is put back, so the steps below run against a trusted server again.
    varnel::test::writeFile(copy, varnel::test::readFile(postgres->ca));

    // A second environment on the same database finds the schema there and keeps its operators.
    EXPECT_EQ(run(password + admin + " init " + env + "2" + server + authority).status, 0);
    const std::string inEnv2 = ". " + env + "2/env.sh && ";
    EXPECT_EQ(run(inEnv2 + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2").status, 0);
    // upgrade on a database whose schema is already in place succeeds.
    const auto upgraded = run(inEnv2 + password + admin + " upgrade" + user);
    EXPECT_EQ(upgraded.status, 0) << upgraded.output;

    EXPECT_EQ(run(inEnv + password + admin + " remove-operator clerk" + user).status, 0);
    EXPECT_EQ(run(inEnv + password + admin + " list-operators" + user).output, "");
    EXPECT_EQ(run(inEnv + password + admin + " remove-operator clerk" + user).status, 1);
    // Removing clerk through the first environment refuses the sign-on in the second, since both
    // read the same operators.
    EXPECT_EQ(run(inEnv2 + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2").status, 2);
}

TEST(LoginAdmin, ShowsTheWorkstationLoginAndOnlyTheAdministratorGivesItANewPassword) {
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    const std::string host = binDir() + "/login-host";
    const std::string user = " --user " + postgres->user;
    const std::string password = "printf '%s\\n' '" + postgres->password + "' | ";
    ASSERT_EQ(run(password + admin + " init " + env + " --server " + postgres->host + ":" + postgres->port +
                  " --database " + database.name() + user + " --ca-file " + postgres->ca)
                  .status,
              0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    ASSERT_EQ(run(inEnv + "printf '%s\\nPASS1\\n' '" + postgres->password + "' | " + admin +
                  " add-operator clerk" + user)
                  .status,
              0);
    // registry.ini is read again on each call, so every check sees the file as the last command
    // left it.
    const auto registry = [&] { return varnel::test::readFile(dir.path() / "env/registry.ini"); };
    // Counts occurrences, overlapping ones included, because the search resumes one character
    // after each hit: count("aaa", "aa") finds 0, then 1, then npos, giving 2.
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };

    // With no --reset, workstation-login needs no administrator and prints the login on its first
    // line.
    const auto shown = run(inEnv + admin + " workstation-login");
    ASSERT_EQ(shown.status, 0) << shown.output;
    // Everything before the first newline; with no newline, substr takes the whole output.
    const std::string login = shown.output.substr(0, shown.output.find('\n'));
    // rfind with position 0 only matches at the start, so this tests that the login begins with
    // varnel_ws_.
    EXPECT_EQ(login.rfind("varnel_ws_", 0), 0u) << shown.output;
    // The test expects the login in six places in registry.ini, each as "User ID=<login>;".
    EXPECT_EQ(count(registry(), "User ID=" + login + ";"), 6u);

    // Giving the login a new password needs the administrator; without --user it is refused with
    // 2.
    const auto unnamed = run(inEnv + admin + " workstation-login --reset");
    EXPECT_EQ(unnamed.status, 2) << unnamed.output;

    const auto reset = run(inEnv + password + admin + " workstation-login --reset" + user);
    ASSERT_EQ(reset.status, 0) << reset.output;
    // The login and its new password, once each, on standard output.
    const auto lines = reset.output.substr(reset.output.find(login));
    const std::string newPassword =
        lines.substr(login.size() + 1, lines.find('\n', login.size() + 1) - login.size() - 1);
    EXPECT_EQ(newPassword.size(), 36u) << reset.output;
    // The new 36-character password replaces the old one in all six places together.
    EXPECT_EQ(count(registry(), "User ID=" + login + ";Password=" + newPassword + ";"), 6u) << registry();
    // The operator still signs on after the reset, with no further step.
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 0);

    // An environment that came to store the administrator's login gets a workstation login of its own.
    std::string replaced = registry();
    // Each copy of the workstation login and password is swapped for the administrator's. The
    // search starts again from the beginning after each replace and stops once no copy remains.
    for (auto at = replaced.find("User ID=" + login + ";Password=" + newPassword + ";");
         at != std::string::npos; at = replaced.find("User ID=" + login + ";Password=" + newPassword + ";"))
        replaced.replace(at, ("User ID=" + login + ";Password=" + newPassword + ";").size(),
                         "User ID=" + postgres->user + ";Password=" + postgres->password + ";");
    varnel::test::writeFile(dir.path() / "env/registry.ini", replaced);
    const auto renewed = run(inEnv + password + admin + " workstation-login --reset" + user);
    ASSERT_EQ(renewed.status, 0) << renewed.output;
    // A reset on such an environment moves it back to a workstation login, says so, and removes
    // the administrator's password from registry.ini.
    EXPECT_NE(renewed.output.find("it now signs on as varnel_ws_"), std::string::npos) << renewed.output;
    EXPECT_EQ(registry().find(postgres->password), std::string::npos) << "the administrator's password goes";
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 0);
}

TEST(LoginAdmin, NoPasswordReachesTheServersStatementLog) {
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    // This test needs the server's log as well; without it the test is skipped.
    if (!postgres || !varnel::test::ServerLogTail::fromEnvironment())
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    // The statement log is turned on for this database before any command runs, so every statement
    // below reaches it unless a command turns logging off.
    database.logEveryStatement();
    const auto log = varnel::test::ServerLogTail::fromEnvironment();
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    const std::string host = binDir() + "/login-host";
    const std::string user = " --user " + postgres->user;
    const auto andOperator = [&](const std::string& operatorPassword) {
        return "printf '%s\\n%s\\n' '" + postgres->password + "' " + operatorPassword + " | ";
    };
    ASSERT_EQ(run("printf '%s\\n' '" + postgres->password + "' | " + admin + " init " + env + " --server " +
                  postgres->host + ":" + postgres->port + " --database " + database.name() + user +
                  " --ca-file " + postgres->ca)
                  .status,
              0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    ASSERT_EQ(run(inEnv + andOperator("LOGPW1") + admin + " add-operator clerk" + user).status, 0);
    ASSERT_EQ(run(inEnv + andOperator("LOGPW2") + admin + " set-password clerk" + user).status, 0);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=LOGPW2").status, 0);
    // A failed sign-on with a wrong password is logged as a statement too, so LOGWRONG3 joins the
    // secrets checked below.
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=LOGWRONG3").status, 2);
    // The workstation login's password made anew: its verifier stays out of the log as well.
    const auto reset = run(inEnv + "printf '%s\\n' '" + postgres->password + "' | " + admin +
                           " workstation-login --reset" + user);
    ASSERT_EQ(reset.status, 0) << reset.output;
    // The reset prints the login on its first line and the password on the next; the 36 characters
    // after the first newline are the new password.
    const std::string resetPassword = reset.output.substr(reset.output.find('\n') + 1, 36);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=LOGPW2").status, 0);

    const std::string text = log->text();
    // The administrator's statements are there: the log is on. Those that carry a bcrypt hash or a SCRAM
    // verifier, from which passwords can be found by trial, ran with it off for their transaction.
    EXPECT_NE(text.find("SELECT bcrypt_cost FROM sign_on_settings"), std::string::npos) << text;
    // The commands turn logging off with SET LOCAL, which lasts only until the end of the
    // transaction, around each statement that carries a hash.
    EXPECT_NE(text.find("SET LOCAL log_statement"), std::string::npos) << text;
    EXPECT_EQ(text.find("SCRAM-SHA-256$"), std::string::npos) << "a verifier is in the server's log";
    // A bcrypt hash begins with $2a$, $2b$ or $2y$ and a two-digit cost; no such prefix may
    // appear.
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(\$2[aby]\$[0-9]{2}\$)")))
        << "a bcrypt hash is in the log";
    const std::string registry = varnel::test::readFile(dir.path() / "env/registry.ini");
    // The password after the workstation login's User ID; adding 9 skips the characters of
    // "Password=".
    const auto at = registry.find("Password=", registry.find("User ID=varnel_ws_")) + 9;
    const std::string workstationPassword = registry.substr(at, registry.find(';', at) - at);
    ASSERT_EQ(workstationPassword.size(), 36u) << registry;
    // The stored password equals the one the reset printed.
    EXPECT_EQ(workstationPassword, resetPassword);
    // Neither the operators' passwords, the wrong attempt, the workstation password nor the
    // administrator's password may appear anywhere in the log.
    for (const std::string& secret : {std::string("LOGPW1"), std::string("LOGPW2"), std::string("LOGWRONG3"),
                                      workstationPassword, postgres->password})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the server's log";
}

TEST(LoginAdmin, AnAdministratorWhoIsNoSuperuserIsToldThatTheStatementLogMayKeepPasswords) {
    const auto postgres = varnel::test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << varnel::test::kNoPostgres;
    const varnel::test::PostgresDatabase database(*postgres);
    // The role's name is the database's name with a letter in front, so the two differ.
    const std::string owner = "a" + database.name();
    // The role may log in and create roles and owns the database, but is no superuser.
    database.execute("CREATE ROLE " + owner + " LOGIN CREATEROLE PASSWORD 'Owner-pw1'; ALTER DATABASE " +
                     database.name() + " OWNER TO " + owner);
    varnel::test::TempDir dir;
    const auto made =
        run("printf '%s\\n' Owner-pw1 | " + binDir() + "/login-admin init " + dir.path().string() +
            "/env --server " + postgres->host + ":" + postgres->port + " --database " + database.name() +
            " --user " + owner + " --ca-file " + postgres->ca);
    EXPECT_EQ(made.status, 0) << made.output;
    // init still succeeds but warns that the server's statement log could keep passwords, and
    // names log_statement = 'none' as the setting to use.
    EXPECT_NE(made.output.find("login-admin: note: the statement log of the server could record operators' "
                               "passwords at sign-on"),
              std::string::npos)
        << made.output;
    EXPECT_NE(made.output.find("log_statement = 'none'"), std::string::npos) << made.output;
}

TEST(LoginAdmin, RefusesAServerEnvironmentItCannotMake) {
    varnel::test::TempDir dir;
    const std::string admin = binDir() + "/login-admin";
    const std::string env = dir.path().string() + "/env";
    struct Case {
        const char* arguments;
        int status;
        const char* says;
    };
    // Nine cases are refused with 2 because of their options alone; the last one passes the checks
    // and fails with 1 only when it tries to reach the server.
    const Case cases[] = {
        {" --server localhost --database prod", 2, "needs --server, --database and --user"},
        {" --server localhost --database prod --user sa --kind oracle", 2, "unknown option"},
        {" --server localhost --database 'pr;od' --user sa", 2, "connection string cannot take"},
        {" --server localhost:x1 --database prod --user sa", 2, "port is not a number"},
        {" --server localhost --database prod --user sa --ssl-mode none", 2, "SSL mode is none of"},
        {" --server localhost --database prod --user sa --ca-file /nonexistent/ca.crt", 2, "cannot be read"},
        {" --server localhost --database prod --user sa --failover-partner standby:x2", 2,
         "failover partner's port is not a number"},
        {" --server localhost --database prod --user sa --failover-partner 'a,b'", 2,
         "failover partner's name"},
        {" --server localhost --database prod --user sa --failover-partner standby --kind sqlserver", 2,
         "failover partners need a PostgreSQL server"},
        // No SQL Server answers on this machine: the configuration is made, the schema cannot be.
        {" --server 127.0.0.1:1 --database prod --user sa --kind sqlserver", 1, "login-admin:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Each case gets a password on standard input, so only the options decide how it ends.
        const auto result = run("echo pw | " + admin + " init " + env + c.arguments);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // After all ten cases the environment folder does not exist: neither a refused init nor a
    // failed one leaves a partial folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "env")) << "a failed init leaves nothing";
}

namespace {

// Every file below folder with its bytes and mode.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    // Maps each path relative to folder to "mode:bytes", the mode as the permission bits in
    // decimal: a 0600 file gives "384:" and its content. Folders and other non-regular entries
    // keep their mode with empty content.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto mode = std::to_string(static_cast<int>(entry.status().permissions()));
        files[std::filesystem::relative(entry.path(), folder).string()] =
            mode + ":" + (entry.is_regular_file() ? varnel::test::readFile(entry.path()) : "");
    }
    return files;
}

} // namespace

TEST(LoginAdmin, AForcedInitThatFailsLeavesTheEnvironmentAsItWas) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    ASSERT_EQ(run(". " + env + "/env.sh && echo PASS1 | " + admin + " add-operator clerk").status, 0);
    // The snapshot is taken after an operator was added, so a forced init that lost the operator
    // store would show.
    const auto before = snapshot(env);

    // Nobody answers on the port: the server environment cannot be made over the local one.
    const auto failed = run("echo pw | " + admin + " init " + env +
                            " --force --server 127.0.0.1:1 --database prod --user sa");
    EXPECT_EQ(failed.status, 1) << failed.output;
    // Every file keeps its bytes and mode after the failed forced init.
    EXPECT_EQ(snapshot(env), before) << "every file as it was";
    // The only entry beside the environment is env itself, so no temporary or copied folder is
    // left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "env") << "nothing left beside it";
    // The local operator store still answers and still lists clerk.
    EXPECT_EQ(run(". " + env + "/env.sh && " + admin + " list-operators").output, "CLERK\n");
}

TEST(LoginAdmin, ASecondInitRefusesUnlessForcedAndTheOperatorsStay) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    ASSERT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator clerk").status, 0);
    // The site has tuned its trace level since.
    const auto ini = dir.path() / "env/varnel.ini";
    std::string tuned = varnel::test::readFile(ini);
    // The fresh varnel.ini must contain Level=7: if it does not, find returns npos and replace
    // throws std::out_of_range.
    tuned.replace(tuned.find("Level=7"), 7, "Level=2");
    varnel::test::writeFile(ini, tuned);

    const auto again = run(admin + " init " + env);
    // A second init on the same folder is refused with 2 and gives the reason.
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.output.find("already holds a product environment"), std::string::npos) << again.output;
    // The refused init left the site's edit in varnel.ini as it was.
    EXPECT_EQ(varnel::test::readFile(ini), tuned) << "a refused init changes nothing";

    const auto forced = run(admin + " init " + env + " --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    // The forced init succeeds and the operators added before it remain.
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "CLERK\n");
}

TEST(LoginAdmin, TakesOnlyOperatorNamesTheDialogCanTypeAndUpperCasesThemAsItDoes) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    struct Case {
        const char* name; // as printf %b takes it
        const char* says;
    };
    // printf %b turns \n and \t into control characters, \047 into an apostrophe and \0377 into a
    // single byte that starts no valid UTF-8. The alphabet has 26 letters, one over the limit.
    const Case refused[] = {
        {"A\\nB", "control character"},
        {"tab\\there", "control character"},
        {" lead", "begins or ends with a blank"},
        {"trail ", "begins or ends with a blank"},
        {"   ", "begins or ends with a blank"},
        {"it\\047s", "apostrophe"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "longer than the 25 characters"},
        {"\\0377bad", "no valid UTF-8"},
        {"", "empty"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const auto result =
            run(inEnv + "echo PASS1 | " + admin + " add-operator \"$(printf '%b' '" + c.name + "')\"");
        EXPECT_EQ(result.status, 2) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // None of the refused names was stored.
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "");

    // Letters beyond ASCII are upper-cased as the dialog types them; 25 of them fit although their UTF-8
    // is longer.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator jörg").status, 0);
    // Twenty-five é are 50 bytes in UTF-8 but 25 characters, and the limit counts characters.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator ééééééééééééééééééééééééé").status, 0);
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "JÖRG\nÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ\n");
    // Signing on as Jörg, in mixed case, finds the operator stored as JÖRG.
    EXPECT_EQ(run(inEnv + binDir() + "/login-host /NoLoginScreen=1 /UserName=Jörg /Password=PASS1").status,
              0);
}
