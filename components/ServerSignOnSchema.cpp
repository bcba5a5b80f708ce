#include "components/ServerSignOnSchema.h"

#include "platform/Error.h"

#include <sodium.h>

#include <array>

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
    // One row: the bcrypt cost of new hashes, and how many failures within how many seconds lock an
    // operator out (for the rest of that window).
    "CREATE TABLE IF NOT EXISTS sign_on_settings (bcrypt_cost INTEGER NOT NULL CHECK (bcrypt_cost BETWEEN 4 "
    "AND 31), max_failures INTEGER NOT NULL CHECK (max_failures > 0), failure_window_seconds INTEGER NOT "
    "NULL CHECK (failure_window_seconds > 0))",
    "INSERT INTO sign_on_settings (bcrypt_cost, max_failures, failure_window_seconds) SELECT 10, 5, 900 "
    "WHERE NOT EXISTS (SELECT 1 FROM sign_on_settings)",
    "CREATE TABLE IF NOT EXISTS sign_on_failures (operator_name VARCHAR(25) NOT NULL PRIMARY KEY, failures "
    "INTEGER NOT NULL, first_failure TIMESTAMPTZ NOT NULL)",
};

// Every refusal costs one bcrypt of the current cost: a wrong password against the stored hash, an
// unknown name (or a hash of an earlier release) against a fresh salt. A locked-out operator is checked
// all the same and refused, so the caller cannot tell the three apart.
constexpr const char* kSignOn = R"sql(
CREATE OR REPLACE FUNCTION varnel_sign_on(p_name text, p_password text, p_workstation text)
RETURNS TABLE (granted boolean, context_id integer, session_time varchar)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  s sign_on_settings%ROWTYPE;
  stored varchar;
  matches boolean := false;
  locked boolean := false;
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
  SELECT f.failures >= s.max_failures AND f.first_failure > window_start INTO locked
    FROM sign_on_failures f WHERE f.operator_name = p_name FOR UPDATE;
  IF NOT matches OR coalesce(locked, false) THEN
    IF stored IS NOT NULL THEN
      INSERT INTO sign_on_failures AS f (operator_name, failures, first_failure)
        VALUES (p_name, 1, clock_timestamp())
      ON CONFLICT (operator_name) DO UPDATE SET
        failures = CASE WHEN f.first_failure > window_start THEN f.failures + 1 ELSE 1 END,
        first_failure = CASE WHEN f.first_failure > window_start THEN f.first_failure ELSE clock_timestamp() END;
    END IF;
    RETURN QUERY SELECT false, NULL::integer, NULL::varchar;
    RETURN;
  END IF;
  DELETE FROM sign_on_failures WHERE operator_name = p_name;
  new_id := ((('x' || encode(gen_random_bytes(4), 'hex'))::bit(32)::integer) & 2147483647) % 2147483646 + 1;
  stamp := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS');
  INSERT INTO sign_ons (context_id, operator_name, session_time, computer_name)
    VALUES (new_id, p_name, stamp, coalesce(p_workstation, ''));
  RETURN QUERY SELECT true, new_id, stamp;
END
$body$)sql";

constexpr const char* kAddOperator = R"sql(
CREATE OR REPLACE FUNCTION varnel_add_operator(p_name text, p_password text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = @PATH@ AS $body$
  INSERT INTO users (name, password_hash)
    SELECT p_name, crypt(p_password, gen_salt('bf', s.bcrypt_cost)) FROM sign_on_settings s LIMIT 1;
  DELETE FROM sign_on_failures WHERE operator_name = p_name;
$body$)sql";

// A new password also lifts a lockout.
constexpr const char* kSetPassword = R"sql(
CREATE OR REPLACE FUNCTION varnel_set_password(p_name text, p_password text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
BEGIN
  UPDATE users SET password_hash = crypt(p_password, gen_salt('bf', (SELECT bcrypt_cost FROM sign_on_settings LIMIT 1)))
    WHERE name = p_name;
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

std::string withPath(std::string sql, const std::string& path) {
    const std::string marker = "@PATH@";
    sql.replace(sql.find(marker), marker.size(), path);
    return sql;
}

// Two creators at once on one server: the loser of the race finds the role there.
constexpr const char* kCreateRole = "DO $body$ BEGIN CREATE ROLE varnel_workstation NOLOGIN; EXCEPTION WHEN "
                                    "duplicate_object OR unique_violation THEN NULL; END $body$";

constexpr const char* kRights[] = {
    "REVOKE ALL ON FUNCTION varnel_sign_on(text, text, text), varnel_add_operator(text, text), "
    "varnel_set_password(text, text), varnel_remove_operator(text) FROM PUBLIC",
    "REVOKE ALL ON users, sign_on_failures, sign_on_settings FROM PUBLIC, varnel_workstation",
    "GRANT EXECUTE ON FUNCTION varnel_sign_on(text, text, text) TO varnel_workstation",
    "GRANT SELECT ON sign_ons, schema_version, operator_count TO varnel_workstation",
    // RecordSignOn completes the grant's row with the computer's name.
    "GRANT UPDATE (computer_name) ON sign_ons TO varnel_workstation",
};

} // namespace

void installServerSignOn(platform::OdbcConnection& db) {
    run(db, "CREATE EXTENSION IF NOT EXISTS pgcrypto");
    for (const char* sql : kTables)
        run(db, sql);
    const std::string path = fixedSearchPath(db);
    for (const char* sql : {kSignOn, kAddOperator, kSetPassword, kRemoveOperator})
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

DatabaseLogin createWorkstationLogin(platform::OdbcConnection& db) {
    if (sodium_init() < 0)
        throw platform::Error(platform::errnum::CannotCreateObject, "The password library cannot start");
    const auto hex = [](std::size_t bytes) {
        std::array<unsigned char, 32> raw{};
        randombytes_buf(raw.data(), bytes);
        std::array<char, 65> text{};
        sodium_bin2hex(text.data(), text.size(), raw.data(), bytes);
        return std::string(text.data());
    };
    DatabaseLogin login{"varnel_ws_" + hex(6), hex(18)};
    // Both are hex digits: nothing to quote.
    run(db,
        "CREATE ROLE " + login.user + " LOGIN PASSWORD '" + login.password + "' IN ROLE " + kWorkstationRole);
    return login;
}

void dropWorkstationLogin(platform::OdbcConnection& db, const std::string& user) {
    if (!isWorkstationLogin(user) ||
        user.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return;
    run(db, "DROP ROLE IF EXISTS " + user);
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
