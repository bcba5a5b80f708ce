/*
 * Runs the administrator's check of the environment and gathers each problem it finds as a
 * Finding. checkEnvironment picks the path: over local files, only the schema's version is
 * checked. On a server, it reads the data source from the system ODBC file and checks the
 * encryption mode and the certificate of each listed server before connecting, so those findings
 * stand even when the sign-on fails. A refused connection becomes one finding, chosen from the
 * driver's message, and ends the check. Once connected, it checks the schema's version and, on
 * PostgreSQL, the statement-log settings and the schemas open to every role.
 */
#include "login-admin/EnvironmentCheck.h"

#include "components/server/OperatorAdministration.h"
#include "components/server/ProductSchema.h"
#include "components/server/ServerProvisioning.h"
#include "components/server/ServerQueries.h"
#include "components/session/SessionService.h"
#include "login-admin/ServerCertificate.h"
#include "outside/ProductSettings.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace varnel::admin {

namespace {

// Reads a leading integer as std::stoll does, so blanks are skipped and "12abc" gives 12. Empty,
// non-numeric or out-of-range text gives 0, so an unset setting counts as off.
long long number(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The schema's version as this release takes it.
void checkSchema(platform::OdbcConnection& db, bool localFiles, std::vector<Finding>& findings) {
    // An empty result means there is no product schema at all. A present one is judged by the
    // rules for this kind of environment, which is why localFiles is passed on; it also decides
    // whether the advice names --user ADMIN.
    const auto version = components::productSchemaVersion(db);
    if (!version)
        findings.push_back({"schema-version", "the product database holds no product schema: make the "
                                              "environment again (login-admin init)"});
    else if (!components::isAcceptedSchemaVersion(*version, localFiles))
        findings.push_back({"schema-version",
                            "the product database is at schema version " + std::to_string(*version) +
                                ", this release needs " + std::to_string(components::kProductSchemaVersion) +
                                ": run login-admin upgrade" + (localFiles ? "" : " --user ADMIN")});
}

// The settings in force for this session (the login's own among them) that would write a sign-on call,
// with the operator's password among its parameters, to the server's log.
void checkStatementLog(platform::OdbcConnection& db, const std::string& login,
                       std::vector<Finding>& findings) {
    // Starts from the logging settings the components report for calls, then adds the on-error
    // limit. Any nonzero value, -1 included, is added; an empty or non-numeric answer reads as 0
    // and adds nothing.
    std::vector<std::string> settings = components::statementLogging(db, components::StatementKind::Call);
    // A failed call's parameters too (a refused sign-on is no failed call, but a fault is).
    if (const std::string onError = components::firstValue(
            db,
            "SELECT setting FROM pg_catalog.pg_settings WHERE name = 'log_parameter_max_length_on_error'");
        number(onError) != 0)
        settings.push_back("log_parameter_max_length_on_error = " + onError);
    // Sorting means the same settings always give the same message, joined as "a, b, c". When no
    // setting is in force there is no finding.
    std::sort(settings.begin(), settings.end());
    std::string logging;
    for (const std::string& setting : settings)
        logging += (logging.empty() ? "" : ", ") + setting;
    if (!logging.empty())
        findings.push_back(
            {"statement-log", "the server's log would keep the sign-on's parameters, operators' "
                              "passwords among them, for " +
                                  login + " (" + logging + "): have a superuser run ALTER ROLE " + login +
                                  " SET for each (log_statement = 'none', the others -1 or 0), "
                                  "or turn them off on the server"});
}

// The product's schema and pgcrypto's, where the sign-on's functions look for what they call: another
// role that may create there could put a function of its own in their way.
void checkSchemas(platform::OdbcConnection& db, std::vector<Finding>& findings) {
    // Each schema comes at most once from pg_namespace, even when pgcrypto lives in the current
    // schema. Only schemas where PUBLIC holds CREATE come back, one finding each, in name order,
    // and a NULL name reads as empty text.
    platform::OdbcStatement query(db);
    query.execute(
        "SELECT n.nspname FROM pg_catalog.pg_namespace n WHERE (n.nspname = current_schema() OR n.oid "
        "IN (SELECT e.extnamespace FROM pg_catalog.pg_extension e WHERE e.extname = 'pgcrypto')) AND "
        "pg_catalog.has_schema_privilege('public', n.oid, 'CREATE') ORDER BY 1");
    while (query.fetch()) {
        const std::string schema = query.text(1).value_or("");
        findings.push_back(
            {"schema-open", "every role may create in the schema " + schema +
                                ", where the sign-on's functions look for what they call: have "
                                "its owner run REVOKE CREATE ON SCHEMA " +
                                schema + " FROM PUBLIC (login-admin upgrade --user ADMIN does)"});
    }
}

void checkEncryption(const platform::IniDocument& sources, std::vector<Finding>& findings) {
    // A missing SSLmode reads as empty and is shown as (none). Only verify-full passes; verify-ca
    // gets the milder reason, and every other value gets the warning about a stranger.
    const std::string mode = sources.get("Download", "SSLmode").value_or("");
    if (mode == "verify-full")
        return;
    const std::string what =
        mode == "verify-ca"
            ? "checks the server's certificate but not that it names the server"
            : "does not check the server's certificate, so a stranger on the network can stand in "
              "for the server";
    findings.push_back(
        {"tls-mode", "the environment's connections use SSLmode=" + (mode.empty() ? "(none)" : mode) +
                         ", which " + what + ": make it again with --ssl-mode verify-full (the default)"});
}

void checkCertificate(const std::string& host, const std::string& port, std::chrono::seconds timeout,
                      std::vector<Finding>& findings) {
    // An unreadable certificate is a finding of its own and stops this server's check, while the
    // other servers in the caller's loop are still checked.
    const ServerCertificate certificate = serverCertificate(host, port, timeout);
    if (!certificate.read) {
        findings.push_back({"certificate", "the certificate of " + host + ":" + port +
                                               " could not be read: " + certificate.problem});
        return;
    }
    // Division truncates toward zero, so the expiry test uses the seconds themselves. 100000
    // seconds past expiry give days -1 and "expired 1 days ago". Ahead of expiry, 29 days and 23
    // hours give 29 and a warning, while exactly 30 days give none.
    const long long days = certificate.left.count() / 86400;
    if (certificate.left.count() <= 0)
        findings.push_back({"certificate", "the certificate of " + host + ":" + port + " expired " +
                                               std::to_string(-days) +
                                               " days ago: no workstation can sign on until the server has a "
                                               "new one"});
    else if (days < kCertificateWarningDays)
        findings.push_back({"certificate", "the certificate of " + host + ":" + port + " expires in " +
                                               std::to_string(days) +
                                               " days: give the server a new one before then"});
}

struct Server {
    std::string host;
    std::string port;
};

// Splits at commas and trims each item, always yielding at least one: "" gives one empty item, "a,
// b" gives "a" and "b", and "a," gives "a" and "".
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        items.push_back(platform::trimBlanks(list.substr(at, comma - at)));
        at = comma + 1;
    }
    return items;
}

