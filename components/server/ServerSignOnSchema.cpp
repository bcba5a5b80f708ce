#include "components/server/ServerSignOnSchema.h"

#include "components/server/Enrolment.h"
#include "components/server/ServerQueries.h"
#include "components/server/ServerSecrets.h"
#include "platform/vb/Error.h"

#include <crypt.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>

namespace varnel::components {

namespace {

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
    // A grant clears what its source left whose window has passed.
    "CREATE INDEX IF NOT EXISTS sign_on_failures_by_source ON sign_on_failures (source, first_failure)",
    // Grants whose journal row the granted login may still complete, once.
    "CREATE TABLE IF NOT EXISTS sign_on_pending (context_id INTEGER NOT NULL PRIMARY KEY, login NAME NOT "
    "NULL, operator_name VARCHAR(25) NOT NULL, session_time VARCHAR(32) NOT NULL, granted_at TIMESTAMPTZ NOT "
    "NULL)",
    // The throttles the administrators lifted: which, who and when, in the server's terms.
    "CREATE TABLE IF NOT EXISTS sign_on_lifts (operator_name VARCHAR(25) NOT NULL, source NAME NOT NULL, "
    "failures INTEGER NOT NULL, lifted_by NAME NOT NULL, lifted_at TIMESTAMPTZ NOT NULL)",
};

// Every refusal costs one bcrypt of the current cost and one count of a failure, whatever refused it: a
// wrong password against the stored hash, an unknown name (or a hash of an earlier release) against a
// fresh salt. Failures are counted per name and per source, the login that calls (each workstation
// environment has its own), unknown names as well, so that probing for names is bounded as guessing
// passwords is: a source that fails max_failures times within the window is refused that name for the
// rest of it, while the operator still signs on from every other source. A throttled operator is checked
// all the same and refused, so the caller cannot tell the refusals apart. Every argument is checked
// before it counts for anything: NULL, empty, over-long or with control characters it is a refusal like
// any other (a name the operators table cannot hold counts under the empty name, which no operator has),
// never a grant; a password is checked in full, since bcrypt reads only its first 72 bytes. A computer
// whose name could not be read signs on with an empty one, as the journal has always taken it.
// Every call and comparison names pgcrypto's schema or has operands of the exact types pg_catalog's
// functions and operators take (text, not varchar), so that nothing another role may have put in a
// schema on the path can match a call better than the real one.
constexpr const char* kSignOn = R"sql(
CREATE OR REPLACE FUNCTION varnel_sign_on(p_name text, p_password text, p_workstation text)
RETURNS TABLE (granted boolean, context_id integer, session_time varchar)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  s sign_on_settings%ROWTYPE;
  caller name := session_user;
  name_ok boolean := coalesce(pg_catalog.length(p_name) BETWEEN 1 AND 25 AND p_name !~ '[[:cntrl:]]', false);
  counted text := CASE WHEN name_ok THEN p_name ELSE '' END;
  arguments_ok boolean := name_ok
    AND coalesce(pg_catalog.octet_length(p_password) BETWEEN 1 AND 72, false)
    AND coalesce(pg_catalog.length(p_workstation) <= 255 AND p_workstation !~ '[[:cntrl:]]', false);
  stored text;
  matches boolean := false;
  throttled boolean := false;
  window_start timestamptz;
  new_id integer;
  stamp text;
BEGIN
  SELECT * INTO s FROM sign_on_settings LIMIT 1;
  window_start := pg_catalog.clock_timestamp()
    - pg_catalog.make_interval(secs => s.failure_window_seconds::double precision);
  SELECT u.password_hash::text INTO stored FROM users u WHERE u.name::text = counted;
  IF stored IS NOT NULL AND stored LIKE '$2_$%' THEN
    matches := coalesce(@CRYPTO@.crypt(coalesce(p_password, ''), stored) = stored, false);
  ELSE
    PERFORM @CRYPTO@.crypt(coalesce(p_password, ''), @CRYPTO@.gen_salt('bf'::text, s.bcrypt_cost));
  END IF;
  matches := matches AND arguments_ok;
  SELECT f.failures >= s.max_failures AND f.first_failure > window_start INTO throttled
    FROM sign_on_failures f WHERE f.operator_name::text = counted AND f.source = caller FOR UPDATE;
  IF NOT matches OR coalesce(throttled, false) THEN
    INSERT INTO sign_on_failures AS f (operator_name, source, failures, first_failure)
      VALUES (counted, caller, 1, pg_catalog.clock_timestamp())
    ON CONFLICT (operator_name, source) DO UPDATE SET
      failures = CASE WHEN f.first_failure > window_start THEN f.failures + 1 ELSE 1 END,
      first_failure = CASE WHEN f.first_failure > window_start THEN f.first_failure
                           ELSE pg_catalog.clock_timestamp() END;
    RETURN QUERY SELECT false, NULL::integer, NULL::varchar;
    RETURN;
  END IF;
  -- The grant forgets this source's failures for the name, and the counts of unknown names this source
  -- left whose window has passed.
  DELETE FROM sign_on_failures f WHERE f.source = caller
    AND (f.operator_name::text = counted OR f.first_failure <= window_start);
  DELETE FROM sign_on_pending p WHERE p.granted_at < pg_catalog.clock_timestamp() - interval '1 hour';
  LOOP
    new_id := ((('x' || pg_catalog.encode(@CRYPTO@.gen_random_bytes(4), 'hex'))::bit(32)::integer)
               & 2147483647) % 2147483646 + 1;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM sign_on_pending p WHERE p.context_id = new_id);
  END LOOP;
  stamp := pg_catalog.to_char(pg_catalog.now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS');
  INSERT INTO sign_ons (context_id, operator_name, session_time, computer_name)
    VALUES (new_id, counted, stamp, p_workstation);
  INSERT INTO sign_on_pending (context_id, login, operator_name, session_time, granted_at)
    VALUES (new_id, caller, counted, stamp, pg_catalog.clock_timestamp());
  RETURN QUERY SELECT true, new_id, stamp::varchar;
END
$body$)sql";

