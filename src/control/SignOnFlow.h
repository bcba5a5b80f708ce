#pragma once
// The sign-on behind the control: what the host's command line asked for, the session service's objects,
// the request of the current Show, the login dialog with the steps it asks of the flow (the connection
// module, the settings, the checks), and the loop that offers the dialog until the operator signs on,
// cancels or has used up the attempts. It touches no widget: the dialog is reached through SignOnDialog,
// and a test can hand in a dialog of its own.

#include "control/CommandLine.h"
#include "control/DialogSteps.h"
#include "dialog/SignOnDialog.h"
#include "outside/Session.h"
#include "platform/vb/VbTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varnel {

class SignOnFlow {
public:
    using DialogFactory = std::function<std::unique_ptr<SignOnDialog>(SignOnActions&)>;

    // platformId: what getVersion read when the control was created (2 shows the dialog modeless).
    explicit SignOnFlow(std::int32_t platformId, DialogFactory makeDialog = makeLoginDialog);
    ~SignOnFlow();
    SignOnFlow(const SignOnFlow&) = delete;
    SignOnFlow& operator=(const SignOnFlow&) = delete;

    void put_Commandline(const std::string& InputCommandLIne);
    const CommandLineOptions& options() const { return options_; }

    // The host's presets for the dialog's entry boxes (the dialog is created when there is none yet).
    void put_SetUserName(const std::string& name);
    void put_SetPassword(const std::string& password);
    void put_SetLogOutOPtion(const std::string& option);

    platform::Variant Show();
    std::shared_ptr<outside::ISession>
    newSession(std::shared_ptr<outside::ISessionManager>* mySessionmanager);
    std::string ComputerName();

    std::int16_t OperatorCancelled() const { return mOperatorCancelled; }
    platform::VBBool LoginComplete() const { return mLoginComplete; }

private:
    void ShowPasswordForm();
    // The one dialog and its steps, created on first use and released when Show ends its loop.
    SignOnDialog& dialog();
    void releaseDialog();

    DialogFactory makeDialog_;
    // The dialog holds on to its steps: it goes first.
    std::unique_ptr<DialogSteps> steps_;
    std::unique_ptr<SignOnDialog> dialog_;
    std::int32_t mPlatformId;
    CommandLineOptions options_;
    std::shared_ptr<outside::ISession> mobjSession;
    std::shared_ptr<outside::IConnector> msstest;
    std::shared_ptr<outside::ISessionManager> mobjSessionManager;
    std::shared_ptr<outside::ILoginRequest> mobjLoginRequest;
    platform::VBBool mLoginComplete = platform::vbFalse;
    std::int16_t mOperatorCancelled = 0;
    platform::VBBool continueLogin_ = platform::vbFalse;
};

} // namespace varnel
