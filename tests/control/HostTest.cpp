// login-host as a user runs it: a real process over a real product environment.

#include "components/server/ProductEnvironment.h"
#include "fixtures/KerberosRealm.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/SilentServer.h"
#include "fixtures/StallingProxy.h"
#include "fixtures/TempDir.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/ProfileStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace varnel;
using varnel::test::runCommand;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh TempDir and a local environment in its env folder before it starts; the
// helpers build further local, server and site environments by running login-admin through the
// shell.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { makeEnvironment(env()); }
    // A local environment in folder with the operator CLERK (password PASS1).
    static void makeEnvironment(const std::string& folder) {
        // ASSERT_ here returns only from this helper, so a test goes on after a failed init.
        ASSERT_EQ(runCommand(admin() + " init " + folder).status, 0);
        // add-operator reads the operator's password from standard input.
        ASSERT_EQ(runCommand(inEnv(folder) + "echo PASS1 | " + admin() + " add-operator clerk").status, 0);
    }
    std::string env() const { return (dir.path() / "env").string(); }
    // No display: the host must not try to show a window.
    static std::string inEnv(const std::string& folder) {
        // Sourcing env.sh sets the environment's variables; env -u then drops every display
        // variable for the command that follows. The prefix ends in a blank so that a command can
        // be appended directly.
        return ". " + folder + "/env.sh && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    }
    std::string inEnv() const { return inEnv(env()); }
    static std::string admin() { return (varnel::test::binDir() / "login-admin").string(); }
    static std::string host() { return (varnel::test::binDir() / "login-host").string(); }
    static std::string signOn(const std::string& password = "PASS1") {
        // The slash options ask for the command-line sign-on, which needs no dialog, and --json
        // asks for the JSON report.
        return host() + " --json /NoLoginScreen=1 /UserName=clerk /Password=" + password;
    }
    // A server environment in folder over the database, reached at port (the server's or the pooler's),
    // with the operator CLERK (password PASS1).
    static void makeServerEnvironment(const std::string& folder, const test::PostgresServer& postgres,
                                      const test::PostgresDatabase& database, const std::string& port) {
        // The environment names the server at the given port, which is the pooler's whenever it
        // differs from the server's.
        initSite(folder, postgres, database, "--server " + postgres.host + ":" + port);
        if (port != postgres.port) {
            // The pooler learns the environment's new workstation login.
            const auto refreshed = runCommand(
                "bash -c '. " + (fs::path(VARNEL_TEST_FIXTURES) / "../../scripts/test-postgres.sh").string() +
                " && refresh_test_pgbouncer_users'");
            ASSERT_EQ(refreshed.status, 0) << refreshed.output;
        }
        addClerk(folder, postgres);
    }
    // The same over the servers that servers names (--server, --failover-partner).
    static void makeSiteEnvironment(const std::string& folder, const test::PostgresServer& postgres,
                                    const test::PostgresDatabase& database, const std::string& servers) {
        initSite(folder, postgres, database, servers);
        addClerk(folder, postgres);
    }
    static void initSite(const std::string& folder, const test::PostgresServer& postgres,
                         const test::PostgresDatabase& database, const std::string& servers) {
        // The database password reaches init on standard input, not in its arguments; servers
        // carries the --server and optional --failover-partner options as they are.
        const auto made = runCommand("printf '%s\\n' '" + postgres.password + "' | " + admin() + " init " +
                                     folder + " " + servers + " --database " + database.name() + " --user " +
                                     postgres.user + " --ca-file " + postgres.ca);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void addClerk(const std::string& folder, const test::PostgresServer& postgres) {
        // The first input line is the database password, the second the operator's PASS1.
        ASSERT_EQ(runCommand(inEnv(folder) + "printf '%s\\nPASS1\\n' '" + postgres.password + "' | " +
                             admin() + " add-operator clerk --user " + postgres.user)
                      .status,
                  0);
    }

    varnel::test::TempDir dir;
};

} // namespace

// Exit status 0 means accepted, 2 means refused, and 1 means nobody signed on or was refused; a
// refusal still reports LoginComplete true with a null session.
TEST_F(HostTest, ReportsTheOutcomeAsTextOrJsonWithItsExitStatus) {
    auto accepted = runCommand(inEnv() + host() + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1");
    EXPECT_EQ(accepted.status, 0);
    EXPECT_NE(accepted.output.find("LoginComplete: True\nOperatorCancelled: 0\nSession: context "),
              std::string::npos)
        << accepted.output;

    auto refused = runCommand(inEnv() + host() + " --json /NoLoginScreen=1 /UserName=clerk /Password=WRONG");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "{\"LoginComplete\":true,\"OperatorCancelled\":0,\"session\":null}\n");

    // Asked not to show the dialog: nothing signed on, and nobody refused.
    auto hidden = runCommand(inEnv() + host() + " --json /DoNotShowUI");
    EXPECT_EQ(hidden.status, 1);
}

TEST_F(HostTest, WithoutADisplayTheDialogSignOnEndsCancelledWithAHint) {
    // With no slash options the host takes the dialog path; without a display it ends with status
    // 1, OperatorCancelled -1, and a hint naming the missing display.
    auto result = runCommand(inEnv() + host() + " --json");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("no display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"OperatorCancelled\":-1"), std::string::npos) << result.output;
}

