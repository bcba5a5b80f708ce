/*
 * Runs the sign-on behind the control. Show gets the session service's manager, creating a
 * connector only when no manager is held yet, then takes a fresh login request for the round. With
 * the command line's no-login-screen option it signs on once, with no dialog. Otherwise it loops:
 * each round shows the dialog through ShowPasswordForm and hands the request to LOGIN. A session
 * ends the loop and records the sign-on with the computer name; a refusal loops again until the
 * request's attempt count reaches the limit. The dialog and its steps are made lazily by dialog()
 * and released after the loop.
 */
#include "control/SignOnFlow.h"

#include "control/SignOnAttempts.h"
#include "dialog/NoticeBoxes.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/System.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::guarded;
using support::Tracer;

namespace {
constexpr const char* kUnloadEventName = "ShellLoginDismiss";
// The platform id that gets a modeless dialog with a named unload event; any other id shows the
// dialog modal.
constexpr std::int32_t kNTPlatform = 2;
} // namespace

SignOnFlow::SignOnFlow(std::int32_t platformId, DialogFactory makeDialog)
    : makeDialog_(std::move(makeDialog)), mPlatformId(platformId) {}

// A dialog still alive here (for instance after a Show that returned early) is unloaded before the
// members go.
SignOnFlow::~SignOnFlow() {
    if (dialog_)
        dialog_->Unload();
}

SignOnDialog& SignOnFlow::dialog() {
    if (!dialog_) {
        // The steps are made first because the factory receives a reference to them, so steps_ is
        // set whenever dialog_ is.
        steps_ = std::make_unique<DialogSteps>();
        dialog_ = makeDialog_(*steps_);
    }
    return *dialog_;
}

void SignOnFlow::releaseDialog() {
    // The dialog is released before the steps it refers to.
    dialog_.reset();
    steps_.reset();
}

void SignOnFlow::put_Commandline(const std::string& InputCommandLIne) {
    parseCommandline(options_, InputCommandLIne);
}

void SignOnFlow::put_SetUserName(const std::string& name) {
    dialog().put_UserName(name);
}

void SignOnFlow::put_SetPassword(const std::string& password) {
    dialog().put_Password(password);
}

void SignOnFlow::put_SetLogOutOPtion(const std::string& option) {
    dialog().put_LoginOption(option);
}

platform::Variant SignOnFlow::Show() {
    const Tracer trace("Function Show");
    guarded("Login.ocx->Function Show", [&] {
        trace.entry();
        // These flags are reset on each Show; early returns leave only the lambda, so
        // LoginComplete is still set once the guarded body ends.
        continueLogin_ = vbTrue;
        mLoginComplete = vbFalse;

        trace("b4 Call InitLanguageStrings");
        support::InitLanguageStrings();

        // A manager handed in through newSession, or one from an earlier Show, is reused.
        if (!mobjSessionManager) {
            trace("b4 Set msstest = New Corvath.Connector");
            msstest = platform::newObject<outside::IConnector>(outside::CLSID_Connector);
            trace("b4 Set mobjSessionManager = msstest.SessionManager");
            mobjSessionManager = msstest->get_SessionManager();
        }
        trace("b4 Set mobjLoginRequest = mobjSessionManager.LoginRequest");
        mobjLoginRequest = mobjSessionManager->get_LoginRequest();
        mobjLoginRequest->put_CommandLine(options_.mCommandLine);

        // This path makes one LOGIN call with no dialog and no attempt limit, and mobjSession
        // stays empty when it is refused.
        if (options_.mNoLoginScreen) {
            mobjLoginRequest->put_OperatorName(options_.mCmdUserName);
            mobjLoginRequest->put_Password(options_.mCmdPassword);
            // The request holds it now: no second copy stays in the control.
            platform::clearSecret(options_.mCmdPassword);
            mobjLoginRequest->put_ApplicationPath(platform::componentFolder());
            mobjSession = mobjSessionManager->LOGIN(mobjLoginRequest);
            return;
        }

        // The count is taken from the request after each LOGIN rather than counted here. For
        // example, after a third refusal get_AttemptCount gives 3, the notice is shown and 3 < 3
        // ends the loop.
        int attempts = 0;
        while (continueLogin_ && attempts < kMaxSignOnAttempts) {
            SignOnDialog& form = dialog();
            form.SetChangeDatabase(options_.mChangeDatabase);
            form.DisableHybridSelect(options_.mDisableSelectHybrid);
            steps_->Component(mobjLoginRequest.get());
            mOperatorCancelled = form.UserCancelled();

            // Before the first showing a set cancel flag is ignored; on later rounds it stops the
            // loop without showing the dialog again.
            if (attempts > 0 && mOperatorCancelled) {
                continueLogin_ = vbFalse;
                return;
            }
            // Returns without LOGIN and without releasing the dialog, which is left for the next
            // Show or the destructor.
            if (options_.mDoNotShowUI)
                return;

            trace("b4 calling Call ShowPasswordForm");
            ShowPasswordForm();
            // A dialog that declines to continue still has this round's LOGIN run; only the next
            // round is skipped.
            if (!form.ContinueLogin())
                continueLogin_ = vbFalse;
            mOperatorCancelled = form.UserCancelled();
            trace("mOperatorCancelled = " + std::to_string(mOperatorCancelled));
            if (mOperatorCancelled) {
                continueLogin_ = vbFalse;
                return;
            }

            trace("be Set mobjSession = mobjSessionManager.LOGIN(mobjLoginRequest)");
            mobjSession = mobjSessionManager->LOGIN(mobjLoginRequest);
            attempts = mobjLoginRequest->get_AttemptCount();

            if (mobjSession) {
                continueLogin_ = vbFalse;
                const std::string computerName = ComputerName();
                const auto context = mobjSession->get_SessionContext();
                context->RecordSignOn(1, context->get_ContextId(), mobjSession->get_SessionTime(),
                                      computerName);
            } else {
                // Kept true so the loop's own attempt test decides whether another round runs.
                continueLogin_ = vbTrue;
                if (mobjLoginRequest->get_AttemptCount() >= kMaxSignOnAttempts)
                    NoticeBoxes().show(support::Notice::of(support::NoticeKind::MaximumAttempts));
            }
        }
        if (dialog_) {
            dialog_->Unload();
            releaseDialog();
        }
    });
    mLoginComplete = vbTrue;
    return {};
}

