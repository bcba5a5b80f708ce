#include "components/ServerSignOnSchema.h"

#include "platform/Error.h"

#include <crypt.h>
#include <libpq-fe.h>
#include <sodium.h>

#include <array>
#include <memory>

namespace varnel::components {

namespace {

void run(platform::OdbcConnection& db, const std::string& sql) {
    platform::OdbcStatement(db).execute(sql);
}

std::string firstValue(platform::OdbcConnection& db, const std::string& sql) {
    platform::OdbcStatement query(db);
    query.execute(sql);
    if (!query.fetch())
        throw platform::Error(platform::errnum::Automation, "The server answered nothing to: " + sql);
    return query.text(1).value_or("");
}

// The functions find the product's tables and pgcrypto through this path alone, whatever the caller's
// search_path is: a caller cannot slip a table or function of his own under them.
std::string fixedSearchPath(platform::OdbcConnection& db) {
    return firstValue(db,
                      "SELECT quote_ident(current_schema()) || ', ' || quote_ident(n.nspname) || ', pg_temp' "
                      "FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                      "WHERE e.extname = 'pgcrypto'");
}

constexpr const char* kTables[] = {
    // One row: the bcrypt cost of new hashes, and how many failures within how many seconds throttle an
    // operator at one source (for the rest of that window).
    "CREATE TABLE IF NOT EXISTS sign_on_settings (bcrypt_cost INTEGER NOT NULL CHECK (bcrypt_cost BETWEEN 4 "
    "AND 31), max_failures INTEGER NOT NULL CHECK (max_failures > 0), failure_window_seconds INTEGER NOT "
    "NULL CHECK (failure_window_seconds > 0))",
    "INSERT INTO sign_on_settings (bcrypt_cost, max_failures, failure_window_seconds) SELECT 10, 5, 900 "
    "WHERE NOT EXISTS (SELECT 1 FROM sign_on_settings)",
    // Failures are counted per operator and source (the login that called); the first release's table
    // counted them per operator alone. What it held is a passing count: it goes.
    "DO $body$ BEGIN IF to_regclass('sign_on_failures') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
    "pg_attribute WHERE attrelid = to_regclass('sign_on_failures') AND attname = 'source' AND NOT "
    "attisdropped) THEN DROP TABLE sign_on_failures; END IF; END $body$",
    "CREATE TABLE IF NOT EXISTS sign_on_failures (operator_name VARCHAR(25) NOT NULL, source NAME NOT NULL, "
    "failures INTEGER NOT NULL, first_failure TIMESTAMPTZ NOT NULL, PRIMARY KEY (operator_name, source))",
    // Grants whose journal row the granted login may still complete, once.
    "CREATE TABLE IF NOT EXISTS sign_on_pending (context_id INTEGER NOT NULL PRIMARY KEY, login NAME NOT "
    "NULL, operator_name VARCHAR(25) NOT NULL, session_time VARCHAR(32) NOT NULL, granted_at TIMESTAMPTZ NOT "
    "NULL)",
};

// Every refusal costs one bcrypt of the current cost: a wrong password against the stored hash, an
// unknown name (or a hash of an earlier release) against a fresh salt. Failures are counted per operator
// and per source, the login that calls (each workstation environment has its own): a source that fails
// max_failures times within the window is refused that operator for the rest of it, while the operator
// still signs on from every other source. A throttled operator is checked all the same and refused, so
// the caller cannot tell the three apart.
constexpr const char* kSignOn = R"sql(
CREATE OR REPLACE FUNCTION varnel_sign_on(p_name text, p_password text, p_workstation text)
RETURNS TABLE (granted boolean, context_id integer, session_time varchar)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  s sign_on_settings%ROWTYPE;
  caller name := session_user;
  stored varchar;
  matches boolean := false;
  throttled boolean := false;
  window_start timestamptz;
  new_id integer;
  stamp varchar;
BEGIN
  SELECT * INTO s FROM sign_on_settings LIMIT 1;
  window_start := clock_timestamp() - make_interval(secs => s.failure_window_seconds);
  SELECT u.password_hash INTO stored FROM users u WHERE u.name = p_name;
  IF stored IS NOT NULL AND stored LIKE '$2_$%' THEN
    matches := crypt(p_password, stored) = stored;
  ELSE
    PERFORM crypt(p_password, gen_salt('bf', s.bcrypt_cost));
  END IF;
  SELECT f.failures >= s.max_failures AND f.first_failure > window_start INTO throttled
    FROM sign_on_failures f WHERE f.operator_name = p_name AND f.source = caller FOR UPDATE;
  IF NOT matches OR coalesce(throttled, false) THEN
    IF stored IS NOT NULL THEN
      INSERT INTO sign_on_failures AS f (operator_name, source, failures, first_failure)
        VALUES (p_name, caller, 1, clock_timestamp())
      ON CONFLICT (operator_name, source) DO UPDATE SET
        failures = CASE WHEN f.first_failure > window_start THEN f.failures + 1 ELSE 1 END,
        first_failure = CASE WHEN f.first_failure > window_start THEN f.first_failure ELSE clock_timestamp() END;
    END IF;
    RETURN QUERY SELECT false, NULL::integer, NULL::varchar;
    RETURN;
  END IF;
  DELETE FROM sign_on_failures WHERE operator_name = p_name AND source = caller;
  DELETE FROM sign_on_pending WHERE granted_at < clock_timestamp() - interval '1 hour';
  LOOP
    new_id := ((('x' || encode(gen_random_bytes(4), 'hex'))::bit(32)::integer) & 2147483647) % 2147483646 + 1;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM sign_on_pending WHERE sign_on_pending.context_id = new_id);
  END LOOP;
  stamp := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS');
  INSERT INTO sign_ons (context_id, operator_name, session_time, computer_name)
    VALUES (new_id, p_name, stamp, coalesce(p_workstation, ''));
  INSERT INTO sign_on_pending (context_id, login, operator_name, session_time, granted_at)
    VALUES (new_id, caller, p_name, stamp, clock_timestamp());
  RETURN QUERY SELECT true, new_id, stamp;
END
$body$)sql";

// Completes the journal row of a grant with the computer's name: only the login the grant was made to,
// only once, and only shortly after the grant. The workstations neither read nor change the journal
// otherwise.
constexpr const char* kRecordSignOn = R"sql(
CREATE OR REPLACE FUNCTION varnel_record_sign_on(p_context_id integer, p_computer_name text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  grant_row sign_on_pending%ROWTYPE;
BEGIN
  DELETE FROM sign_on_pending p WHERE p.context_id = p_context_id AND p.login = session_user
    AND p.granted_at > clock_timestamp() - interval '2 minutes'
    RETURNING * INTO grant_row;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  UPDATE sign_ons SET computer_name = left(coalesce(p_computer_name, ''), 255)
    WHERE context_id = grant_row.context_id AND operator_name = grant_row.operator_name
      AND session_time = grant_row.session_time;
  RETURN true;
END
$body$)sql";

// The hashes are made by the administrator's program, so that no operator's password reaches the server
// (or its log) when it is set. The earlier functions took the password itself.
constexpr const char* kDropPasswordFunctions[] = {
    "DROP FUNCTION IF EXISTS varnel_add_operator(text, text)",
    "DROP FUNCTION IF EXISTS varnel_set_password(text, text)",
};

constexpr const char* kCheckHash = R"sql(
CREATE OR REPLACE FUNCTION varnel_checked_hash(p_hash text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = @PATH@ AS $body$
BEGIN
  IF p_hash IS NULL OR p_hash !~ '^\$2a\$[0-9]{2}\$[./A-Za-z0-9]{53}$' THEN
    RAISE EXCEPTION 'not a bcrypt hash of the form $2a$';
  END IF;
  RETURN p_hash;
END
$body$)sql";

constexpr const char* kAddOperator = R"sql(
CREATE FUNCTION varnel_add_operator(p_name text, p_hash text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = @PATH@ AS $body$
  INSERT INTO users (name, password_hash) VALUES (p_name, varnel_checked_hash(p_hash));
  DELETE FROM sign_on_failures WHERE operator_name = p_name;
$body$)sql";

// A new password also lifts every throttle of the operator.
constexpr const char* kSetPassword = R"sql(
CREATE FUNCTION varnel_set_password(p_name text, p_hash text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
BEGIN
  UPDATE users SET password_hash = varnel_checked_hash(p_hash) WHERE name = p_name;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  DELETE FROM sign_on_failures WHERE operator_name = p_name;
  RETURN true;
END
$body$)sql";

constexpr const char* kRemoveOperator = R"sql(
CREATE OR REPLACE FUNCTION varnel_remove_operator(p_name text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
BEGIN
  DELETE FROM users WHERE name = p_name;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  DELETE FROM sign_on_failures WHERE operator_name = p_name;
  RETURN true;
END
$body$)sql";

constexpr const char* kLoginCharacters = "abcdefghijklmnopqrstuvwxyz0123456789_";

void ensureSodium() {
    if (sodium_init() < 0)
        throw platform::Error(platform::errnum::CannotCreateObject, "The password library cannot start");
}

std::string randomHex(std::size_t bytes) {
    ensureSodium();
    std::array<unsigned char, 32> raw{};
    randombytes_buf(raw.data(), bytes);
    std::array<char, 65> text{};
    sodium_bin2hex(text.data(), text.size(), raw.data(), bytes);
    return std::string(text.data());
}

// The SCRAM-SHA-256 verifier of a password, as the server keeps it and psql's \password sends it.
std::string scramVerifier(const std::string& password, const std::string& user) {
    // NOTE: PQencryptPasswordConn wants a connection object only for its error text; one made from
    // options that do not parse never touches the network.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> offline(PQconnectStart("varnel_offline=1"), &PQfinish);
    if (!offline)
        throw platform::Error(platform::errnum::Automation, "Out of memory while making a password verifier");
    char* verifier = PQencryptPasswordConn(offline.get(), password.c_str(), user.c_str(), "scram-sha-256");
    if (!verifier)
        throw platform::Error(platform::errnum::Automation,
                              std::string("No password verifier could be made: ") +
                                  PQerrorMessage(offline.get()));
    std::string text = verifier;
    PQfreemem(verifier);
    return text;
}

std::string withPath(std::string sql, const std::string& path) {
    const std::string marker = "@PATH@";
    sql.replace(sql.find(marker), marker.size(), path);
    return sql;
}

// Two creators at once on one server: the loser of the race finds the role there.
constexpr const char* kCreateRole = "DO $body$ BEGIN CREATE ROLE varnel_workstation NOLOGIN; EXCEPTION WHEN "
                                    "duplicate_object OR unique_violation THEN NULL; END $body$";

constexpr const char* kRights[] = {
    "REVOKE ALL ON FUNCTION varnel_sign_on(text, text, text), varnel_record_sign_on(integer, text), "
    "varnel_add_operator(text, text), varnel_set_password(text, text), varnel_remove_operator(text) FROM "
    "PUBLIC",
    "REVOKE ALL ON users, sign_ons, sign_on_failures, sign_on_settings, sign_on_pending FROM PUBLIC, "
    "varnel_workstation",
    "GRANT EXECUTE ON FUNCTION varnel_sign_on(text, text, text), varnel_record_sign_on(integer, text) TO "
    "varnel_workstation",
    // The dialog checks the schema's version and that there are operators.
    "GRANT SELECT ON schema_version, operator_count TO varnel_workstation",
};

// What the server's statement log would otherwise keep of a workstation's calls: the sign-on's
// parameters hold the operator's password. A role's own settings apply to sessions that log in as it.
constexpr const char* kQuietLogging[] = {
    "log_statement = 'none'",       "log_min_duration_statement = -1",
    "log_min_duration_sample = -1", "log_transaction_sample_rate = 0",
    "log_parameter_max_length = 0", "log_parameter_max_length_on_error = 0",
};

} // namespace

