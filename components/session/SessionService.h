#pragma once
// The session service: operators live in the product database table "users" (name, salted password
// hash); LOGIN checks name and password, a refusal raises the request's attempt count, and a grant is
// journaled in "sign_ons", which RecordSignOn completes. The database is reached through ODBC with the
// product's stored connection string. On PostgreSQL the server checks the password and journals the
// grant (ServerSignOnSchema.h); on local database files the service checks it against the stored hash.

#include "components/server/ServerSignOnSchema.h"
#include "outside/Session.h"

#include <memory>
#include <string>

namespace varnel::platform {
class OdbcConnection;
}

namespace varnel::components {

// The stored connection string of the product database as an ODBC connection string. A string that
// names a server ("Data Source=...;Initial Catalog=...;User ID=...;Password=...") opens the product's
// data source on that server; a string with DSN= is made anew of its pairs. A login given replaces the
// stored string's user and password. A stored string with a keyword outside the product's (DRIVER,
// FILEDSN, a driver's own) or a DSN that is none of the environment's is refused with an Error naming it
// (connection::productKeywordProblem).
std::string odbcConnectionString(const std::string& stored, const std::string& dataSource,
                                 const std::optional<DatabaseLogin>& login = std::nullopt);

// A login as a connection string's keywords: the user and password, or for a trusted one the user and
// Trusted_Connection=Yes (FreeTDS then logs in with the ticket; psqlODBC takes the user, libpq the ticket).
std::string loginKeywords(const DatabaseLogin& login);

// The stored connection string of the Download database, from the registry.
std::string storedProductConnectionString();

// Gives a connection the product's timeouts ([database] LoginTimeoutSeconds and QueryTimeoutSeconds):
// every connect and call on it ends on this process's clock.
void useProductTimeouts(platform::OdbcConnection& db);

// A connection to the product database through the stored connection string (as the login given, when
// one is), with the product's timeouts; throws when none is stored or the connect fails.
std::unique_ptr<platform::OdbcConnection>
connectProductDatabase(const std::optional<DatabaseLogin>& login = std::nullopt);

class LoginRequest final : public outside::ILoginRequest {
public:
    void put_CommandLine(const std::string& commandLine) override { commandLine_ = commandLine; }
    void put_DBProvider(std::int32_t provider) override { dbProvider_ = provider; }
    std::int32_t get_DBProvider() override { return dbProvider_; }
    std::int16_t get_AttemptCount() override { return attemptCount_; }
    void put_OperatorName(const std::string& name) override { operatorName_ = name; }
    std::string get_OperatorName() override { return operatorName_; }
    void put_Password(const std::string& password) override { password_ = password; }
    void put_DatabaseFolder(const std::string& folder) override { databaseFolder_ = folder; }
    void put_ApplicationPath(const std::string& path) override { applicationPath_ = path; }
    std::string get_DownloadDatabasePath() override;

    const std::string& password() const { return password_; }
    const std::string& commandLine() const { return commandLine_; }
    const std::string& applicationPath() const { return applicationPath_; }
    void countRefusal() { ++attemptCount_; }

private:
    std::string commandLine_;
    std::int32_t dbProvider_ = 0;
    std::int16_t attemptCount_ = 0;
    std::string operatorName_;
    std::string password_;
    std::string databaseFolder_;
    std::string applicationPath_;
};

class SessionContext final : public outside::ISessionContext {
public:
    SessionContext(std::int32_t contextId, std::string operatorName,
                   std::shared_ptr<platform::OdbcConnection> db);
    std::int32_t get_ContextId() override { return contextId_; }
    void RecordSignOn(std::int32_t kind, std::int32_t contextId, outside::Date sessionTime,
                      const std::string& computerName, const std::optional<std::string>& extra) override;

private:
    std::int32_t contextId_;
    std::string operatorName_;
    std::shared_ptr<platform::OdbcConnection> db_;
};

class Session final : public outside::ISession {
public:
    Session(std::shared_ptr<SessionContext> context, outside::Date time)
        : context_(std::move(context)), time_(time) {}
    std::shared_ptr<outside::ISessionContext> get_SessionContext() override { return context_; }
    outside::Date get_SessionTime() override { return time_; }

private:
    std::shared_ptr<SessionContext> context_;
    outside::Date time_;
};

class SessionManager final : public outside::ISessionManager {
public:
    std::shared_ptr<outside::ISession> LOGIN(const std::shared_ptr<outside::ILoginRequest>& request) override;
    std::shared_ptr<outside::ILoginRequest> get_LoginRequest() override;
};

class Connector final : public outside::IConnector {
public:
    std::shared_ptr<outside::ISessionManager> get_SessionManager() override;

private:
    std::shared_ptr<SessionManager> manager_;
};

// Password hashes as the users table keeps them (salted, self-describing).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

// Session times as sign_ons keeps them: "YYYY-MM-DD HH:MM:SS" in UTC.
std::string formatSessionTime(outside::Date time);
outside::Date parseSessionTime(const std::string& text);

} // namespace varnel::components
