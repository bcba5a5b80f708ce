// A connect refused for too many connections waits its turn within the login timeout; the server's own
// per-role limit refuses with the same SQLSTATE 53300 as its limit of clients.

#include "connection/ConnectRetry.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/ProductSandbox.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace varnel;

// The limit is told by SQLSTATE 53300 or by the client-limit texts under 08001. A failed password
// or a refused connection under 08001 is a plain refusal.
TEST(ConnectRetry, TooManyConnectionsIsToldFromOtherRefusals) {
    struct Case {
        const char* state;
        const char* text;
        bool tooMany;
    };
    const Case cases[] = {
        {"53300", "FATAL: too many connections for role \"x\"", true},
        {"08001", "FATAL: sorry, too many clients already", true},
        {"08001", "ERROR: no more connections allowed (max_client_conn)", true},
        {"08001", "FATAL: password authentication failed for user \"x\"", false},
        {"08001", "could not connect to server: Connection refused", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connection::isTooManyConnections(platform::OdbcError(c.state, 0, c.text)), c.tooMany)
            << c.text;
}

TEST(ConnectRetry, AConnectRefusedForTooManyConnectionsWaitsForAFreeOneWithinTheTimeout) {
    // Needs a live PostgreSQL server named by the environment, and skips otherwise.
    const auto postgres = test::PostgresServer::fromEnvironment();
    if (!postgres)
        GTEST_SKIP() << test::kNoPostgres;
    const test::PostgresDatabase database(*postgres);
    const test::ProductSandbox sandbox;
    const std::string role = "r" + database.name();
    // A role limited to one connection makes a second connect hit the server's per-role limit.
    database.execute("CREATE ROLE " + role + " LOGIN PASSWORD 'Role-pw1' CONNECTION LIMIT 1");
    test::PostgresServer asRole = *postgres;
    asRole.user = role;
    asRole.password = "Role-pw1";
    const std::string cs = asRole.connectionString(database.name());

    // Held in a unique_ptr so the other thread can close it with reset.
    auto holder = std::make_unique<platform::OdbcConnection>();
    holder->connect(cs);
    platform::OdbcConnection refused;
    // The held connection is never released here, so retrying for one second must end with the
    // OdbcError.
    EXPECT_THROW(connection::connectRetrying(refused, cs, std::chrono::seconds(1)), platform::OdbcError)
        << "the one connection stays taken for longer than the timeout";

    // Frees the connection after 400 ms, well inside the five seconds the next connect waits.
    auto released = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        holder.reset();
    });
    platform::OdbcConnection waiting;
    EXPECT_NO_THROW(connection::connectRetrying(waiting, cs, std::chrono::seconds(5)));
    // Waits for the releasing task before checking the trace for the retry message.
    released.get();
    EXPECT_NE(sandbox.traceText().find("connect refused for too many connections, attempt 1; retrying in"),
              std::string::npos);
    waiting.disconnect();
    database.execute("DROP ROLE " + role);
}