void installServerSignOn(platform::OdbcConnection& db) {
    run(db, "CREATE EXTENSION IF NOT EXISTS pgcrypto");
    for (const char* sql : kTables)
        run(db, sql);
    const std::string path = fixedSearchPath(db);
    for (const char* sql : kDropPasswordFunctions)
        run(db, sql);
    for (const char* sql : {kSignOn, kRecordSignOn, kCheckHash, kAddOperator, kSetPassword, kRemoveOperator})
        run(db, withPath(sql, path));
    run(db, kCreateRole);
    if (firstValue(db,
                   "SELECT CASE WHEN has_schema_privilege('varnel_workstation', current_schema(), 'USAGE') "
                   "THEN 1 ELSE 0 END") != "1")
        run(db, "GRANT USAGE ON SCHEMA " + firstValue(db, "SELECT quote_ident(current_schema())") +
                    " TO varnel_workstation");
    for (const char* sql : kRights)
        run(db, sql);
}

bool isWorkstationLogin(const std::string& user) {
    return user.rfind("varnel_ws_", 0) == 0;
}

namespace {

// A workstation login's name that goes into a statement as it is: one of the product's, of characters
// that need no quoting.
bool isPlainWorkstationLogin(const std::string& user) {
    return isWorkstationLogin(user) && user.find_first_not_of(kLoginCharacters) == std::string::npos;
}

} // namespace

