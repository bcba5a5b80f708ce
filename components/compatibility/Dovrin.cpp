// The compatibility library: whether a database is a product database this release works on, and
// whether the product's SQL user may do there what a sign-on needs. It asks the database itself,
// through the product's data sources: the one of the product database over local files ("Download")
// when no server is named, else the product's SQL data source, with its server and database replaced
// by the ones asked about. Every connect and statement waits no longer than the product's timeouts.

#include "components/server/ProductSchema.h"
#include "components/session/SessionService.h"
#include "connection/ConnectRetry.h"
#include "connection/ConnectionStrings.h"
#include "connection/ProductKeywords.h"
#include "connection/TrustedConnection.h"
#include "outside/Compatibility.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/vb/Text.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace {

using namespace varnel;

constexpr const char* kLocalDataSource = "Download";

enum Compatibility : std::int16_t { Usable = 1, NotValid = 0, ServerUnreachable = -1, LoginRefused = -2 };

std::string text(const char* value) {
    return value ? value : "";
}

std::string connectionString(const std::string& server, const std::string& database, const std::string& user,
                             const std::string& password, bool winAuth) {
    using platform::odbcQuoteValue;
    const bool local = platform::trimBlanks(server).empty();
    std::string cs = local ? "DSN=" + odbcQuoteValue(kLocalDataSource) + ";"
                           : connection::reachDataSource(outside::registry::kProductDataSource, server);
    if (!database.empty())
        cs += "Database=" + odbcQuoteValue(database) + ";";
    if (winAuth)
        return cs + platform::odbcLoginKeywords({{}, {}, true});
    if (!local || !user.empty())
        cs += platform::odbcLoginKeywords({user, password});
    return cs;
}

void connect(platform::OdbcConnection& db, const std::string& cs) {
    components::useProductTimeouts(db);
    connection::connectRetrying(db, cs,
                                std::chrono::seconds(outside::readSeconds(outside::settings::LoginTimeout)));
}

bool contains(const std::string& text, const char* part) {
    return platform::asciiLower(text).find(part) != std::string::npos;
}

// NOTE: psqlODBC reports every failed connect as 08001 and tells the cause only in its text; the SQL
// Server driver answers a refused login with 28000 and a missing database with native error 4060.
Compatibility whyNotConnected(const platform::OdbcError& error) {
    const std::string& message = error.description();
    if (error.sqlState() == "28000" || contains(message, "password authentication failed") ||
        contains(message, "login failed") || contains(message, "no password supplied"))
        return LoginRefused;
    if (error.sqlState() == "3D000" || error.nativeCode() == 4060 ||
        (contains(message, "database") && contains(message, "does not exist")))
        return NotValid;
    return ServerUnreachable;
}

std::int16_t compatibility(const std::string& server, const std::string& database, const std::string& user,
                           const std::string& password, bool winAuth) {
    platform::OdbcConnection db;
    try {
        connect(db, connectionString(server, database, user, password, winAuth));
    } catch (const platform::OdbcError& error) {
        return whyNotConnected(error);
    }
    std::optional<int> version;
    try {
        version = components::productSchemaVersion(db);
    } catch (const platform::OdbcError&) {
        return ServerUnreachable;
    }
    const bool localFiles = platform::trimBlanks(server).empty();
    return version && components::isAcceptedSchemaVersion(*version, localFiles) ? Usable : NotValid;
}

// The question each engine answers: may the connected user sign operators on and record sign-ons? On
// PostgreSQL the server checks the password: the user calls its function and never reads the operators.
std::string privilegeQuery(const std::string& dbms) {
    if (contains(dbms, "postgresql"))
        return "SELECT CASE WHEN has_function_privilege('varnel_sign_on(text, text, text)', 'EXECUTE') AND "
               "has_function_privilege('varnel_record_sign_on(integer, text)', 'EXECUTE') AND "
               "has_table_privilege('operator_count', 'SELECT') THEN 1 ELSE 0 END";
    if (contains(dbms, "sql server"))
        return "SELECT HAS_PERMS_BY_NAME('users', 'OBJECT', 'SELECT') * "
               "HAS_PERMS_BY_NAME('sign_ons', 'OBJECT', 'INSERT')";
    return {};
}

std::int16_t privilege(const std::string& productConnectionString, const std::string& database) {
    namespace anyCase = connection::anyCase;
    // A string of other keywords than the product's grants nothing.
    if (!connection::productKeywordProblem(productConnectionString, connection::KeywordCheck::Connect)
             .empty())
        return 0;
    const auto pairs = anyCase::pairsOf(productConnectionString);
    const std::string server = anyCase::valueOf(pairs, "data source");
    // The owner of local database files may do everything in them.
    if (platform::trimBlanks(server).empty())
        return 1;
    const bool winAuth = connection::asksTrustedConnection(pairs);
    platform::OdbcConnection db;
    try {
        connect(db, connectionString(
                        server, database.empty() ? anyCase::valueOf(pairs, "initial catalog") : database,
                        anyCase::valueOf(pairs, "user id"), anyCase::valueOf(pairs, "password"), winAuth));
        const std::string query = privilegeQuery(db.dbmsName());
        if (query.empty())
            return 0;
        platform::OdbcStatement statement(db);
        statement.execute(query);
        return statement.fetch() && platform::trimBlanks(statement.text(1).value_or("0")) == "1" ? 1 : 0;
    } catch (const platform::Error&) {
        return 0;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t
IsCompatibleDatabase(const char* server, const char* database, const char* user, const char* password,
                     std::int16_t winAuth) {
    try {
        return compatibility(text(server), text(database), text(user), text(password), winAuth != 0);
    } catch (...) {
        return ServerUnreachable;
    }
}

extern "C" __attribute__((visibility("default"))) std::int16_t
IsPrivilegedClient(const char* connectionString, const char* database) {
    try {
        return privilege(text(connectionString), text(database));
    } catch (...) {
        return 0;
    }
}

// The library's functions keep the types of their contract.
static_assert(std::is_same_v<decltype(&IsCompatibleDatabase), varnel::outside::IsCompatibleDatabaseFunction>);
static_assert(std::is_same_v<decltype(&IsPrivilegedClient), varnel::outside::IsPrivilegedClientFunction>);