// Completes the journal row of a grant with the computer's name: only the login the grant was made to,
// only once, and only shortly after the grant. The workstations neither read nor change the journal
// otherwise. A computer's name that the journal cannot hold as it is (NULL, over-long, control characters)
// completes nothing.
constexpr const char* kRecordSignOn = R"sql(
CREATE OR REPLACE FUNCTION varnel_record_sign_on(p_context_id integer, p_computer_name text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  grant_row sign_on_pending%ROWTYPE;
BEGIN
  IF p_context_id IS NULL OR NOT coalesce(pg_catalog.length(p_computer_name) <= 255
      AND p_computer_name !~ '[[:cntrl:]]', false) THEN
    RETURN false;
  END IF;
  DELETE FROM sign_on_pending p WHERE p.context_id = p_context_id AND p.login = session_user
    AND p.granted_at > pg_catalog.clock_timestamp() - interval '2 minutes'
    RETURNING * INTO grant_row;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  UPDATE sign_ons j SET computer_name = p_computer_name
    WHERE j.context_id = grant_row.context_id AND j.operator_name::text = grant_row.operator_name::text
      AND j.session_time::text = grant_row.session_time::text;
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

// Forgets the failures of a name (as given or as typed) at a source ('' for every one), each journaled
// with the login that lifted it (session_user: no role it took on changes it) and the server's time.
constexpr const char* kLiftThrottle = R"sql(
CREATE OR REPLACE FUNCTION varnel_lift_throttle(p_name text, p_typed text, p_source text)
RETURNS TABLE (operator_name varchar, source name, failures integer)
LANGUAGE sql SET search_path = @PATH@ AS $body$
  WITH lifted AS (
    DELETE FROM sign_on_failures f
     WHERE f.operator_name::text IN (p_name, p_typed) AND (p_source = '' OR f.source::text = p_source)
    RETURNING f.operator_name, f.source, f.failures),
  journaled AS (
    INSERT INTO sign_on_lifts (operator_name, source, failures, lifted_by, lifted_at)
    SELECT l.operator_name, l.source, l.failures, session_user, pg_catalog.clock_timestamp() FROM lifted l
    RETURNING sign_on_lifts.operator_name, sign_on_lifts.source, sign_on_lifts.failures)
  SELECT j.operator_name, j.source, j.failures FROM journaled j ORDER BY 1, 2;
$body$)sql";

constexpr const char* kLoginCharacters = "abcdefghijklmnopqrstuvwxyz0123456789_";

std::string quotedIdentifier(platform::OdbcConnection& db, const std::string& name) {
    return firstValue(db, "SELECT pg_catalog.quote_ident(?)", {name});
}

// Whether a role (the column given) is one the sign-on's functions may trust with a schema on their path:
// a superuser, or a role that may act as the schema's owner or as the one who installs the functions.
std::string trustedRole(const std::string& role) {
    return "(" + role +
           " IN (SELECT oid FROM pg_catalog.pg_roles WHERE rolsuper) OR pg_catalog.pg_has_role(" + role +
           ", n.nspowner, 'MEMBER') OR pg_catalog.pg_has_role(" + role + ", current_user, 'MEMBER'))";
}