void SignOnFlow::ShowPasswordForm() {
    const Tracer trace("ShowPasswordForm");
    guarded("Login.ocx->ShowPasswordForm", [&] {
        trace.entry();
        SignOnDialog& form = dialog();
        // CreateEventA is only called on that platform; a result of 0 means no event, whatever the
        // reason.
        const std::int32_t event = mPlatformId == kNTPlatform ? platform::CreateEventA(kUnloadEventName) : 0;
        if (event == 0) {
            // Without an event (another family, or one that could not be made) the dialog runs modal.
            form.SetUnloadEvent(-1);
            form.ShowModal();
            return;
        }
        // A named event may already exist, so it is reset to keep an old signal from ending the
        // wait at once.
        platform::ResetEvent(event);
        form.SetUnloadEvent(event);
        form.ShowModeless();
        // A failed wait ends it like the signal would, so it can never spin without end.
        while (platform::WaitForSingleObject(event, 2) == platform::WAIT_TIMEOUT_)
            platform::DoEvents();
        // The dialog is told first: an unload must not signal a handle that is closed.
        form.SetUnloadEvent(-1);
        platform::CloseHandle(event);
        form.Unload();
    });
}

std::string SignOnFlow::ComputerName() {
    std::string name;
    guarded("Login.ocx->ComputerName", [&] {
        // The buffer holds 255 spaces; the name is cut at the first NUL, and without one find
        // gives npos and the whole buffer is kept.
        std::string buffer(255, ' ');
        std::uint32_t lastError = 0;
        if (!platform::GetComputerNameA(buffer, 255, lastError))
            throw platform::Error(static_cast<std::int32_t>(lastError),
                                  "A system call returned an error code of " + std::to_string(lastError));
        name = buffer.substr(0, buffer.find('\0'));
        Tracer("ComputerName")("ComputerName = " + name);
    });
    return name;
}

std::shared_ptr<outside::ISession>
SignOnFlow::newSession(std::shared_ptr<outside::ISessionManager>* mySessionmanager) {
    guarded("Login.ocx->Get newSession", [&] {
        Tracer("Get newSession").entry();
        // Only a non-null manager replaces the held one, and it is used from the next Show onward.
        // A session already made is returned without showing the dialog.
        if (mySessionmanager && *mySessionmanager)
            mobjSessionManager = *mySessionmanager;
        if (!mobjSession)
            Show();
    });
    return mobjSession;
}

} // namespace varnel