TEST_F(HostTest, NoDisplayThatOpensEverAbortsTheHost) {
    // Four ways of naming a display that does not open: an X display number, an empty DISPLAY, a
    // Wayland socket name, and a Qt platform plugin name.
    const char* displays[] = {
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:87 ",
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY= ",
        "env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-87 ",
        "env QT_QPA_PLATFORM=nowhere ",
    };
    for (const char* display : displays) {
        SCOPED_TRACE(display);
        // Unlike inEnv, this prefix keeps the display variables exactly as each entry sets them.
        const std::string prefix = ". " + env() + "/env.sh && " + display;
        // The command-line sign-on needs no display at all.
        const auto signedOn = runCommand(prefix + signOn());
        EXPECT_EQ(signedOn.status, 0) << signedOn.output;
        // The dialog cannot be shown: the sign-on ends cancelled, and says why.
        const auto dialog = runCommand(prefix + host());
        EXPECT_EQ(dialog.status, 1) << dialog.output;
        EXPECT_NE(dialog.output.find("no display"), std::string::npos) << dialog.output;
    }
}

TEST_F(HostTest, AFaultEndsWithExitThreeAndItsReasonWhileRefusalsLookAlike) {
    const auto wrongPassword = runCommand(inEnv() + signOn("WRONG"));
    const auto unknownName =
        runCommand(inEnv() + host() + " --json /NoLoginScreen=1 /UserName=nobody /Password=WRONG");
    EXPECT_EQ(wrongPassword.status, 2);
    EXPECT_EQ(unknownName.status, 2);
    EXPECT_EQ(wrongPassword.output, unknownName.output) << "a refusal does not tell whether the name exists";

    // silent stays alive through the whole loop, so its port is still there, silent, when the case
    // that uses it runs.
    const test::SilentServer silent;
    struct Case {
        const char* fault;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The local database file of an environment, the one the missing-file case removes and the
    // last check looks for.
    const auto database = [](const fs::path& env) { return env / "drive_c/varnel/database/Download.mdb"; };
    const auto pointAt = [](const fs::path& env, const std::string& port) {
        platform::IniDocument sources(env / "odbc/odbc.ini");
        sources.set("Download", "Driver", "PostgreSQL");
        sources.set("Download", "Servername", "127.0.0.1");
        sources.set("Download", "Port", port);
        sources.save();
        platform::IniDocument settings(env / "varnel.ini");
        settings.set("database", "LoginTimeoutSeconds", "1");
        settings.save();
    };
    // Each case spoils one thing in a fresh environment and names a fragment that the fault's
    // reason must contain; every one of them must end with status 3.
    const Case cases[] = {
        {"a registry file that is no text",
         [](const fs::path& env) { test::writeFile(env / "registry.ini", std::string("\0\xff[[[", 5)); },
         "No connection string is stored"},
        {"a driver library that is missing",
         [](const fs::path& env) {
             platform::IniDocument drivers(env / "odbc/odbcinst.ini");
             drivers.set("Microsoft Access Driver (*.mdb)", "Driver", "/nonexistent/libsqlite3odbc.so");
             drivers.save();
         },
         "Can't open lib"},
        {"a database file that is no database",
         [&](const fs::path& env) { test::writeFile(database(env), "just text\n"); },
         "file is not a database"},
        {"a database file that is gone", [&](const fs::path& env) { fs::remove(database(env)); },
         "The product database cannot be reached"},
        {"a server that is down", [&](const fs::path& env) { pointAt(env, "1"); },
         "The product database cannot be reached"},
        {"a server that never answers", [&](const fs::path& env) { pointAt(env, silent.port()); },
         "timeout expired"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Folders are numbered from 1 in case order, so fault4 belongs to the database file that
        // is gone, the fourth case.
        const fs::path folder = dir.path() / ("fault" + std::to_string(++n));
        makeEnvironment(folder.string());
        c.make(folder);
        const auto result = runCommand(inEnv(folder.string()) + signOn());
        EXPECT_EQ(result.status, 3) << result.output;
        EXPECT_NE(result.output.find("login-host: could not sign on: "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
        // The JSON report carries the fault as an error field right after a null session.
        EXPECT_NE(result.output.find("\"session\":null,\"error\":\""), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fs::exists(database(dir.path() / "fault4"))) << "a missing database file is not made anew";
}

TEST_F(HostTest, ADatabaseFileLockedByAnotherProcessEndsInAFaultWithinTheTwoTimeouts) {
    // The busy wait of the data source while connecting (as init writes it for a login timeout of 1 s)
    // and of the sign-on's statements together.
    platform::IniDocument settings(fs::path(env()) / "varnel.ini");
    // A 1 s login timeout, with the data source's Timeout of 1000 as init would write it, and a 2
    // s query timeout.
    settings.set("database", "LoginTimeoutSeconds", "1");
    settings.set("database", "QueryTimeoutSeconds", "2");
    settings.save();
    platform::IniDocument sources(fs::path(env()) / "odbc/odbc.ini");
    sources.set("Download", "Timeout", "1000");
    sources.save();

    platform::OdbcConnection holder;
    holder.connect("Driver=" + components::sqliteOdbcDriver().string() + ";Database=" + env() +
                   "/drive_c/varnel/database/Download.mdb;");
    // BEGIN EXCLUSIVE holds the SQLite file lock until the ROLLBACK below, so the host's
    // connection meets a locked database.
    platform::OdbcStatement(holder).execute("BEGIN EXCLUSIVE");
    const auto start = std::chrono::steady_clock::now();
    const auto locked = runCommand(inEnv() + signOn());
    // The bound is the 1 s busy wait, the 2 s query timeout and 2 s of margin.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1 + 2 + 2));
    EXPECT_EQ(locked.status, 3) << locked.output;
    EXPECT_NE(locked.output.find("locked"), std::string::npos) << locked.output;

    platform::OdbcStatement(holder).execute("ROLLBACK");
    // Once the lock is released the same environment signs on, so the lock alone caused the fault.
    EXPECT_EQ(runCommand(inEnv() + signOn()).status, 0);
}

TEST_F(HostTest, ThePasswordLeavesTheProcessArgumentsOnceRead) {
    // A server that never answers keeps the sign-on running while its arguments are read.
    const test::SilentServer silent;
    platform::IniDocument sources(fs::path(env()) / "odbc/odbc.ini");
    sources.set("Download", "Driver", "PostgreSQL");
    sources.set("Download", "Servername", "127.0.0.1");
    sources.set("Download", "Port", silent.port());
    sources.save();
    // The host runs in the background. A second later its /proc cmdline (NULs turned into blanks)
    // and ps's view of its arguments are printed, and then the shell waits for it.
    const auto seen = runCommand(inEnv() + host() +
                                 " /NoLoginScreen=1 /UserName=clerk /Password=Hidden-42 & pid=$!; sleep 1; "
                                 "tr '\\0' ' ' < /proc/$pid/cmdline; echo; ps -o args= -p $pid; wait $pid");
    EXPECT_EQ(seen.output.find("Hidden-42"), std::string::npos) << seen.output;
    // The password is overwritten in place with one x per character: Hidden-42 has nine
    // characters, and nine x's follow /Password=.
    EXPECT_NE(seen.output.find("/UserName=clerk /Password=xxxxxxxxx"), std::string::npos) << seen.output;
}

TEST_F(HostTest, SignsOnEncryptedStraightAndThroughThePoolerAndNeverInClearText) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    const char* pooler = std::getenv("VARNEL_TEST_PGBOUNCER_PORT");
    if (!postgres || !pooler)
        GTEST_SKIP() << test::kNoPostgres;
    // Each port gets its own database and environment: first straight to the server, then through
    // the pooler.
    for (const std::string& port : {postgres->port, std::string(pooler)}) {
        SCOPED_TRACE(port);
        const test::PostgresDatabase database(*postgres);
        const std::string server = env() + "-" + port;
        makeServerEnvironment(server, *postgres, database, port);
        EXPECT_EQ(runCommand(inEnv(server) + signOn()).status, 0);
        // Neither the server nor the pooler takes a client in clear text.
        const auto clear = runCommand("PGSSLMODE=disable PGPASSWORD='" + postgres->password +
                                      "' psql -X -h " + postgres->host + " -p " + port + " -U " +
                                      postgres->user + " -d " + database.name() + " -c 'SELECT 1'");
        EXPECT_NE(clear.status, 0);
        EXPECT_TRUE(clear.output.find("no encryption") != std::string::npos ||
                    clear.output.find("SSL required") != std::string::npos)
            << clear.output;
        // A server whose certificate the environment's authority did not sign is refused, with the reason.
        test::writeFile(fs::path(server) / "odbc/server-ca.crt", test::readFile(postgres->otherCa));
        const auto untrusted = runCommand(inEnv(server) + signOn());
        EXPECT_EQ(untrusted.status, 3) << untrusted.output;
        EXPECT_NE(untrusted.output.find("certificate verify failed"), std::string::npos) << untrusted.output;
    }
}

TEST_F(HostTest, AServerThatStallsEndsTheSignOnWithinTheTwoTimeouts) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    const test::PostgresDatabase database(*postgres);
    const std::string server = env() + "-server";
    makeServerEnvironment(server, *postgres, database, postgres->port);
    // A costly hash keeps the sign-on's call on the server long enough to stall in the middle of it.
    database.execute("UPDATE sign_on_settings SET bcrypt_cost = 15");
    ASSERT_EQ(runCommand(inEnv(server) + "printf '%s\\nPASS1\\n' '" + postgres->password + "' | " + admin() +
                         " set-password clerk --user " + postgres->user)
                  .status,
              0);
    // The proxy forwards to the real server's port; both data sources are then pointed at the
    // proxy.
    test::StallingProxy proxy(postgres->port);
    platform::IniDocument::update(fs::path(server) / "odbc/odbc.ini", 0644, [&](platform::IniDocument& ini) {
        for (const char* source : {"SqlVarnel", "Download"})
            ini.set(source, "Port", proxy.port());
    });
    // The stored strings name the server with its port: the proxy's now.
    ASSERT_EQ(runCommand("sed -i 's/" + postgres->host + "," + postgres->port + "/" + postgres->host + "," +
                         proxy.port() + "/g' " + server + "/registry.ini")
                  .status,
              0);
    // Both timeouts at 2 s, which the time bound below adds up.
    platform::IniDocument::update(fs::path(server) / "varnel.ini", 0600, [](platform::IniDocument& ini) {
        ini.set("database", "LoginTimeoutSeconds", "2");
        ini.set("database", "QueryTimeoutSeconds", "2");
    });

    struct Case {
        const char* stalls;
        std::chrono::milliseconds answersFor;
        const char* says;
    };
    // answersFor is how long the proxy forwards before it stalls. At 0 the connect itself stalls.
    // At 1000 ms the connect gets through and the stall comes during the sign-on's call, where the
    // driver reports SQLSTATE HYT00.
    for (const Case& c : {Case{"before the connect", std::chrono::milliseconds(0), "timeout expired"},
                          Case{"in the middle of the sign-on's call", std::chrono::milliseconds(1000),
                               "[HYT00] timeout expired"}}) {
        SCOPED_TRACE(c.stalls);
        const auto stalledBefore = proxy.stalled();
        proxy.forwardFor(c.answersFor);
        const auto start = std::chrono::steady_clock::now();
        const auto result = runCommand(inEnv(server) + signOn());
        const auto took = std::chrono::steady_clock::now() - start;
        // The stall counter must grow, proving each case really stalled and did not fail some
        // other way.
        EXPECT_GT(proxy.stalled(), stalledBefore);
        EXPECT_EQ(result.status, 3) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        // For the second case the bound is 1 s + 2 s + 2 s + 4 s = 9 s.
        EXPECT_LT(took, c.answersFor + std::chrono::seconds(2 + 2 + 4))
            << "the two timeouts, grace and margin";
    }
}

TEST_F(HostTest, ASignOnWhoseAnswerIsLostSaysTheServerMayHaveGrantedIt) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    const test::PostgresDatabase database(*postgres);
    const std::string server = env() + "-server";
    // The environment points at the proxy's port from the start, so no stored string needs
    // rewriting.
    test::StallingProxy proxy(postgres->port);
    makeServerEnvironment(server, *postgres, database, proxy.port());
    // The grant's journal row waits a moment before its transaction commits: long enough for the
    // connection to stop answering once the call is on its way.
    database.execute("CREATE FUNCTION held() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN PERFORM pg_sleep(1); "
                     "RETURN NEW; END'; CREATE TRIGGER held AFTER INSERT ON sign_ons FOR EACH ROW EXECUTE "
                     "FUNCTION held()");
    // The call is given 4 s, longer than the trigger's 1 s pause.
    platform::IniDocument::update(fs::path(server) / "varnel.ini", 0600, [](platform::IniDocument& ini) {
        ini.set("database", "QueryTimeoutSeconds", "4");
    });
    // psql goes straight to the server's own port, not through the proxy, with full certificate
    // checks; -At prints bare values, so a count reads as its digits and a newline.
    const auto psql = [&](const std::string& sql) {
        return runCommand("PGSSLMODE=verify-full PGSSLROOTCERT='" + postgres->ca + "' PGPASSWORD='" +
                          postgres->password + "' psql -X -At -h " + postgres->host + " -p " +
                          postgres->port + " -U " + postgres->user + " -d " + database.name() + " -c \"" +
                          sql + "\"")
            .output;
    };
    // The connection stops answering as soon as the server runs the call.
    std::thread watcher([&] {
        // Polls up to 500 times with 10 ms pauses, so at least five seconds, for another session
        // in this database actively running varnel_sign_on(; the first sighting makes the proxy
        // stop forwarding.
        for (int wait = 0; wait < 500; ++wait) {
            if (psql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%varnel_sign_on(%' AND state = "
                     "'active' AND datname = current_database() AND pid <> pg_backend_pid()") != "0\n") {
                proxy.stallNow();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto result = runCommand(inEnv(server) + signOn());
    watcher.join();
    EXPECT_EQ(result.status, 3) << result.output;
    // The report must say the grant may have happened and must never claim that it was not
    // granted.
    EXPECT_NE(result.output.find("it may have granted it"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("not granted"), std::string::npos) << result.output;
    EXPECT_EQ(psql("SELECT count(*) FROM sign_ons WHERE operator_name = 'CLERK'"), "1\n")
        << "the journal holds the grant whose answer was lost";
}

namespace {

// Runs count command-line sign-ons at once; the output of each that did not sign on cleanly.
struct LoadOutcome {
    std::vector<std::string> failures;
};

// Each run writes its output to out<i> and then its exit status as the last line. A run counts as
// failed unless that last line is 0, and also when its output mentions a locked database despite
// exit 0.
LoadOutcome signOnAtOnce(const std::string& inEnv, const std::string& signOn, const fs::path& work,
                         int count) {
    const std::string script = "for i in $(seq " + std::to_string(count) + "); do (" + inEnv + signOn +
                               " > " + work.string() + "/out$i 2>&1; echo $? >> " + work.string() +
                               "/out$i) & done; wait";
    EXPECT_EQ(runCommand(script).status, 0);
    LoadOutcome outcome;
    for (int i = 1; i <= count; ++i) {
        const std::string output = test::readFile(work / ("out" + std::to_string(i)));
        // size() < 2 also catches a file that lacks even a status line.
        if (output.size() < 2 || output.substr(output.size() - 2) != "0\n" ||
            output.find("database is locked") != std::string::npos)
            outcome.failures.push_back(output);
    }
    return outcome;
}

// Counts the journal's rows over a new connection; a null count reads as -1.
std::int64_t journalRows(const std::string& connectionString) {
    platform::OdbcConnection db;
    db.connect(connectionString);
    platform::OdbcStatement count(db);
    count.execute("SELECT COUNT(*) FROM sign_ons");
    count.fetch();
    return std::stoll(count.text(1).value_or("-1"));
}

} // namespace

// A site of two servers whose first is down (nothing listens at its port): init, the operators' command
// and the sign-on reach the partner, which takes writes; the environment names both servers.
TEST_F(HostTest, ASiteWhoseFirstServerIsDownSignsOnThroughItsFailoverPartner) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    // The SilentServer lives only inside the block; its port is kept after it is gone and named as
    // the first server, which is down.
    std::string down;
    {
        const test::SilentServer gone;
        down = gone.port();
    }
    const test::PostgresDatabase database(*postgres);
    const std::string server = env() + "-pair";
    makeSiteEnvironment(server, *postgres, database,
                        "--server " + postgres->host + ":" + down + " --failover-partner " + postgres->host +
                            ":" + postgres->port);
    const auto signedOn = runCommand(inEnv(server) + signOn());
    EXPECT_EQ(signedOn.status, 0) << signedOn.output;
    // Exactly one journal row, written on the partner by the one sign-on.
    EXPECT_EQ(journalRows(postgres->connectionString(database.name())), 1);

    const platform::IniDocument sources(fs::path(server) / "odbc/odbc.ini");
    for (const char* source : {"SqlVarnel", "Download"}) {
        // Both hosts go into Servername joined by a comma, while the ports move into pqopt. There
        // target_session_attrs=read-write has libpq choose the server that takes writes.
        EXPECT_EQ(sources.get(source, "Servername"), postgres->host + "," + postgres->host);
        EXPECT_FALSE(sources.get(source, "Port")) << "the driver cuts a list of ports";
        const std::string options = sources.get(source, "pqopt").value_or("");
        // The options must begin with the port list, in the same order as the hosts.
        EXPECT_EQ(options.find("port=" + down + "," + postgres->port + " target_session_attrs=read-write "),
                  0u)
            << options;
    }
    // The stored connection string names the first server as Data Source and the partner as
    // Failover Partner, each as host,port.
    EXPECT_NE(test::readFile(fs::path(server) / "registry.ini")
                  .find("Data Source=" + postgres->host + "," + down + ";Failover Partner=" + postgres->host +
                        "," + postgres->port + ";Initial Catalog="),
              std::string::npos);
}

TEST_F(HostTest, ATrustedSiteSignsOnWithTheWorkstationsTicketAndEachKerberosFaultSaysWhatToDo) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    const auto realm = test::KerberosRealm::fromEnvironment();
    if (!realm)
        GTEST_SKIP() << test::kNoKerberos;
    const test::PostgresDatabase database(*postgres);
    const fs::path tickets = dir.path() / "tickets";
    fs::create_directories(tickets);
    // A prefix choosing the Kerberos ticket cache for the command that follows.
    const auto inCache = [](const std::string& cache) { return "KRB5CCNAME=" + cache + " "; };
    // Made first, so that it has run out by the time it is tried.
    const std::string expired = inCache(realm->ticket(postgres->user, tickets / "expired", "2s"));
    const auto madeAt = std::chrono::steady_clock::now();
    const std::string administrator = inCache(realm->ticket(postgres->user, tickets / "administrator"));

    // Nothing on standard input: the administrator's ticket stands in for his password.
    const std::string site = env() + "-trusted";
    // --trusted with standard input from /dev/null: init must work from the ticket alone, and its
    // output must point the administrator at pg_ident.conf.
    const auto made = runCommand(administrator + admin() + " init " + site + " --server " + postgres->host +
                                 ":" + postgres->port + " --database " + database.name() + " --user " +
                                 postgres->user + " --ca-file " + postgres->ca + " --trusted </dev/null");
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("pg_ident.conf"), std::string::npos) << made.output;
    const auto added = runCommand(inEnv(site) + "echo PASS1 | " + administrator + admin() +
                                  " add-operator clerk --user " + postgres->user + " --trusted");
    ASSERT_EQ(added.status, 0) << added.output;
    const std::string registry = test::readFile(fs::path(site) / "registry.ini");
    // A trusted stored string carries no user and no password, only Trusted_Connection=Yes.
    EXPECT_NE(registry.find("DOWNLOADOS=Provider=SQLOLEDB;Data Source=" + postgres->host + "," +
                            postgres->port + ";Initial Catalog=" + database.name() +
                            ";Trusted_Connection=Yes;\n"),
              std::string::npos)
        << registry;
    // The workstation login the server must map principals to, read from the Download source's
    // Username.
    const auto workstation =
        platform::IniDocument(fs::path(site) / "odbc/odbc.ini").get("Download", "Username");
    ASSERT_TRUE(workstation);

    const std::string workstationTicket = inCache(realm->ticket(*workstation, tickets / "workstation"));
    const auto signedOn = runCommand(inEnv(site) + workstationTicket + signOn());
    EXPECT_EQ(signedOn.status, 0) << signedOn.output;
    EXPECT_EQ(journalRows(postgres->connectionString(database.name())), 1);

    // A pooler that takes passwords only stands for a server without a gss line in its pg_hba.conf.
    const char* pooler = std::getenv("VARNEL_TEST_PGBOUNCER_PORT");
    const std::string withoutGss = site + "-pooled";
    // The copy has its paths rewritten from the site folder to its own, and the Data Source port
    // changed to the pooler's, or to 1 without a pooler. Each scan resumes past the text it just
    // put in, so a replacement is never matched again.
    fs::copy(site, withoutGss, fs::copy_options::recursive);
    for (const char* file : {"env.sh", "registry.ini", "odbc/odbc.ini"}) {
        std::string text = test::readFile(fs::path(withoutGss) / file);
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{site + "/", withoutGss + "/"},
              {site + "'", withoutGss + "'"},
              {"Data Source=" + postgres->host + "," + postgres->port + ";",
               "Data Source=" + postgres->host + "," + (pooler ? pooler : "1") + ";"}})
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        test::writeFile(fs::path(withoutGss) / file, text);
    }
    // Waits until three seconds after the short ticket was made, past its two-second lifetime.
    std::this_thread::sleep_until(madeAt + std::chrono::seconds(3));

    struct Case {
        const char* fault;
        std::string folder;
        std::string ticket;
        std::string reason;
    };
    // Each fault must show its own advice after the common reason that the product database cannot
    // be reached.
    std::vector<Case> cases{
        {"no ticket", site, inCache("FILE:" + (tickets / "none").string()),
         "no Kerberos ticket for the trusted connection: get one with kinit"},
        {"an expired ticket", site, expired,
         "the Kerberos ticket for the trusted connection has expired: renew it with kinit"},
        {"a principal the server does not map to the workstation login", site, administrator,
         "the server does not let the Kerberos principal " + postgres->user + "@" + realm->realm +
             " sign on as " + *workstation +
             ": map the principal to that login in the server's pg_ident.conf"},
    };
    // Added only when a pooler is configured, since the copied environment points at its port.
    if (pooler)
        cases.push_back({"a server that asks for a password", withoutGss, workstationTicket,
                         "the server asked for a password, not for the Kerberos ticket of " + *workstation +
                             "@" + realm->realm + ": its pg_hba.conf needs a gss line"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto result = runCommand(inEnv(c.folder) + c.ticket + signOn());
        EXPECT_EQ(result.status, 3) << result.output;
        EXPECT_NE(result.output.find(
                      "login-host: could not sign on: The product database cannot be reached: " + c.reason),
                  std::string::npos)
            << result.output;
    }
    // None of the faults added a journal row; the one earlier grant remains.
    EXPECT_EQ(journalRows(postgres->connectionString(database.name())), 1);
}

TEST_F(HostTest, FiftySignOnsAtOnceOnLocalFilesAreAllGrantedAndJournaled) {
    const auto outcome = signOnAtOnce(inEnv(), signOn(), dir.path(), 50);
    // The message, and so front(), is evaluated only when the expectation fails, that is only when
    // failures is not empty.
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.size() << " failed, first:\n"
                                          << outcome.failures.front();
    // Fifty rows in the SQLite journal: each concurrent grant was written.
    EXPECT_EQ(journalRows("Driver=" + components::sqliteOdbcDriver().string() + ";Database=" + env() +
                          "/drive_c/varnel/database/Download.mdb;"),
              50);
}

TEST_F(HostTest, FiftySignOnsAtOnceOnPostgresqlAreAllGrantedAndJournaled) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    const test::PostgresDatabase database(*postgres);
    const std::string server = env() + "-server";
    makeServerEnvironment(server, *postgres, database, postgres->port);
    // What counts here is that no grant is lost: fifty processes that start at once on two cores (slower
    // still under the sanitizers) may wait longer for their connects than a workstation would.
    platform::IniDocument::update(fs::path(server) / "varnel.ini", 0600, [](platform::IniDocument& ini) {
        ini.set("database", "LoginTimeoutSeconds", "30");
    });
    const auto outcome = signOnAtOnce(inEnv(server), signOn(), dir.path(), 50);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.size() << " failed, first:\n"
                                          << outcome.failures.front();
    EXPECT_EQ(journalRows(postgres->connectionString(database.name())), 50);
}

// On demand (VARNEL_LOAD_TEST=1; not part of the test command): a large site's morning. 200 workstations
// sign on at once through the pooler the test command starts, and 200 straight to the server, whose 100
// connections make most of them wait their turn by the connect's back-off.
TEST_F(HostTest, TwoHundredSignOnsAtOnceThroughThePoolerAndStraightToTheServerAreAllGranted) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    const char* asked = std::getenv("VARNEL_LOAD_TEST");
    const char* pooler = std::getenv("VARNEL_TEST_PGBOUNCER_PORT");
    if (!postgres || !pooler || !asked || std::string(asked) != "1")
        GTEST_SKIP()
            << "on demand: VARNEL_LOAD_TEST=1 with the server and pooler of scripts/test-postgres.sh";
    constexpr int kWorkstations = 200;
    // Pooler first, then straight to the server, each with its own database, environment and
    // output folder.
    for (const auto& [label, port] : {std::pair<std::string, std::string>{"pooler", pooler},
                                      std::pair<std::string, std::string>{"server", postgres->port}}) {
        SCOPED_TRACE(label);
        const test::PostgresDatabase database(*postgres);
        const std::string server = env() + "-" + label;
        makeServerEnvironment(server, *postgres, database, port);
        // A morning's queue takes longer than one sign-on: every workstation may wait a minute.
        platform::IniDocument::update(fs::path(server) / "varnel.ini", 0600, [](platform::IniDocument& ini) {
            ini.set("database", "LoginTimeoutSeconds", "60");
            ini.set("database", "QueryTimeoutSeconds", "60");
        });
        const fs::path work = dir.path() / label;
        fs::create_directories(work);

        const auto outcome = signOnAtOnce(inEnv(server), signOn(), work, kWorkstations);
        EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.size() << " failed, first:\n"
                                              << outcome.failures.front();
        // A "too many clients" answer would mean a connect gave up instead of waiting its turn.
        for (const std::string& failure : outcome.failures)
            EXPECT_EQ(failure.find("too many clients"), std::string::npos) << failure;
        platform::OdbcConnection db;
        db.connect(postgres->connectionString(database.name()));
        platform::OdbcStatement journal(db);
        // With both counts equal to 200, every grant has a row and no context id appears twice.
        journal.execute("SELECT COUNT(*), COUNT(DISTINCT context_id) FROM sign_ons");
        ASSERT_TRUE(journal.fetch());
        EXPECT_EQ(journal.text(1), std::to_string(kWorkstations)) << "every grant journaled";
        EXPECT_EQ(journal.text(2), std::to_string(kWorkstations)) << "each exactly once";
    }
}

namespace {

// One sign-on of a workstation during the failover: when it started and ended (ms since the epoch), how
// it ended, and the session it reported.
struct Attempt {
    long long started = 0;
    long long ended = 0;
    int status = -1;
    std::string output;
    // Stays empty unless the output carried a contextId field.
    std::string contextId;
};

// Each file w<i> holds one line per attempt: start ms, end ms, exit status, then the output
// flattened onto one line.
std::vector<Attempt> attemptsIn(const fs::path& folder) {
    std::vector<Attempt> attempts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::istringstream lines(test::readFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            Attempt attempt;
            std::istringstream fields(line);
            // The three numbers are read first; getline then takes the rest of the line, leading
            // blank included, as the output.
            fields >> attempt.started >> attempt.ended >> attempt.status;
            std::getline(fields, attempt.output);
            const std::string marker = "\"contextId\":";
            // The id is the raw text between the marker and the next comma or closing brace; for
            // example {"contextId":17} gives 17.
            if (const auto at = attempt.output.find(marker); at != std::string::npos)
                attempt.contextId = attempt.output.substr(
                    at + marker.size(), attempt.output.find_first_of(",}", at) - at - marker.size());
            attempts.push_back(attempt);
        }
    }
    return attempts;
}

} // namespace

