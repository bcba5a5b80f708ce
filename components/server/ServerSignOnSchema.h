#pragma once
// The server side of the sign-on on PostgreSQL: the password hashes never leave the server. Functions
// that run with the schema owner's rights check a password (bcrypt through pgcrypto), count failures
// per operator and source and throttle that source, journal a grant and let its login complete the
// journal row once, and keep the operators. Workstations sign on through a login of their own, a member
// of the role varnel_workstation, which may call the sign-on functions and read neither the operators
// nor the journal.

#include "platform/odbc/Odbc.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// The role whose members are the workstations' logins (one on the whole server).
inline constexpr const char* kWorkstationRole = "varnel_workstation";

// Creates or replaces, in the connected database and in its current transaction, what the server-side
// sign-on needs: pgcrypto, the throttling, pending-grant and settings tables, the functions and the
// workstations' rights. Runs as the schema's owner; after the product's tables exist. The schemas on the
// functions' path are made writable by trusted roles alone first (CREATE taken from PUBLIC, said in the
// notes returned); one that other roles may create in, or that holds their objects, is refused by name.
std::vector<std::string> installServerSignOn(platform::OdbcConnection& db);

// A new login for one workstation environment, a member of the workstations' role, with a generated
// password (sent to the server as a SCRAM verifier only), its statements kept out of the server's log
// (see quietenLogging; what could not be done is added to notes).
struct DatabaseLogin {
    std::string user;
    std::string password;
    // Proven by the user's Kerberos ticket: no password is handed to the driver.
    bool trusted = false;
};
DatabaseLogin createWorkstationLogin(platform::OdbcConnection& db, std::vector<std::string>& notes);
// The same for workstations that prove themselves with their Kerberos tickets: a login without a
// password, which the server's map of principals (pg_ident.conf) lets them use, under a name of
// newWorkstationLoginName.
std::string newWorkstationLoginName();
DatabaseLogin createTrustedWorkstationLogin(platform::OdbcConnection& db, const std::string& name,
                                            std::vector<std::string>& notes);

// What the server's statement log would otherwise keep of a workstation's calls: the sign-on's
// parameters hold the operator's password. A role's own settings apply to sessions that log in as it.
inline constexpr const char* kQuietLogging[] = {
    "log_statement = 'none'",       "log_min_duration_statement = -1",
    "log_min_duration_sample = -1", "log_transaction_sample_rate = 0",
    "log_parameter_max_length = 0", "log_parameter_max_length_on_error = 0",
};

// Turns the server's statement logging off for a workstation login (its sign-on calls carry operators'
// passwords) or an enrolment token's; only a superuser may. Returns a note for the administrator when it
// could not.
std::vector<std::string> quietenLogging(platform::OdbcConnection& db, const std::string& user);

// Whether the user is a login createWorkstationLogin makes.
bool isWorkstationLogin(const std::string& user);

// A new generated password for a workstation login that exists (sent as a SCRAM verifier only, kept out
// of the server's log as runUnlogged says); nullopt when the user is no workstation login or the server
// has no such role.
std::optional<DatabaseLogin> renewWorkstationPassword(platform::OdbcConnection& db, const std::string& user,
                                                      std::vector<std::string>& notes);

// Statements that carry a password's bcrypt hash or SCRAM verifier: a role's definition (CREATE or ALTER
// ROLE, which log_statement 'ddl' logs) or a call of the operators' functions (logged with 'all').
enum class StatementKind { Definition, Call };
// The server's settings in force for this session that would write a statement of the kind to its log
// (its text, or its text when slow or sampled), each as "name = value", by name; empty when none would.
std::vector<std::string> statementLogging(platform::OdbcConnection& db, StatementKind kind);
// Runs the statements in a transaction of their own with the server's logging of statements (their text,
// slow, sampled or failed, their parameters) off for that transaction, where the connected user may set
// it; where he may not and the settings in force would log them, a note says so and what the site must
// keep off (what names what they carry).
void runUnlogged(platform::OdbcConnection& db, StatementKind kind, const std::string& what,
                 std::vector<std::string>& notes, const std::function<void()>& statements);

// Drops a workstation login that is no longer stored anywhere; what else the user is stays.
void dropWorkstationLogin(platform::OdbcConnection& db, const std::string& user);

// The statement of a sign-on: parameters name, password, workstation; one row of granted (1 or 0), the
// context id and the session time ("YYYY-MM-DD HH:MM:SS", UTC), both NULL when refused.
inline constexpr const char* kSignOnCall = "SELECT CASE WHEN granted THEN 1 ELSE 0 END, context_id, "
                                           "session_time FROM varnel_sign_on(?, ?, ?)";

// Completes a grant's journal row with the computer's name (parameters context id, computer name); 1
// when it was the caller's own grant, not yet completed and recent, else 0.
inline constexpr const char* kRecordSignOnCall =
    "SELECT CASE WHEN varnel_record_sign_on(CAST(? AS integer), ?) THEN 1 ELSE 0 END";

// The owner's statements on the operators, which take the name and the bcrypt hash of the password
// (serverPasswordHash). set and remove yield 1 when the operator exists, else 0.
inline constexpr const char* kAddOperatorCall = "SELECT varnel_add_operator(?, ?)";
inline constexpr const char* kSetPasswordCall =
    "SELECT CASE WHEN varnel_set_password(?, ?) THEN 1 ELSE 0 END";
inline constexpr const char* kRemoveOperatorCall =
    "SELECT CASE WHEN varnel_remove_operator(?) THEN 1 ELSE 0 END";

// The throttles in force: operator, source, failures and the whole seconds left of the window, by
// operator and source.
inline constexpr const char* kThrottlesQuery =
    "SELECT f.operator_name, f.source, f.failures, CAST(CEIL(EXTRACT(EPOCH FROM f.first_failure + "
    "make_interval(secs => s.failure_window_seconds) - clock_timestamp())) AS bigint) FROM sign_on_failures "
    "f "
    "CROSS JOIN (SELECT max_failures, failure_window_seconds FROM sign_on_settings LIMIT 1) s WHERE "
    "f.failures "
    ">= s.max_failures AND f.first_failure > clock_timestamp() - make_interval(secs => "
    "s.failure_window_seconds) ORDER BY f.operator_name, f.source";
// The administrator's lift of the failures counted for a name (parameters: the name as given, as the
// dialog types it, and the source or '' for every source): one row of each lifted, as kThrottlesQuery's
// rows (no time left).
inline constexpr const char* kLiftThrottleCall =
    "SELECT operator_name, source, failures, 0 FROM varnel_lift_throttle(?, ?, ?)";

// The hash of a password as the server checks it, at the cost its settings name: made here, so that the
// password itself never reaches the server.
std::string serverPasswordHash(platform::OdbcConnection& db, const std::string& password);

// Operators whose stored hash the server cannot check (made by an earlier release): they need a new
// password.
std::vector<std::string> operatorsWithoutServerHash(platform::OdbcConnection& db);

} // namespace varnel::components
