#pragma once
// The sign-on control that a host program creates.
//
//   varnel::ctlLogin login;
//   login.put_Commandline(commandLine);   // options such as /NoLoginScreen=1 /UserName=.. /Password=..
//   login.Show();                          // runs the whole sign-on, dialog included
//   auto session = login.get_newSession(); // null when no sign-on was accepted
//
// Errors never reach the host: the outcome is read from LoginComplete, OperatorCancelled and newSession.

#include "outside/Session.h"
#include "platform/VbTypes.h"
#include "varnel_login_export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

inline constexpr const char* CLSID_ctlLogin = "{738AD44B-64DA-402A-9945-7E8DFD0365F2}";

class VARNEL_LOGIN_EXPORT ctlLogin {
public:
    ctlLogin();
    ~ctlLogin();
    ctlLogin(const ctlLogin&) = delete;
    ctlLogin& operator=(const ctlLogin&) = delete;

    // The dialog's UserCancelled as Show last read it (non-zero: the operator cancelled).
    std::int16_t get_OperatorCancelled() const;
    // Parses the host's command line and keeps it for the session service.
    void put_Commandline(const std::string& InputCommandLIne);
    // The session of the last accepted sign-on; runs Show first when there is none. A session manager
    // given here replaces the one Show would create.
    std::shared_ptr<outside::ISession>
    get_newSession(std::shared_ptr<outside::ISessionManager>* mySessionmanager = nullptr);
    // True (-1) once Show has ended, whatever its outcome.
    std::int16_t get_LoginComplete() const;
    // Runs the sign-on; the result is always Empty.
    platform::Variant Show();
    // Preset the dialog's operator name, password and pre-fill option ("0", "1" or "2").
    void put_SetUserName(const platform::Variant& vNewValue);
    void put_SetPassword(const platform::Variant& vNewValue);
    void put_SetLogOutOPtion(const platform::Variant& vNewValue);
    // The computer's network name; empty when it cannot be read.
    std::string ComputerName();

private:
    void ShowPasswordForm();
    std::int32_t getVersion();
    platform::Variant command_line_get(std::string option, const platform::Variant& defaultValue,
                                       const std::string& commandLine);
    friend struct CommandLineAccess;

    std::int32_t mPlatformId = 0;
    platform::VBBool mDisableSelectHybrid = platform::vbFalse;
    platform::VBBool mNoLoginScreen = platform::vbFalse;
    std::string mCmdUserName;
    std::string mCmdPassword;
    platform::VBBool mChangeDatabase = platform::vbFalse;
    std::shared_ptr<outside::ISession> mobjSession;
    std::shared_ptr<outside::IConnector> msstest;
    std::shared_ptr<outside::ISessionManager> mobjSessionManager;
    std::shared_ptr<outside::ILoginRequest> mobjLoginRequest;
    platform::VBBool mLoginComplete = platform::vbFalse;
    std::int16_t mOperatorCancelled = 0;
    std::string mCommandLine;
};

} // namespace varnel
