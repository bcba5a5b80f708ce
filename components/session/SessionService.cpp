/*
 * Connects to the product database and grants operator sign-ons. LOGIN opens a fresh connection
 * from the stored connection string and upper-cases the operator name. It then grants either
 * through a server call, when isPostgres holds, or by checking a libsodium password hash locally
 * and journaling the grant in sign_ons. A grant yields a session whose context owns the
 * connection. RecordSignOn later completes the journal row with the computer name, finding it by
 * context id, operator and the session time formatted to the second in UTC.
 */
#include "components/session/SessionService.h"

#include "components/server/ProductSchema.h"

#include "connection/ConnectRetry.h"
#include "connection/ConnectionStrings.h"
#include "connection/ProductKeywords.h"
#include "connection/TrustedConnection.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/System.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

namespace varnel::components {

namespace {

namespace anyCase = connection::anyCase;

// sodium_init returns 1 when libsodium has already started, so calling this before every use is
// cheap and only a real failure throws.
void ensureSodium() {
    if (sodium_init() < 0)
        throw platform::Error(platform::errnum::CannotCreateObject, "The password library cannot start");
}

std::int32_t newContextId() {
    ensureSodium();
    // randombytes_uniform gives 0 to 0x7FFFFFFD, so the id lies in 1..0x7FFFFFFE: never zero and
    // always a positive int32.
    return static_cast<std::int32_t>(randombytes_uniform(0x7FFFFFFE)) + 1;
}

struct Grant {
    std::int32_t contextId;
    outside::Date time;
};

// Keeps the SQL state and native code so callers can still classify the failure; only the text
// gets the prefix.
platform::OdbcError notGranted(const platform::OdbcError& error) {
    return platform::OdbcError(error.sqlState(), error.nativeCode(),
                               "The sign-on could not be recorded, so it is not granted: " +
                                   error.description());
}

// The sign-on was sent and no answer came: the server may have granted and journaled it before the
// connection failed, so nothing may be said of the grant but where to look.
platform::OdbcError unanswered(const platform::OdbcError& error) {
    return platform::OdbcError(
        error.sqlState(), error.nativeCode(),
        "The server did not answer the sign-on: it may have granted it; the journal of "
        "sign-ons (sign_ons) holds it if it did. " +
            error.description());
}

// The server checks the password and journals the grant in one statement; the hash never comes here.
std::optional<Grant> grantOnServer(platform::OdbcConnection& db, const std::string& name,
                                   const std::string& password) {
    std::string workstation;
    std::uint32_t lastError = 0;
    // Up to 255 characters; a failing lookup sends an empty workstation instead of refusing.
    if (!platform::GetComputerNameA(workstation, 255, lastError))
        workstation.clear();
    platform::OdbcStatement call(db);
    try {
        call.execute(kSignOnCall, {name, password, workstation});
    } catch (const platform::OdbcError& error) {
        // A lost connection is reported as unanswered because the grant may have happened; any
        // other error means no grant.
        throw platform::isConnectionLost(error) ? unanswered(error) : notGranted(error);
    }
    // The first column is the verdict. Anything but "1", including NULL or no row, is a refusal.
    if (!call.fetch() || call.text(1).value_or("0") != "1")
        return std::nullopt;
    // Column 2 is the context id and column 3 the session time in formatSessionTime's layout. A
    // missing or malformed time makes parseSessionTime throw TypeMismatch, and std::stoi throws on
    // a non-numeric id.
    return Grant{std::stoi(call.text(2).value_or("0")), parseSessionTime(call.text(3).value_or(""))};
}

// Local database files: the hash is read and checked here.
std::optional<Grant> grantLocally(platform::OdbcConnection& db, const std::string& name,
                                  const std::string& password) {
    platform::OdbcStatement query(db);
    query.execute("SELECT password_hash FROM users WHERE name = ?", {name});
    std::optional<std::string> hash;
    if (query.fetch())
        hash = query.text(1);
    // The cursor is closed before the insert reuses the connection.
    query.closeCursor();

    // An unknown operator costs the same hash check, so refusals do not tell which names exist. The decoy
    // is the hash of a random text nobody kept, made with the costs hashPassword uses.
    static const std::string decoyHash =
        "$argon2id$v=19$m=65536,t=2,p=1$HNBKdAQAV94W8uSA8kwFVA$w3eTlV5mkQn6j68m95hskmv2ln3b2Au4Fdc3l29l0L4";
    // The decoy check runs first, so an unknown name costs the same time. The test on hash then
    // refuses the unknown name whatever the verification returned.
    if (!verifyPassword(hash.value_or(decoyHash), password) || !hash)
        return std::nullopt;
    // The journal is part of the grant: a sign-on whose row cannot be written is not granted.
    const Grant grant{newContextId(), std::chrono::system_clock::now()};
    try {
        platform::OdbcTransaction transaction(db);
        platform::OdbcStatement insert(db);
        insert.execute("INSERT INTO sign_ons (context_id, operator_name, session_time, computer_name) "
                       "VALUES (?, ?, ?, ?)",
                       {std::to_string(grant.contextId), name, formatSessionTime(grant.time), ""});
        transaction.commit();
    } catch (const platform::OdbcError& error) {
        // Uses the same prefix as the server path, so a failed write reads as no grant on either
        // database.
        throw notGranted(error);
    }
    return grant;
}

} // namespace

std::string loginKeywords(const DatabaseLogin& login) {
    return platform::odbcLoginKeywords({login.user, login.password, login.trusted});
}

std::string odbcConnectionString(const std::string& stored, const std::string& dataSource,
                                 const std::optional<DatabaseLogin>& login) {
    connection::requireProductKeywords(stored, "the product database");
    const auto pairs = anyCase::pairsOf(stored);
    if (anyCase::has(pairs, "dsn")) {
        // Made anew of the pairs, each value quoted: nothing but the product's keywords reaches the driver.
        std::string result;
        for (const auto& [key, value] : pairs) {
            // With a login given, stored credentials are dropped so that only the login's keywords
            // apply; without one, they pass through quoted.
            if (login && (key == "uid" || key == "pwd" || key == "user id" || key == "password" ||
                          key == "trusted_connection"))
                continue;
            result += key + "=" + platform::odbcQuoteValue(value) + ";";
        }
        return login ? result + loginKeywords(*login) : result;
    }
    // Without a DSN, Data Source names the server and Initial Catalog the database.
    const std::string server = anyCase::valueOf(pairs, "data source");
    if (server.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "The stored connection string names neither a data source nor a server");
    std::string result = connection::reachDataSource(dataSource, server);
    if (const auto database = anyCase::valueOf(pairs, "initial catalog"); !database.empty())
        result += "DATABASE=" + platform::odbcQuoteValue(database) + ";";
    // Credentials are chosen in this order: the given login, then a stored request for a trusted
    // connection, then the stored User ID and Password, which may be empty.
    if (login) {
        result += loginKeywords(*login);
    } else if (connection::asksTrustedConnection(pairs)) {
        result += platform::odbcLoginKeywords({{}, {}, true});
    } else {
        result += platform::odbcLoginKeywords(
            {anyCase::valueOf(pairs, "user id"), anyCase::valueOf(pairs, "password")});
    }
    return result;
}

std::string storedProductConnectionString() {
    return platform::RegistryStore::getValue(outside::registry::REGPATH_CONN_STRING,
                                             outside::registry::REGKEY_DOWNLOAD)
        .value_or("");
}

void useProductTimeouts(platform::OdbcConnection& db) {
    db.setLoginTimeout(outside::readSeconds(outside::settings::LoginTimeout));
    db.setQueryTimeout(outside::readSeconds(outside::settings::QueryTimeout));
}

std::unique_ptr<platform::OdbcConnection> connectProductDatabase(const std::optional<DatabaseLogin>& login) {
    const std::string stored = storedProductConnectionString();
    if (stored.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "No connection string is stored for the product database");
    auto db = std::make_unique<platform::OdbcConnection>();
    useProductTimeouts(*db);
    try {
        connection::connectRetrying(
            *db,
            odbcConnectionString(stored, outside::readSetting(outside::settings::SessionDataSource), login),
            std::chrono::seconds(outside::readSeconds(outside::settings::LoginTimeout)));
    } catch (const platform::OdbcError& error) {
        // Trusted-connection advice is added when the attempt used a trusted connection: the
        // login's flag if a login was given, else the stored string's request.
        const bool trusted = login ? login->trusted : connection::asksTrustedConnection(stored);
        throw platform::OdbcError(error.sqlState(), error.nativeCode(),
                                  "The product database cannot be reached: " +
                                      (trusted ? connection::withTrustedConnectionAdvice(error.description())
                                               : error.description()));
    }
    return db;
}

std::string hashPassword(const std::string& password) {
    ensureSodium();
    char hash[crypto_pwhash_STRBYTES];
    // Uses libsodium's interactive limits, the same costs the decoy hash in grantLocally was made
    // with.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw platform::Error(platform::errnum::Automation, "Out of memory while hashing a password");
    return hash;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    ensureSodium();
    // Zero means the password matches; libsodium also reports a malformed hash as a mismatch.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string formatSessionTime(outside::Date time) {
    // UTC to the second: a grant at 12:00:05.8 UTC is written with the time 12:00:05.
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

outside::Date parseSessionTime(const std::string& text) {
    std::tm tm{};
    // Reads formatSessionTime's layout back as UTC through timegm; text that does not start with
    // that layout throws TypeMismatch.
    if (!strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        throw platform::Error(platform::errnum::TypeMismatch, "Not a session time: " + text);
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

std::string LoginRequest::get_DownloadDatabasePath() {
    // The database itself, never the whole string: that may hold a password.
    const auto pairs = anyCase::pairsOf(storedProductConnectionString());
    // For a DSN, the database comes from that data source's ODBC settings in the registry;
    // otherwise it is Initial Catalog. Either is empty when absent.
    if (const auto dsn = anyCase::valueOf(pairs, "dsn"); !dsn.empty())
        return platform::RegistryStore::getValue(outside::registry::REGPATH_ODBC_INI + dsn, "Database")
            .value_or("");
    return anyCase::valueOf(pairs, "initial catalog");
}

SessionContext::SessionContext(std::int32_t contextId, std::string operatorName,
                               std::shared_ptr<platform::OdbcConnection> db)
    : contextId_(contextId), operatorName_(std::move(operatorName)), db_(std::move(db)) {}

// The grant's row is written with the grant (LOGIN); recording the sign-on completes it with the
// computer's name. On a server only the server's function may, for the caller's own grant.
void SessionContext::RecordSignOn(std::int32_t /*kind*/, std::int32_t contextId, outside::Date sessionTime,
                                  const std::string& computerName,
                                  const std::optional<std::string>& /*extra*/) {
    // Bounds the waits of this update by the query timeout, as LOGIN does for the sign-on.
    db_->limitWaits(outside::readSeconds(outside::settings::QueryTimeout));
    platform::OdbcStatement update(*db_);
    if (isPostgres(*db_)) {
        update.execute(kRecordSignOnCall, {std::to_string(contextId), computerName});
        return;
    }
    // Matching on operator and session time as well as context id limits the update to this
    // session's row; a time that differs in any second updates nothing.
    update.execute("UPDATE sign_ons SET computer_name = ? WHERE context_id = ? AND operator_name = ? AND "
                   "session_time = ?",
                   {computerName, std::to_string(contextId), operatorName_, formatSessionTime(sessionTime)});
}

std::shared_ptr<outside::ISession>
SessionManager::LOGIN(const std::shared_ptr<outside::ILoginRequest>& request) {
    // Only this service's LoginRequest carries the password and the refusal count that the sign-on
    // needs.
    auto* login = dynamic_cast<LoginRequest*>(request.get());
    if (!login)
        throw platform::Error(platform::errnum::TypeMismatch,
                              "The login request does not come from this service");

    std::shared_ptr<platform::OdbcConnection> db = connectProductDatabase();
    // The statements of one sign-on wait no longer than one query may, together.
    db->limitWaits(outside::readSeconds(outside::settings::QueryTimeout));
    // Both grant paths look up and journal the upper-case form, so names match regardless of case.
    const std::string name = platform::unicodeUpper(login->get_OperatorName());
    const auto grant = isPostgres(*db) ? grantOnServer(*db, name, login->password())
                                       : grantLocally(*db, name, login->password());
    if (!grant) {
        // Refusals are counted on the request and returned as a null session, not thrown.
        login->countRefusal();
        return nullptr;
    }
    // The connection moves into the context, which keeps it for RecordSignOn.
    auto context = std::make_shared<SessionContext>(grant->contextId, name, std::move(db));
    return std::make_shared<Session>(std::move(context), grant->time);
}

std::shared_ptr<outside::ILoginRequest> SessionManager::get_LoginRequest() {
    // Each call makes a new request, so refusal counts are kept per request.
    return std::make_shared<LoginRequest>();
}

std::shared_ptr<outside::ISessionManager> Connector::get_SessionManager() {
    // Made on first use; later calls share the same manager.
    if (!manager_)
        manager_ = std::make_shared<SessionManager>();
    return manager_;
}

} // namespace varnel::components