// The servers the data source names, each with its port: Port for one server, pqopt's port list for a
// server and its failover partners (libpq's own default where neither says).
std::vector<Server> serversOf(const platform::IniDocument& sources) {
    const std::vector<std::string> hosts =
        split(sources.get("Download", "Servername").value_or(sources.get("Download", "Server").value_or("")));
    std::vector<std::string> ports;
    // The leading blank lets " port=" match at the start of pqopt but not at the end of a longer
    // key. The value runs to the next blank or to the end, so "port=5433,5434 sslmode=x" gives
    // 5433 and 5434.
    const std::string options = " " + sources.get("Download", "pqopt").value_or("");
    if (const auto at = options.find(" port="); at != std::string::npos)
        ports = split(options.substr(at + 6, options.find(' ', at + 1) - at - 6));
    // The nth host takes the nth port of pqopt's list, and hosts beyond the list take Port, or
    // 5432 when Port is unset. So hosts "a,b,c" with port=1,2 give a:1, b:2 and c at Port.
    const std::string port = sources.get("Download", "Port").value_or("5432");
    std::vector<Server> servers;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        servers.push_back({hosts[i], i < ports.size() ? ports[i] : port});
    return servers;
}

// Over local files there is no data source and no certificate to check. A failure to open the
// database becomes the database finding instead of an exception.
std::vector<Finding> checkLocalFiles() {
    std::vector<Finding> findings;
    try {
        auto db = components::connectProductDatabase();
        checkSchema(*db, true, findings);
    } catch (const std::exception& e) {
        findings.push_back({"database", std::string("the product database cannot be opened: ") + e.what()});
    }
    return findings;
}

} // namespace