// A schema on the path of the functions that run with the owner's rights may be written by trusted roles
// alone: a caller who could create a function or an operator there that matches a call better than
// pg_catalog's would run his code with the owner's rights (the planted crypt that takes any password).
// CREATE is taken from PUBLIC where it was granted (as PostgreSQL 14 and older grant it on public); a
// schema that other roles may still create in, or that holds their objects, is refused by name.
void secureSchema(platform::OdbcConnection& db, const std::string& schema, std::vector<std::string>& notes) {
    const std::string quoted = quotedIdentifier(db, schema);
    const std::string where = "FROM pg_catalog.pg_namespace n WHERE n.nspname = ?";
    if (firstValue(
            db,
            "SELECT CASE WHEN pg_catalog.has_schema_privilege('public', n.oid, 'CREATE') THEN 1 ELSE 0 END " +
                where,
            {schema}) == "1") {
        if (firstValue(
                db,
                "SELECT CASE WHEN pg_catalog.pg_has_role(current_user, n.nspowner, 'USAGE') OR EXISTS "
                "(SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = current_user AND rolsuper) THEN 1 ELSE "
                "0 END " +
                    where,
                {schema}) != "1")
            throw platform::Error(platform::errnum::InvalidProcedureCall,
                                  "every role may create objects in the schema " + quoted +
                                      ", where the sign-on's functions, which run with their owner's rights, "
                                      "look for what they call; only the schema's owner may take that right: "
                                      "have the owner run REVOKE CREATE ON SCHEMA " +
                                      quoted + " FROM PUBLIC, then run this command again");
        run(db, "REVOKE CREATE ON SCHEMA " + quoted + " FROM PUBLIC");
        notes.push_back("every role could create objects in the schema " + quoted +
                        " (as PostgreSQL 14 and older made it), where the sign-on's functions look for what "
                        "they call: CREATE on it is now taken from PUBLIC; grant it to the roles of the site "
                        "that need it, never to the workstations");
    }
    const std::string creators = firstValue(db,
                                            "SELECT pg_catalog.string_agg(pg_catalog.quote_ident(r.rolname), "
                                            "', ' ORDER BY r.rolname) FROM pg_catalog.pg_roles r, "
                                            "pg_catalog.pg_namespace n WHERE n.nspname = ? AND "
                                            "pg_catalog.has_schema_privilege(r.oid, n.oid, 'CREATE') AND "
                                            "NOT " +
                                                trustedRole("r.oid"),
                                            {schema});
    if (!creators.empty())
        throw platform::Error(
            platform::errnum::InvalidProcedureCall,
            "the roles " + creators + " may create objects in the schema " + quoted +
                ", where the sign-on's functions, which run with their owner's rights, look "
                "for what they call: revoke it (REVOKE CREATE ON SCHEMA " +
                quoted + " FROM " + creators + "), then run this command again");
    // Objects of each kind in the schema whose owner is none of the trusted roles, named as the server
    // names them.
    const auto ofOthers = [](const char* kind, const char* catalog, const char* alias, const char* name,
                             const char* owner, const char* schemaColumn, const char* more) {
        return std::string("SELECT '") + kind + " ' || " + name + " || ' of ' || pg_catalog.quote_ident(" +
               "pg_catalog.pg_get_userbyid(" + owner + ")) AS what FROM pg_catalog.pg_namespace n JOIN " +
               catalog + " " + alias + " ON " + schemaColumn + " = n.oid WHERE n.nspname = ?" + more +
               " AND NOT " + trustedRole(owner);
    };
    const std::string planted =
        firstValue(db,
                   "SELECT pg_catalog.string_agg(what, ', ' ORDER BY what) FROM (" +
                       ofOthers("function", "pg_catalog.pg_proc", "p", "p.oid::pg_catalog.regprocedure::text",
                                "p.proowner", "p.pronamespace", "") +
                       " UNION ALL " +
                       ofOthers("operator", "pg_catalog.pg_operator", "o",
                                "o.oid::pg_catalog.regoperator::text", "o.oprowner", "o.oprnamespace", "") +
                       " UNION ALL " +
                       ofOthers("relation", "pg_catalog.pg_class", "c", "c.oid::pg_catalog.regclass::text",
                                "c.relowner", "c.relnamespace", "") +
                       " UNION ALL " +
                       ofOthers("type", "pg_catalog.pg_type", "t", "t.oid::pg_catalog.regtype::text",
                                "t.typowner", "t.typnamespace", " AND t.typrelid = 0") +
                       ") planted",
                   {schema, schema, schema, schema});
    if (!planted.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "the schema " + quoted +
                                  ", where the sign-on's functions look for what they call, holds objects of "
                                  "roles the product does not trust, which those functions could run with "
                                  "their owner's rights: " +
                                  planted + "; drop them, then run this command again");
}

