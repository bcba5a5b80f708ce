#pragma once
// The sign-on control that a host program creates.
//
//   varnel::ctlLogin login;
//   login.put_Commandline(commandLine);   // options such as /NoLoginScreen=1 /UserName=.. /Password=..
//   login.Show();                          // runs the whole sign-on, dialog included
//   auto session = login.get_newSession(); // null when no sign-on was accepted
//
// Showing the dialog needs a QApplication, and the control must be used on its thread. The control
// reads the product environment named by VARNEL_ROOT, ODBCSYSINI, ODBCINI and HOME. Errors never reach
// the host: the outcome is read from LoginComplete, OperatorCancelled and newSession.

#include "outside/Session.h"
#include "platform/vb/VbTypes.h"
#include "varnel_login_export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

inline constexpr const char* CLSID_ctlLogin = "{738AD44B-64DA-402A-9945-7E8DFD0365F2}";

class SignOnFlow;

class VARNEL_LOGIN_EXPORT ctlLogin {
public:
    // Registers the product's components when the host has registered none.
    ctlLogin();
    ~ctlLogin();
    ctlLogin(const ctlLogin&) = delete;
    ctlLogin& operator=(const ctlLogin&) = delete;

    // The dialog's UserCancelled as Show last read it (non-zero: the operator cancelled).
    std::int16_t get_OperatorCancelled() const;
    // Parses the host's command line and keeps it for the session service. The value of every /Password=
    // option in the process's own arguments is then overwritten with 'x' (what /proc shows of the host).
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
    std::unique_ptr<SignOnFlow> flow_;
};

} // namespace varnel
