#pragma once
// The login dialog object: its state, the property interface the sign-on flow uses, and its handlers.
// The window itself (FrmPasswordWindow) exists only while the dialog is loaded. It is a view: each
// handler gathers the operator's input, calls one of the sign-on flow's actions (SignOnActions), and shows
// what it answers; the flow's actions show and ask through it (DialogView).

#include "dialog/NoticeBoxes.h"
#include "dialog/SignOnActions.h"
#include "dialog/SignOnDialog.h"
#include "platform/vb/VbTypes.h"
#include "support/Trace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

class FrmPasswordWindow;

class FrmPassword final : public SignOnDialog, private DialogView {
public:
    // Where a dialog starts when procedures are driven on their own (tests, benchmarks): the window made
    // without start-up, and whether start-up is under way.
    struct Scene {
        bool loaded = false;
        platform::VBBool blnFormBeingLoaded = platform::vbFalse;
    };

    explicit FrmPassword(SignOnActions& flow);
    FrmPassword(SignOnActions& flow, Scene scene);
    ~FrmPassword() override;
    FrmPassword(const FrmPassword&) = delete;
    FrmPassword& operator=(const FrmPassword&) = delete;

    // Presets and property interface (what the sign-on flow uses).
    void put_UserName(const std::string& name) override { mUserName = name; }
    void put_Password(const std::string& password) override { mPassword = password; }
    void put_LoginOption(const std::string& option) override { mLoginOption = option; }
    void DisableHybridSelect(platform::VBBool bVal) override { m_bDisableHybridSel = bVal; }
    platform::VBBool UserCancelled() const override { return mUserCancelled; }
    void SetUnloadEvent(std::int32_t hEvt) override { m_lUnloadEvt = hEvt; }
    void SetChangeDatabase(platform::VBBool bVal) override { m_bChangeDatabase = bVal; }
    bool ContinueLogin() const override { return continueLogin_; }

    // Loading and showing.
    void ShowModeless() override;
    void ShowModal() override;
    // Unload Me: the window goes (QueryUnload from code, then Form_Unload); the object stays.
    void Unload() override;
    bool isLoaded() const { return window_ != nullptr; }
    FrmPasswordWindow* window() const { return window_.get(); }

    // Start-up (FrmPasswordStartUp.cpp).
    void Form_Load();
    void Form_Activate();
    void GetCopyRight();

    // Sign-on validation (FrmPasswordValidation.cpp).
    void BtnOK_Click();

    // Closing (FrmPasswordClose.cpp).
    void BtnExit_Click();
    void Form_QueryUnload(std::int16_t& cancel, std::int16_t unloadMode);
    void Form_Unload(std::int16_t& cancel);

    // Entry boxes and keys (FrmPasswordKeys.cpp); a key code set to 0 is discarded.
    void TxtUserName_GotFocus();
    void TxtUserName_KeyPress(std::int16_t& KeyAscii);
    void TxtUserPassword_GotFocus();
    void TxtUserPassword_KeyPress(std::int16_t& KeyAscii);
    void TxtUserPassword_LostFocus();
    // The key event of the F1 key trap control.
    void F1KeyTrap1_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);

    // The database list and the pick (FrmPasswordDatabaseList.cpp).
    platform::VBBool SetOdbcCon(std::int32_t& lConnectionStatus, platform::VBBool& bNewDatabase);
    void cmbDatabase_Click();
    void cmbDatabase_Change();
    void chkProvider_Click();

    // Changing the data source (FrmPasswordDataSource.cpp).
    void cmdDatabase_Click();

    // Unload modes of QueryUnload.
    static constexpr std::int16_t vbFormControlMenu = 0;
    static constexpr std::int16_t vbFormCode = 1;

    // What the handlers leave behind.
    std::int32_t unloadEvent() const { return m_lUnloadEvt; }
    std::int16_t retryCount() const { return flow_.retryCount(); }

private:
    void load();
    void makeWindow();
    // Ends the dialog after OK: signals the unload event when there is one, else unloads.
    void endDialog(const support::Tracer& trace);

    // What the flow's actions show and ask through the form.
    bool show(const support::Notice& notice) override;
    void waiting(bool on) override;
    void fillDatabases(const std::vector<std::string>& names) override;
    bool selectDatabase(int index) override;
    void showDatabaseList() override;
    void showDataSourceName(const std::string& name) override;
    void showDatabaseFile(const std::string& path) override;
    ChosenFile chooseDatabaseFile(const std::string& folder) override;
    void focusOperatorName() override;
    void unload() override { Unload(); }
    bool loaded() const override { return isLoaded(); }
    platform::WindowHandle promptParent() const override;
    void giveUp(bool endSignOn) override;

    struct WindowDeleter {
        void operator()(FrmPasswordWindow* window) const;
    };

    SignOnActions& flow_;
    NoticeBoxes boxes_;
    std::string mUserName;
    std::string mPassword;
    std::string mLoginOption;
    platform::VBBool mUserCancelled = platform::vbFalse;
    bool continueLogin_ = true;
    std::int32_t m_lUnloadEvt = -1;
    platform::VBBool m_bDisableHybridSel = platform::vbFalse;
    platform::VBBool m_bChangeDatabase = platform::vbFalse;
    platform::VBBool mblnOKClick = platform::vbFalse;
    platform::VBBool blnFormBeingLoaded = platform::vbFalse;
    std::unique_ptr<FrmPasswordWindow, WindowDeleter> window_;
};

} // namespace varnel