// Two creators at once on one server: the loser of the race finds the role there.
constexpr const char* kCreateRole = "DO $body$ BEGIN CREATE ROLE varnel_workstation NOLOGIN; EXCEPTION WHEN "
                                    "duplicate_object OR unique_violation THEN NULL; END $body$";

constexpr const char* kRights[] = {
    "REVOKE ALL ON FUNCTION varnel_sign_on(text, text, text), varnel_record_sign_on(integer, text), "
    "varnel_add_operator(text, text), varnel_set_password(text, text), varnel_remove_operator(text), "
    "varnel_lift_throttle(text, text, text) FROM PUBLIC",
    "REVOKE ALL ON users, sign_ons, sign_on_failures, sign_on_settings, sign_on_pending, sign_on_lifts FROM "
    "PUBLIC, varnel_workstation",
    "GRANT EXECUTE ON FUNCTION varnel_sign_on(text, text, text), varnel_record_sign_on(integer, text) TO "
    "varnel_workstation",
    // The dialog checks the schema's version and that there are operators.
    "GRANT SELECT ON schema_version, operator_count TO varnel_workstation",
};

} // namespace

std::vector<std::string> installServerSignOn(platform::OdbcConnection& db) {
    std::vector<std::string> notes;
    // The schemas on the functions' path are made safe before anything of the product goes into them.
    const std::string productSchema = firstValue(db, "SELECT current_schema()");
    secureSchema(db, productSchema, notes);
    run(db, "CREATE EXTENSION IF NOT EXISTS pgcrypto");
    const std::string cryptoSchema = firstValue(
        db, "SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON n.oid = "
            "e.extnamespace WHERE e.extname = 'pgcrypto'");
    const std::string product = quotedIdentifier(db, productSchema);
    const std::string crypto = quotedIdentifier(db, cryptoSchema);
    std::string path = "pg_catalog, " + product;
    if (cryptoSchema != productSchema) {
        secureSchema(db, cryptoSchema, notes);
        path += ", " + crypto;
    }
    path += ", pg_temp";
    for (const char* sql : kTables)
        run(db, sql);
    for (const char* sql : kDropPasswordFunctions)
        run(db, sql);
    for (const char* sql :
         {kSignOn, kRecordSignOn, kCheckHash, kAddOperator, kSetPassword, kRemoveOperator, kLiftThrottle})
        run(db, withPath(sql, path, crypto));
    run(db, kCreateRole);
    if (firstValue(db,
                   "SELECT CASE WHEN has_schema_privilege('varnel_workstation', current_schema(), 'USAGE') "
                   "THEN 1 ELSE 0 END") != "1")
        run(db, "GRANT USAGE ON SCHEMA " + product + " TO varnel_workstation");
    for (const char* sql : kRights)
        run(db, sql);
    installEnrolment(db, path);
    return notes;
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

// A workstation's login or an enrolment token's, of the product's making.
bool isPlainProductLogin(const std::string& user) {
    return (isWorkstationLogin(user) || user.rfind("varnel_en_", 0) == 0) &&
           user.find_first_not_of(kLoginCharacters) == std::string::npos;
}

} // namespace