std::vector<std::string> quietenLogging(platform::OdbcConnection& db, const std::string& user) {
    if (!isPlainWorkstationLogin(user))
        return {};
    std::string refused;
    for (const char* setting : kQuietLogging) {
        try {
            run(db, "ALTER ROLE " + user + " SET " + setting);
        } catch (const platform::OdbcError&) {
            refused += std::string(refused.empty() ? "" : ", ") + setting;
        }
    }
    if (refused.empty())
        return {};
    return {"the statement log of the server could record operators' passwords at sign-on: the workstation "
            "login " +
            user + " could not be given " + refused +
            " (only a superuser may); have a superuser run ALTER ROLE " + user +
            " SET ... for each, or keep the server's log_statement below 'all' and its "
            "log_min_duration_statement, log_min_duration_sample and log_transaction_sample_rate off"};
}

namespace {

// A workstation login made on the server: a member of the workstations' role, its statements kept out of
// the server's log.
DatabaseLogin made(platform::OdbcConnection& db, DatabaseLogin login, const std::string& passwordClause,
                   std::vector<std::string>& notes) {
    run(db, "CREATE ROLE " + login.user + " LOGIN" + passwordClause + " IN ROLE " + kWorkstationRole);
    const auto quiet = quietenLogging(db, login.user);
    notes.insert(notes.end(), quiet.begin(), quiet.end());
    return login;
}

} // namespace

