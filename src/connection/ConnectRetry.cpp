/*
 * Retries a connect that was refused for want of free connections, with capped, jittered waits,
 * until the login deadline. Every other failure is passed straight through.
 */
#include "connection/ConnectRetry.h"

#include "platform/vb/Text.h"
#include "support/Trace.h"

#include <algorithm>
#include <random>
#include <thread>

namespace varnel::connection {

bool isTooManyConnections(const platform::OdbcError& error) {
    // NOTE: psqlODBC reports every failed connect as 08001; the server's reason is only in its text.
    if (error.sqlState() == "53300")
        return true;
    const std::string text = platform::asciiLower(error.description());
    // The description is lowercased first, so these phrases match in any case.
    for (const char* reason : {"too many clients", "too many connections", "no more connections allowed",
                               "remaining connection slots are reserved"})
        if (text.find(reason) != std::string::npos)
            return true;
    return false;
}

void connectRetrying(platform::OdbcConnection& db, const std::string& connectionString,
                     std::chrono::seconds timeout) {
    using Clock = std::chrono::steady_clock;
    const support::Tracer trace("connectRetrying");
    const auto deadline = Clock::now() + timeout;
    // Each thread has its own generator, seeded once, so concurrent sign-ons neither share it nor
    // lock it.
    thread_local std::mt19937 random{std::random_device{}()};
    std::chrono::milliseconds ceiling{50};
    for (int attempt = 1;; ++attempt) {
        try {
            db.connect(connectionString);
            return;
        } catch (const platform::OdbcError& error) {
            if (!isTooManyConnections(error))
                throw;
            // Full jitter: workstations refused together do not come back together.
            const std::chrono::milliseconds wait{
                std::uniform_int_distribution<std::int64_t>(ceiling.count() / 2, ceiling.count())(random)};
            // A retry that would end at or past the deadline is not made: the refusal is rethrown
            // at once rather than sleeping into the timeout.
            if (Clock::now() + wait >= deadline) {
                trace("connect refused for too many connections, attempt " + std::to_string(attempt) +
                      "; the login timeout has passed");
                throw;
            }
            trace("connect refused for too many connections, attempt " + std::to_string(attempt) +
                  "; retrying in " + std::to_string(wait.count()) + " ms");
            std::this_thread::sleep_for(wait);
            // The ceiling doubles up to a cap of one second: 50, 100, 200, 400, 800, then 1000 ms
            // for every later attempt.
            ceiling = std::min(ceiling * 2, std::chrono::milliseconds{1000});
        }
    }
}

} // namespace varnel::connection