// On demand (VARNEL_FAILOVER_TEST=1, run alone: it leaves the test server's primary stopped): a site of a
// primary and a synchronous standby. 50 workstations sign on in a loop; the primary crashes mid-load and
// the standby is promoted. Sign-ons resume within the login timeout, every grant reported has its journal
// row on the new primary, and whatever did not sign on during the switch is a fault with its reason.
TEST_F(HostTest, FiftyWorkstationsSignOnThroughAFailoverAndNoReportedGrantIsLost) {
    const auto postgres = test::PostgresServer::fromEnvironment();
    const char* asked = std::getenv("VARNEL_FAILOVER_TEST");
    if (!postgres || !asked || std::string(asked) != "1")
        GTEST_SKIP()
            << "on demand: VARNEL_FAILOVER_TEST=1 with the server of scripts/test-postgres.sh, alone";
    constexpr int kWorkstations = 50;
    constexpr int kLoginTimeout = 5;
    const std::string script =
        "bash -c '. " + (fs::path(VARNEL_TEST_FIXTURES) / "../../scripts/test-postgres.sh").string() + " && ";
    const test::PostgresDatabase database(*postgres);
    const auto standby = runCommand(script + "start_test_standby sync'");
    ASSERT_EQ(standby.status, 0) << standby.output;
    const auto portAt = standby.output.find("standby on 127.0.0.1:");
    ASSERT_NE(portAt, std::string::npos) << standby.output;
    // A copy of the primary's settings with only the port changed to the standby's.
    test::PostgresServer promoted = *postgres;
    promoted.port = std::to_string(std::stoi(standby.output.substr(portAt + 21)));

    const std::string server = env() + "-site";
    makeSiteEnvironment(server, *postgres, database,
                        "--server " + postgres->host + ":" + postgres->port + " --failover-partner " +
                            promoted.host + ":" + promoted.port);
    platform::IniDocument::update(fs::path(server) / "varnel.ini", 0600, [&](platform::IniDocument& ini) {
        ini.set("database", "LoginTimeoutSeconds", std::to_string(kLoginTimeout));
        ini.set("database", "QueryTimeoutSeconds", std::to_string(kLoginTimeout));
    });

    // Each workstation signs on again and again until told to stop; the primary crashes after three
    // seconds, the standby is promoted a second later, and the load goes on for twice the login timeout.
    const fs::path work = dir.path() / "attempts";
    fs::create_directories(work);
    const std::string stop = (dir.path() / "stop").string();
    // Shell text for the current time in milliseconds since the epoch, expanded afresh each time
    // it runs.
    const std::string now = "$(date +%s%3N)";
    // Each workstation loops in a background subshell until the stop file exists, appending one
    // line per attempt to its own file.
    const std::string loop = "for i in $(seq " + std::to_string(kWorkstations) + "); do (while [ ! -e " +
                             stop + " ]; do s=" + now + "; out=$(" + inEnv(server) + signOn() +
                             " 2>&1); r=$?; echo \"$s " + now + " $r $(echo $out | tr -d \"\\n\")\" >> " +
                             work.string() + "/w$i; done) & done; ";
    // The timeline: 3 s of load, then the primary crashes, 1 s later the standby is promoted, and
    // 10 s more pass before the stop file ends the loops. The "crashed" and "promoted" lines carry
    // their times.
    const auto switched =
        runCommand(loop + "sleep 3; " + script + "stop_test_primary_now' >/dev/null; echo crashed " + now +
                   "; sleep 1; " + script + "promote_test_standby' >/dev/null; echo promoted " + now +
                   "; sleep " + std::to_string(2 * kLoginTimeout) + "; touch " + stop + "; wait");
    ASSERT_EQ(switched.status, 0) << switched.output;
    // Gives 0 when the event line is missing, which the ASSERT_GT lines below then catch.
    const auto timeOf = [&](const std::string& event) {
        const auto at = switched.output.find(event + " ");
        return at == std::string::npos ? 0LL : std::stoll(switched.output.substr(at + event.size() + 1));
    };
    const long long crashed = timeOf("crashed");
    const long long promotedAt = timeOf("promoted");
    ASSERT_GT(crashed, 0) << switched.output;
    ASSERT_GT(promotedAt, 0) << switched.output;

    const std::vector<Attempt> attempts = attemptsIn(work);
    std::set<std::string> reported;
    long long firstGrantAfterPromotion = 0;
    int before = 0;
    int faults = 0;
    std::string aFault;
    for (const Attempt& attempt : attempts) {
        if (attempt.status == 0) {
            EXPECT_FALSE(attempt.contextId.empty()) << attempt.output;
            reported.insert(attempt.contextId);
            before += attempt.ended < crashed;
            // Keeps the earliest end among grants that started after the promotion.
            if (attempt.started >= promotedAt &&
                (!firstGrantAfterPromotion || attempt.ended < firstGrantAfterPromotion))
                firstGrantAfterPromotion = attempt.ended;
            continue;
        }
        // Nothing that failed is a refusal or reported a session: a fault, with its reason.
        ++faults;
        aFault = attempt.output;
        EXPECT_EQ(attempt.status, 3) << attempt.output;
        EXPECT_TRUE(attempt.contextId.empty()) << attempt.output;
        EXPECT_NE(attempt.output.find("\"error\":\""), std::string::npos) << attempt.output;
    }
    EXPECT_GT(before, 0) << "the load ran before the crash";
    ASSERT_GT(firstGrantAfterPromotion, 0) << "sign-ons resumed";
    // That first grant must come within 5 s, 5000 ms, of the promotion.
    EXPECT_LE(firstGrantAfterPromotion - promotedAt, kLoginTimeout * 1000LL) << "within the login timeout";

    // Every grant reported is journaled on the new primary.
    platform::OdbcConnection db;
    // Read on the promoted standby, now the primary.
    db.connect(promoted.connectionString(database.name()));
    platform::OdbcStatement journal(db);
    journal.execute("SELECT context_id FROM sign_ons");
    std::set<std::string> journaled;
    while (journal.fetch())
        journaled.insert(journal.text(1).value_or(""));
    for (const std::string& contextId : reported)
        EXPECT_EQ(journaled.count(contextId), 1u)
            << "context " << contextId << " was reported but not journaled";
    // Printed for the record; nothing is asserted on these figures.
    std::cout << attempts.size() << " sign-ons: " << reported.size() << " granted (" << before
              << " before the crash), " << faults << " faults; the first grant after the promotion came "
              << firstGrantAfterPromotion - promotedAt << " ms after it; a fault: " << aFault << "\n";
}