std::string newWorkstationLoginName() {
    return "varnel_ws_" + randomHex(6);
}

DatabaseLogin createWorkstationLogin(platform::OdbcConnection& db, std::vector<std::string>& notes) {
    DatabaseLogin login{newWorkstationLoginName(), randomHex(18)};
    // The server keeps the verifier; the password itself never reaches it, nor its log. Both names are
    // hex digits and the verifier base64: nothing to quote.
    const std::string verifier = scramVerifier(login.password, login.user);
    return made(db, std::move(login), " PASSWORD '" + verifier + "'", notes);
}

DatabaseLogin createTrustedWorkstationLogin(platform::OdbcConnection& db, const std::string& name,
                                            std::vector<std::string>& notes) {
    // Only a name of newWorkstationLoginName's, which needs no quoting.
    if (!isPlainWorkstationLogin(name))
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "Not a workstation login's name: " + name);
    return made(db, DatabaseLogin{name, "", true}, "", notes);
}

std::optional<DatabaseLogin> renewWorkstationPassword(platform::OdbcConnection& db, const std::string& user) {
    if (!isPlainWorkstationLogin(user) ||
        firstValue(db, "SELECT count(*) FROM pg_roles WHERE rolname = '" + user + "'") != "1")
        return std::nullopt;
    DatabaseLogin login{user, randomHex(18)};
    run(db, "ALTER ROLE " + user + " PASSWORD '" + scramVerifier(login.password, login.user) + "'");
    return login;
}

void dropWorkstationLogin(platform::OdbcConnection& db, const std::string& user) {
    if (!isPlainWorkstationLogin(user))
        return;
    run(db, "DROP ROLE IF EXISTS " + user);
}

std::string serverPasswordHash(platform::OdbcConnection& db, const std::string& password) {
    const std::string cost = firstValue(db, "SELECT bcrypt_cost FROM sign_on_settings LIMIT 1");
    std::array<unsigned char, 16> salt{};
    ensureSodium();
    randombytes_buf(salt.data(), salt.size());
    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    // NOTE: the server's pgcrypto checks bcrypt hashes of the form $2a$ only; for passwords as short as
    // the dialog's, $2a$ and $2b$ hash alike.
    if (!crypt_gensalt_rn("$2a$", std::stoul(cost), reinterpret_cast<const char*>(salt.data()),
                          static_cast<int>(salt.size()), setting.data(), static_cast<int>(setting.size())))
        throw platform::Error(platform::errnum::Automation, "No bcrypt salt could be made");
    const auto work = std::make_unique<crypt_data>();
    const char* hash = crypt_r(password.c_str(), setting.data(), work.get());
    if (!hash || std::string_view(hash).rfind("$2a$", 0) != 0)
        throw platform::Error(platform::errnum::Automation, "The password could not be hashed");
    std::string result = hash;
    sodium_memzero(work.get(), sizeof(crypt_data));
    return result;
}

std::vector<std::string> operatorsWithoutServerHash(platform::OdbcConnection& db) {
    platform::OdbcStatement query(db);
    query.execute("SELECT name FROM users WHERE password_hash NOT LIKE '$2_$%' ORDER BY name");
    std::vector<std::string> names;
    while (query.fetch())
        names.push_back(query.text(1).value_or(""));
    return names;
}

} // namespace varnel::components
