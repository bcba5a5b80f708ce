/*
 * Sets up and runs workstation enrolment on a PostgreSQL product database. installEnrolment puts
 * the token table, the token role and the SECURITY DEFINER function varnel_enroll into the
 * database, and grants the call to that role alone. issueEnrolmentTokens, run as the
 * administrator, first clears spent tokens, then makes each new token as a login of its own plus a
 * row in enrolment_tokens, and hands back texts of the form login.secret. A workstation turns such
 * a text into a login with enrolmentTokenLogin and signs in with it; enrolWorkstation then calls
 * varnel_enroll, which makes the workstation's login and marks the row used. The row is the state
 * shared by issue, enrolment and clean-up.
 */
#include "components/server/Enrolment.h"

#include "components/server/ProductSchema.h"
#include "components/server/ServerQueries.h"
#include "components/server/ServerSecrets.h"
#include "components/session/SessionService.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <regex>

namespace varnel::components {

namespace {

// CREATE ROLE has no IF NOT EXISTS, so the block swallows the error raised when the role already
// exists, and a repeated install leaves the role as it is.
constexpr const char* kCreateEnrolmentRole =
    "DO $body$ BEGIN CREATE ROLE varnel_enrolment NOLOGIN; EXCEPTION "
    "WHEN duplicate_object OR unique_violation THEN NULL; END $body$";

// The tokens of this database: which login each is, until when, who issued it, and when it enrolled which
// workstation login.
constexpr const char* kTokensTable =
    "CREATE TABLE IF NOT EXISTS enrolment_tokens (login NAME NOT NULL PRIMARY KEY, expires_at TIMESTAMPTZ "
    "NOT "
    "NULL, issued_by NAME NOT NULL, issued_at TIMESTAMPTZ NOT NULL, used_at TIMESTAMPTZ, workstation_login "
    "NAME)";

// Called by a token's login, once: checks the token (this database's, unused, not expired) and the
// schema's version, makes the workstation's login from the name and SCRAM verifier the workstation made
// (a name of the product's form, a verifier of SCRAM's: nothing else reaches the statement), keeps its
// statements out of the server's log where the owner may, and closes the token's login for good. Returns
// the logging settings the owner could not give the new login.
constexpr const char* kEnrol = R"sql(
CREATE OR REPLACE FUNCTION varnel_enroll(p_login text, p_verifier text, p_version integer) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = @PATH@ AS $body$
DECLARE
  token enrolment_tokens%ROWTYPE;
  stored_version integer;
  setting text;
  refused text := '';
BEGIN
  SELECT * INTO token FROM enrolment_tokens t WHERE t.login = session_user FOR UPDATE;
  IF NOT FOUND OR token.used_at IS NOT NULL OR token.expires_at <= pg_catalog.clock_timestamp() THEN
    RAISE EXCEPTION 'the enrolment token is unknown, used or expired'
      USING ERRCODE = 'invalid_authorization_specification';
  END IF;
  SELECT pg_catalog.max(v.version) INTO stored_version FROM schema_version v;
  IF stored_version IS DISTINCT FROM p_version THEN
    RAISE EXCEPTION 'the product database is at schema version %, this release needs %: the administrator runs login-admin upgrade',
      stored_version, p_version;
  END IF;
  IF p_login !~ '^varnel_ws_[0-9a-f]{12}$'
     OR p_verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$' THEN
    RAISE EXCEPTION 'not a workstation login with its password verifier';
  END IF;
  EXECUTE pg_catalog.format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE varnel_workstation', p_login, p_verifier);
  FOREACH setting IN ARRAY ARRAY[@QUIET@]::text[] LOOP
    BEGIN
      EXECUTE pg_catalog.format('ALTER ROLE %I SET ', p_login) || setting;
    EXCEPTION WHEN insufficient_privilege THEN
      refused := refused || CASE WHEN refused = '' THEN '' ELSE ', ' END || setting;
    END;
  END LOOP;
  UPDATE enrolment_tokens t SET used_at = pg_catalog.clock_timestamp(), workstation_login = p_login
    WHERE t.login = session_user;
  EXECUTE pg_catalog.format('ALTER ROLE %I NOLOGIN', session_user::text);
  RETURN refused;
END
$body$)sql";

// The version is bound as text and cast, so the call matches the function's integer parameter.
constexpr const char* kEnrolCall = "SELECT varnel_enroll(?, ?, CAST(? AS integer))";

constexpr const char* kTokenPrefix = "varnel_en_";

// Each setting is put in $q$ dollar quotes and joined with commas, ready to replace @QUIET@ inside
// ARRAY[...]; two settings a and b give $q$a$q$, $q$b$q$.
std::string quietSettingsArray() {
    std::string list;
    for (const char* setting : kQuietLogging)
        list += std::string(list.empty() ? "" : ", ") + "$q$" + setting + "$q$";
    return list;
}

// A token's login name as the product makes them: nothing in it to quote.
bool isTokenLogin(const std::string& login) {
    // Only this exact form is later spliced unquoted into DROP ROLE: 12 lower-case hex digits
    // after the prefix.
    static const std::regex form("varnel_en_[0-9a-f]{12}");
    return std::regex_match(login, form);
}

// The used and expired tokens of the connected database go, with their logins (by its record or by
// the login's own validity, should the two differ).
void dropSpentTokens(platform::OdbcConnection& db) {
    // The names are gathered first, and the query's statement ends with its block, so no cursor is
    // open while the DROP and DELETE statements run on the same connection.
    std::vector<std::string> spent;
    {
        platform::OdbcStatement query(db);
        query.execute(
            "SELECT t.login FROM enrolment_tokens t LEFT JOIN pg_catalog.pg_roles r ON r.rolname = "
            "t.login WHERE t.used_at IS NOT NULL OR t.expires_at <= clock_timestamp() OR r.rolname IS "
            "NULL OR NOT r.rolcanlogin OR r.rolvaliduntil <= clock_timestamp()");
        // A row counts as spent when it is used or expired, or when its login is missing, may not
        // sign in or has passed its own expiry.
        while (query.fetch())
            spent.push_back(query.text(1).value_or(""));
    }
    for (const std::string& login : spent) {
        // A name not of the token form keeps its role, but its row is still deleted.
        if (isTokenLogin(login))
            run(db, "DROP ROLE IF EXISTS " + login);
        platform::OdbcStatement(db).execute("DELETE FROM enrolment_tokens WHERE login = ?", {login});
    }
}

} // namespace