std::vector<std::string> quietenLogging(platform::OdbcConnection& db, const std::string& user) {
    if (!isPlainProductLogin(user))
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

// What the server logs of a statement, and the value that logs nothing of it: its text, its text when it
// is slow, sampled or fails, its parameters, and its parse trees.
struct LogSetting {
    const char* name;
    const char* quiet;
};
constexpr LogSetting kStatementLogging[] = {
    {"log_statement", "none"},
    {"log_min_duration_statement", "-1"},
    {"log_min_duration_sample", "-1"},
    {"log_transaction_sample_rate", "0"},
    {"log_min_error_statement", "panic"},
    {"log_parameter_max_length", "0"},
    {"log_parameter_max_length_on_error", "0"},
    {"debug_print_parse", "off"},
    {"debug_print_rewritten", "off"},
    {"debug_print_plan", "off"},
};

std::string loggingSettingsList() {
    std::string list;
    for (const LogSetting& setting : kStatementLogging)
        list += std::string(list.empty() ? "'" : ", '") + setting.name + "'";
    return list;
}

// Whether the connected user may set every logging setting this server has for his own transaction.
bool mayQuietStatements(platform::OdbcConnection& db) {
    if (firstValue(db, "SELECT CASE WHEN rolsuper THEN 1 ELSE 0 END FROM pg_catalog.pg_roles WHERE rolname = "
                       "current_user") == "1")
        return true;
    // NOTE: a non-superuser may be granted SET on a setting from PostgreSQL 15 on.
    if (firstValue(db,
                   "SELECT CASE WHEN pg_catalog.to_regprocedure('pg_catalog.has_parameter_privilege(text, "
                   "text)') IS NULL THEN 0 ELSE 1 END") != "1")
        return false;
    return firstValue(db, "SELECT CASE WHEN pg_catalog.bool_and(context = 'user' OR "
                          "pg_catalog.has_parameter_privilege(name, 'SET')) THEN 1 ELSE 0 END FROM "
                          "pg_catalog.pg_settings WHERE name IN (" +
                              loggingSettingsList() + ")") == "1";
}

} // namespace

std::vector<std::string> statementLogging(platform::OdbcConnection& db, StatementKind kind) {
    const std::string logged = kind == StatementKind::Definition ? "'ddl', 'mod', 'all'" : "'all'";
    platform::OdbcStatement query(db);
    query.execute(
        "SELECT name, setting FROM pg_catalog.pg_settings WHERE (name = 'log_statement' AND setting IN (" +
        logged +
        ")) OR (name IN ('log_min_duration_statement', 'log_min_duration_sample') AND setting::integer "
        ">= 0) OR (name = 'log_transaction_sample_rate' AND setting::float8 > 0) ORDER BY name");
    std::vector<std::string> settings;
    while (query.fetch())
        settings.push_back(query.text(1).value_or("") + " = " + query.text(2).value_or(""));
    return settings;
}

void runUnlogged(platform::OdbcConnection& db, StatementKind kind, const std::string& what,
                 std::vector<std::string>& notes, const std::function<void()>& statements) {
    if (!mayQuietStatements(db)) {
        if (!statementLogging(db, kind).empty())
            notes.push_back("the server's statement log may keep " + what +
                            ", from which passwords can be found by trial offline: only a superuser (or a "
                            "role granted SET on the log_* settings) may keep it out of the log; keep the "
                            "server's log_statement below '" +
                            (kind == StatementKind::Definition ? "ddl" : "all") +
                            "' and its log_min_duration_statement, log_min_duration_sample and "
                            "log_transaction_sample_rate off while you run this command");
        statements();
        return;
    }
    platform::OdbcStatement present(db);
    present.execute("SELECT name FROM pg_catalog.pg_settings WHERE name IN (" + loggingSettingsList() + ")");
    std::vector<std::string> names;
    while (present.fetch())
        names.push_back(present.text(1).value_or(""));
    present.closeCursor();
    platform::OdbcTransaction transaction(db);
    for (const LogSetting& setting : kStatementLogging) {
        if (std::find(names.begin(), names.end(), setting.name) != names.end())
            run(db, std::string("SET LOCAL ") + setting.name + " = '" + setting.quiet + "'");
    }
    statements();
    transaction.commit();
}

namespace {

// A workstation login made on the server: a member of the workstations' role, its statements kept out of
// the server's log.
DatabaseLogin made(platform::OdbcConnection& db, DatabaseLogin login, const std::string& passwordClause,
                   std::vector<std::string>& notes) {
    runUnlogged(db, StatementKind::Definition, "the new workstation login's password verifier", notes, [&] {
        run(db, "CREATE ROLE " + login.user + " LOGIN" + passwordClause + " IN ROLE " + kWorkstationRole);
    });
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

std::optional<DatabaseLogin> renewWorkstationPassword(platform::OdbcConnection& db, const std::string& user,
                                                      std::vector<std::string>& notes) {
    if (!isPlainWorkstationLogin(user) ||
        firstValue(db, "SELECT count(*) FROM pg_roles WHERE rolname = '" + user + "'") != "1")
        return std::nullopt;
    DatabaseLogin login{user, randomHex(18)};
    const std::string verifier = scramVerifier(login.password, login.user);
    runUnlogged(db, StatementKind::Definition, "the workstation login's new password verifier", notes,
                [&] { run(db, "ALTER ROLE " + user + " PASSWORD '" + verifier + "'"); });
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
