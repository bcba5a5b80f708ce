#include "control/ctlLogin.h"

#include "dialog/FrmPassword.h"
#include "global/Globals.h"
#include "platform/ComponentRegistry.h"
#include "platform/MessageBox.h"
#include "platform/NamedEvent.h"
#include "platform/System.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::guarded;
using support::Tracer;

namespace {
constexpr const char* kUnloadEventName = "ShellLoginDismiss";
constexpr std::int32_t kNTPlatform = 2;
constexpr int kMaxAttempts = 3;
} // namespace

ctlLogin::ctlLogin() {
    // UserControl_Initialize
    Tracer("UserControl_Initialize").entry();
    mPlatformId = getVersion();
    Tracer("UserControl_Initialize ").exit();
}

ctlLogin::~ctlLogin() { Tracer("UserControl_Terminate").entry(); }

std::int16_t ctlLogin::get_OperatorCancelled() const { return mOperatorCancelled; }

std::int16_t ctlLogin::get_LoginComplete() const {
    Tracer("Get LoginComplete").entry();
    return mLoginComplete;
}

std::int32_t ctlLogin::getVersion() {
    std::int32_t platformId = 0;
    guarded("Login.ocx->getVersion", [&] {
        Tracer("getVersion").entry();
        platformId = platform::GetVersionExA_PlatformId();
    });
    return platformId;
}

platform::Variant ctlLogin::Show() {
    const Tracer trace("Function Show");
    guarded("Login.ocx->Function Show", [&] {
        trace.entry();
        global::gContinueLogin = vbTrue;
        mLoginComplete = vbFalse;

        trace("b4 Call InitLanguageStrings");
        global::InitLanguageStrings();

        if (!mobjSessionManager) {
            trace("b4 Set msstest = New Corvath.Connector");
            msstest = platform::newObject<outside::IConnector>(outside::CLSID_Connector);
            trace("b4 Set mobjSessionManager = msstest.SessionManager");
            mobjSessionManager = msstest->get_SessionManager();
        }
        trace("b4 Set mobjLoginRequest = mobjSessionManager.LoginRequest");
        mobjLoginRequest = mobjSessionManager->get_LoginRequest();
        mobjLoginRequest->put_CommandLine(mCommandLine);

        if (mNoLoginScreen) {
            mobjLoginRequest->put_OperatorName(mCmdUserName);
            mobjLoginRequest->put_Password(mCmdPassword);
            mobjLoginRequest->put_ApplicationPath(platform::componentFolder());
            mobjSession = mobjSessionManager->LOGIN(mobjLoginRequest);
            return;
        }

        int attempts = 0;
        while (global::gContinueLogin && attempts < kMaxAttempts) {
            auto& dialog = FrmPassword::instance();
            dialog.SetChangeDatabase(mChangeDatabase);
            dialog.DisableHybridSelect(mDisableSelectHybrid);
            dialog.Component(mobjLoginRequest);
            mOperatorCancelled = dialog.UserCancelled();

            if (attempts > 0 && mOperatorCancelled) {
                global::gContinueLogin = vbFalse;
                return;
            }
            if (global::gDoNotShowUI)
                return;

            trace("b4 calling Call ShowPasswordForm");
            ShowPasswordForm();
            mOperatorCancelled = dialog.UserCancelled();
            trace("mOperatorCancelled = " + std::to_string(mOperatorCancelled));
            if (mOperatorCancelled) {
                global::gContinueLogin = vbFalse;
                return;
            }

            trace("be Set mobjSession = mobjSessionManager.LOGIN(mobjLoginRequest)");
            mobjSession = mobjSessionManager->LOGIN(mobjLoginRequest);
            attempts = mobjLoginRequest->get_AttemptCount();

            if (mobjSession) {
                global::gContinueLogin = vbFalse;
                const std::string computerName = ComputerName();
                const auto context = mobjSession->get_SessionContext();
                context->RecordSignOn(1, context->get_ContextId(), mobjSession->get_SessionTime(), computerName);
            } else {
                global::gContinueLogin = vbTrue;
                if (mobjLoginRequest->get_AttemptCount() > 2)
                    global::ShowMaximumAttemptsMessage();
            }
        }
        FrmPassword::release();
    });
    mLoginComplete = vbTrue;
    return {};
}

void ctlLogin::ShowPasswordForm() {
    const Tracer trace("ShowPasswordForm");
    guarded("Login.ocx->ShowPasswordForm", [&] {
        trace.entry();
        auto& dialog = FrmPassword::instance();
        const std::int32_t event = mPlatformId == kNTPlatform ? platform::CreateEventA(kUnloadEventName) : 0;
        if (event == 0) {
            // Without an event (another family, or one that could not be made) the dialog runs modal.
            dialog.SetUnloadEvent(-1);
            dialog.ShowModal();
            return;
        }
        platform::ResetEvent(event);
        dialog.SetUnloadEvent(event);
        dialog.ShowModeless();
        // A failed wait ends it like the signal would, so it can never spin without end.
        while (platform::WaitForSingleObject(event, 2) == platform::WAIT_TIMEOUT_)
            platform::DoEvents();
        platform::CloseHandle(event);
        dialog.Unload();
    });
}

std::string ctlLogin::ComputerName() {
    std::string name;
    guarded("Login.ocx->ComputerName", [&] {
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
ctlLogin::get_newSession(std::shared_ptr<outside::ISessionManager>* mySessionmanager) {
    guarded("Login.ocx->Get newSession", [&] {
        Tracer("Get newSession").entry();
        if (mySessionmanager && *mySessionmanager)
            mobjSessionManager = *mySessionmanager;
        if (!mobjSession)
            Show();
    });
    return mobjSession;
}

void ctlLogin::put_SetUserName(const platform::Variant& vNewValue) {
    FrmPassword::instance().mUserName = platform::variantToString(vNewValue);
}

void ctlLogin::put_SetPassword(const platform::Variant& vNewValue) {
    FrmPassword::instance().mPassword = platform::variantToString(vNewValue);
}

void ctlLogin::put_SetLogOutOPtion(const platform::Variant& vNewValue) {
    FrmPassword::instance().mLoginOption = platform::variantToString(vNewValue);
}

} // namespace varnel