void installEnrolment(platform::OdbcConnection& db, const std::string& path) {
    run(db, kCreateEnrolmentRole);
    run(db, kTokensTable);
    std::string function = withPath(kEnrol, path, "");
    const std::string marker = "@QUIET@";
    // The function text carries @QUIET@ once, and it is replaced by the quoted logging settings
    // that the function tries on each new workstation login.
    function.replace(function.find(marker), marker.size(), quietSettingsArray());
    run(db, function);
    // The token logins get EXECUTE on the function and nothing on the table; the function runs as
    // its owner, so it alone reads and updates the tokens.
    run(db, "REVOKE ALL ON enrolment_tokens FROM PUBLIC, varnel_workstation, varnel_enrolment");
    run(db, "REVOKE ALL ON FUNCTION varnel_enroll(text, text, integer) FROM PUBLIC, varnel_workstation");
    run(db, "GRANT EXECUTE ON FUNCTION varnel_enroll(text, text, integer) TO varnel_enrolment");
    // Without USAGE on the current schema, the token role could not reach the function. The schema
    // name comes back through quote_ident, so it is quoted as an identifier before it is spliced
    // in.
    if (firstValue(db, "SELECT CASE WHEN has_schema_privilege('varnel_enrolment', current_schema(), 'USAGE') "
                       "THEN 1 ELSE 0 END") != "1")
        run(db, "GRANT USAGE ON SCHEMA " + firstValue(db, "SELECT pg_catalog.quote_ident(current_schema())") +
                    " TO varnel_enrolment");
}

