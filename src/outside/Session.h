/*
 * Declares the session service's interfaces. A connector, made by its class id, hands out the
 * session manager. The manager supplies a login request, which the caller fills in (command line,
 * provider, operator, password, folders) and passes to LOGIN. A granted sign-on yields a session,
 * and the session's context records the sign-on with a kind, a context id, a time and the computer
 * name.
 */
#pragma once
// The session service: connector, session manager, login request, session and its context.

#include "platform/com/Object.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnel::outside {

// Class id by which the connector object is created.
inline constexpr const char* CLSID_Connector = "{F6B8E19B-DBF9-4E72-BFFE-D2437949EC5D}";

using Date = std::chrono::system_clock::time_point;

struct ILoginRequest : virtual platform::Object {
    virtual void put_CommandLine(const std::string& commandLine) = 0;
    virtual void put_DBProvider(std::int32_t provider) = 0;
    virtual std::int32_t get_DBProvider() = 0;
    virtual std::int16_t get_AttemptCount() = 0;
    virtual void put_OperatorName(const std::string& name) = 0;
    virtual std::string get_OperatorName() = 0;
    virtual void put_Password(const std::string& password) = 0;
    virtual void put_DatabaseFolder(const std::string& folder) = 0;
    virtual void put_ApplicationPath(const std::string& path) = 0;
    virtual std::string get_DownloadDatabasePath() = 0;
};

struct ISessionContext : virtual platform::Object {
    virtual std::int32_t get_ContextId() = 0;
    // The fifth argument is optional and the control leaves it out.
    virtual void RecordSignOn(std::int32_t kind, std::int32_t contextId, Date sessionTime,
                              const std::string& computerName,
                              const std::optional<std::string>& extra = std::nullopt) = 0;
};

// The session time has the Date type that RecordSignOn takes as its sessionTime.
struct ISession : virtual platform::Object {
    virtual std::shared_ptr<ISessionContext> get_SessionContext() = 0;
    virtual Date get_SessionTime() = 0;
};

struct ISessionManager : virtual platform::Object {
    // Null when the sign-on is refused; a failing call throws.
    virtual std::shared_ptr<ISession> LOGIN(const std::shared_ptr<ILoginRequest>& request) = 0;
    // The request to fill in before it is handed to LOGIN.
    virtual std::shared_ptr<ILoginRequest> get_LoginRequest() = 0;
};

struct IConnector : virtual platform::Object {
    virtual std::shared_ptr<ISessionManager> get_SessionManager() = 0;
};

} // namespace varnel::outside