std::vector<Finding> checkEnvironment() {
    if (!components::isServerEnvironment())
        return checkLocalFiles();
    std::vector<Finding> findings;
    const platform::IniDocument sources(platform::odbcIniFile(platform::OdbcScope::System));
    const std::vector<Server> servers = serversOf(sources);
    // split always yields one item, so the first server exists; its host and port name the server
    // in the connection findings below.
    const std::string host = servers.front().host;
    const std::string port = servers.front().port;
    // The Driver entry decides only the TLS checks; the statement-log and schema checks ask the
    // open connection itself whether it is PostgreSQL.
    const bool postgres = sources.get("Download", "Driver").value_or("") == "PostgreSQL";
    const std::string login = components::workstationLogin();
    // An unset or non-numeric login timeout reads as 0 and is raised to one second, so no socket
    // wait is set to zero, which would mean no limit.
    const std::chrono::seconds timeout(
        std::max(1LL, number(outside::readSetting(outside::settings::LoginTimeout))));
    if (postgres) {
        checkEncryption(sources, findings);
        // Each server of the site (a standby that takes over among them) shows its own certificate.
        for (const Server& server : servers)
            checkCertificate(server.host, server.port, timeout, findings);
    }
    std::unique_ptr<platform::OdbcConnection> db;
    try {
        db = components::connectProductDatabase();
    } catch (const std::exception& error) {
        // The refusal as the driver tells it, without a trailing line break.
        const std::string reason = platform::trimBlanks(error.what(), " \t\r\n");
        // A pooler that does not know the login ends the SASL exchange itself; the server names the
        // password.
        if (platform::asciiContainsIgnoringCase(reason, "no such user") ||
            platform::asciiContainsIgnoringCase(reason, "sasl authentication failed"))
            findings.push_back({"pooler-login", "the pooler at " + host + ":" + port +
                                                    " refuses the workstation login " + login +
                                                    ": its user list lacks the login or holds an old secret; "
                                                    "add it (auth_file) or let the pooler ask the server "
                                                    "(auth_query)"});
        else if (platform::asciiContainsIgnoringCase(reason, "password authentication failed") ||
                 platform::asciiContainsIgnoringCase(reason, "not permitted to log in"))
            findings.push_back(
                {"workstation-login", "the workstation login " + login +
                                          " cannot sign in: give it a new password (login-admin "
                                          "workstation-login --reset --user ADMIN)"});
        else
            findings.push_back(
                {"unreachable", "the server at " + host + ":" + port +
                                    " was not reached within the product's timeouts: " + reason});
        // Without a connection no schema or server setting can be read, so the findings gathered
        // so far are all there is.
        return findings;
    }
    checkSchema(*db, false, findings);
    if (components::isPostgres(*db)) {
        checkStatementLog(*db, login, findings);
        checkSchemas(*db, findings);
    }
    return findings;
}

} // namespace varnel::admin