std::vector<std::string> issueEnrolmentTokens(const DatabaseLogin& admin, int count,
                                              std::chrono::seconds lifetime,
                                              std::vector<std::string>& notes) {
    // The accepted range is 1 second up to kLongestTokenLife (90 days), with at least one token.
    if (count < 1 || lifetime.count() < 1 || lifetime > kLongestTokenLife)
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "An enrolment needs one token or more, valid for a time up to 90 days");
    auto db =
        connectPostgresAsAdministrator(admin, "Workstations enrol with tokens on a PostgreSQL server: copy "
                                              "an environment over local database files, or make it with "
                                              "init");
    try {
        dropSpentTokens(*db);
    } catch (const platform::OdbcError& error) {
        // 42P01 is PostgreSQL's undefined table: enrolment_tokens is missing because enrolment was
        // never installed in this database.
        if (error.sqlState() == "42P01")
            throw platform::Error(
                platform::errnum::InvalidProcedureCall,
                "This server's product database has no enrolment yet: run login-admin upgrade "
                "--user ADMIN first");
        throw;
    }
    std::vector<std::string> tokens;
    for (int i = 0; i < count; ++i) {
        // The login gets 12 hex digits and the secret 48, the forms that isTokenLogin and
        // enrolmentTokenLogin accept. The login name is spliced into CREATE ROLE without quoting,
        // which that form allows.
        const std::string login = kTokenPrefix + randomHex(6);
        const std::string secret = randomHex(24);
        // The server keeps the verifier; the secret never reaches it, nor its log.
        const std::string verifier = scramVerifier(secret, login);
        // The server computes the expiry from its own clock. The text is checked before it is
        // spliced into VALID UNTIL, and it is stored as the row's expires_at, so the role's
        // validity and the row agree.
        const std::string expiry = firstValue(
            *db, "SELECT CAST(clock_timestamp() + make_interval(secs => CAST(? AS integer)) AS text)",
            {std::to_string(lifetime.count())});
        // Only digits and the separators - : . + and blank are allowed, so no quote can reach the
        // CREATE ROLE text.
        if (expiry.find_first_not_of("0123456789-:. +") != std::string::npos)
            throw platform::Error(platform::errnum::Automation, "The server answered an odd time: " + expiry);
        // The verifier is in the statement text, so the role and its row are made inside
        // runUnlogged.
        runUnlogged(*db, StatementKind::Definition, "an enrolment token's password verifier", notes, [&] {
            run(*db, "CREATE ROLE " + login + " LOGIN PASSWORD '" + verifier + "' VALID UNTIL '" + expiry +
                         "' IN ROLE " + kEnrolmentRole);
            platform::OdbcStatement(*db).execute(
                "INSERT INTO enrolment_tokens (login, expires_at, issued_by, issued_at) VALUES (?, CAST(? AS "
                "timestamptz), session_user, clock_timestamp())",
                {login, expiry});
        });
        if (!quietenLogging(*db, login).empty())
            notes.push_back("the statement log of the server could record the enrolment call of " + login +
                            " with the password verifier of the workstation login it makes: only a superuser "
                            "may keep it out; keep the server's log_statement below 'all' while workstations "
                            "enrol");
        // enrolmentTokenLogin splits this text back into the login and its secret.
        tokens.push_back(login + "." + secret);
    }
    return tokens;
}

std::optional<DatabaseLogin> enrolmentTokenLogin(const std::string& token) {
    // Both parts are captured from the whole text; anything else, even with blanks around it, is
    // no token.
    static const std::regex form("(varnel_en_[0-9a-f]{12})\\.([0-9a-f]{48})");
    std::smatch parts;
    if (!std::regex_match(token, parts, form))
        return std::nullopt;
    return DatabaseLogin{parts[1].str(), parts[2].str()};
}

bool isTokenRefused(const platform::OdbcError& error) {
    const std::string text = error.description();
    // Besides the driver's 28000, the message texts catch refused logins. The last text is the one
    // varnel_enroll raises for an unknown, used or expired token.
    return error.sqlState() == "28000" ||
           platform::asciiContainsIgnoringCase(text, "password authentication failed") ||
           platform::asciiContainsIgnoringCase(text, "is not permitted to log in") ||
           platform::asciiContainsIgnoringCase(text, "no such user") ||
           platform::asciiContainsIgnoringCase(text, "unknown, used or expired");
}

DatabaseLogin enrolWorkstation(platform::OdbcConnection& db, std::vector<std::string>& notes) {
    DatabaseLogin login{newWorkstationLoginName(), randomHex(18)};
    const std::string verifier = scramVerifier(login.password, login.user);
    std::string refused;
    {
        // The token check, the new role, the logging settings, the row update and NOLOGIN all
        // commit together or not at all. Only the verifier goes to the server, never the password
        // returned.
        platform::OdbcTransaction transaction(db);
        platform::OdbcStatement call(db);
        call.execute(kEnrolCall, {login.user, verifier, std::to_string(kProductSchemaVersion)});
        if (call.fetch())
            refused = call.text(1).value_or("");
        // The result row is read and its cursor closed before the commit.
        call.closeCursor();
        transaction.commit();
    }
    if (!refused.empty())
        notes.push_back("the statement log of the server could record operators' passwords at sign-on: the "
                        "workstation login " +
                        login.user + " could not be given " + refused +
                        " (the owner of the product's functions is no superuser); have a superuser run ALTER "
                        "ROLE " +
                        login.user + " SET ... for each");
    return login;
}

} // namespace varnel::components
