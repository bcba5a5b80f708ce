#pragma once
// The login dialog object: its state, the property interface the control uses, and its handlers.
// The window itself (FrmPasswordWindow) exists only while the dialog is loaded.

#include "outside/Session.h"
#include "platform/VbTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

class FrmPasswordWindow;

class FrmPassword {
public:
    // The one dialog of this thread, created on first use.
    static FrmPassword& instance();
    static bool exists();
    // Releases the instance (unloading it first when loaded).
    static void release();

    FrmPassword();
    ~FrmPassword();
    FrmPassword(const FrmPassword&) = delete;
    FrmPassword& operator=(const FrmPassword&) = delete;

    // Set by the control; read when the dialog becomes active.
    std::string mUserName;
    std::string mPassword;
    std::string mLoginOption;

    // Property interface.
    void Component(std::shared_ptr<outside::ILoginRequest> newRequest);
    void DisableHybridSelect(platform::VBBool bVal) { m_bDisableHybridSel = bVal; }
    platform::VBBool UserCancelled() const { return mUserCancelled; }
    void setUserCancelled(platform::VBBool code) { mUserCancelled = code; }
    void SetUnloadEvent(std::int32_t hEvt) { m_lUnloadEvt = hEvt; }
    void SetChangeDatabase(platform::VBBool bVal) { m_bChangeDatabase = bVal; }

    // Loading and showing.
    void ShowModeless();
    void ShowModal();
    // Unload Me: the window goes (QueryUnload from code, then Form_Unload); the object stays.
    void Unload();
    bool isLoaded() const { return window_ != nullptr; }
    FrmPasswordWindow* window() const { return window_.get(); }

    // Handlers the window calls.
    void Form_Load();
    void Form_Activate();
    void BtnOK_Click();
    void BtnExit_Click();
    void Form_QueryUnload(std::int16_t& cancel, std::int16_t unloadMode);
    void Form_Unload(std::int16_t& cancel);

    // Unload modes of QueryUnload.
    static constexpr std::int16_t vbFormControlMenu = 0;
    static constexpr std::int16_t vbFormCode = 1;

    const std::shared_ptr<outside::ILoginRequest>& loginRequest() const { return mobjLoginRequest; }
    std::int32_t unloadEvent() const { return m_lUnloadEvt; }
    std::int16_t retryCount() const { return retrycount; }

private:
    void load();
    void endDialog();

    struct WindowDeleter {
        void operator()(FrmPasswordWindow* window) const;
    };

    std::shared_ptr<outside::ILoginRequest> mobjLoginRequest;
    platform::VBBool mUserCancelled = platform::vbFalse;
    std::int32_t m_lUnloadEvt = -1;
    platform::VBBool m_bDisableHybridSel = platform::vbFalse;
    platform::VBBool m_bChangeDatabase = platform::vbFalse;
    platform::VBBool mblnOKClick = platform::vbFalse;
    std::int16_t retrycount = 0;
    std::unique_ptr<FrmPasswordWindow, WindowDeleter> window_;
};

} // namespace varnel
