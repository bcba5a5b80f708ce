#pragma once
// The login dialog object: its state, the property interface the control uses, and its handlers.
// The window itself (FrmPasswordWindow) exists only while the dialog is loaded.

#include "datasource/OdbcSettings.h"
#include "outside/MessageText.h"
#include "outside/Session.h"
#include "outside/Utility.h"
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
    // Creates the window without Form_Load, so that one procedure can be driven on its own (tests,
    // benchmarks); does nothing when the window exists.
    void loadWindowOnly();
    FrmPasswordWindow* window() const { return window_.get(); }

    // Start-up and sign-on validation (FrmPassword.cpp).
    void Form_Load();
    void Form_Activate();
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

    // Dialog settings (FrmPasswordSettings.cpp).
    void EnableHybrid();
    platform::Variant GetHybridOption();
    void UpdateRegistry(std::int16_t nHybridOption);
    platform::VBBool SetODBC();
    platform::VBBool SetMDBPath(const std::string& path);

    // Connection settings (datasource/ConnectionSettings.cpp).
    platform::VBBool InitConnectionString();
    platform::Variant ParseConnectionString(std::string strConnectOut, odbcSettings& settings);
    std::string FormConnectionString(odbcSettings& settings);
    platform::VBBool SetConnectionString(const std::string& strCn);

    // Database list and selection (datasource/DatabaseList.cpp).
    platform::VBBool SetOdbcCon(std::int32_t& lConnectionStatus, platform::VBBool& bNewDatabase);
    void ChangeDBName(std::string StrDB);
    void cmbDatabase_Click();
    void cmbDatabase_Change();
    void chkProvider_Click();

    // Changing the data source (datasource/DataSourceChange.cpp).
    void cmdDatabase_Click();

    // Creating ODBC data sources (datasource/DataSourceCreation.cpp).
    platform::VBBool CreateDSN(const std::string& strDriver, const std::string& strAttributes);
    platform::VBBool CreateAccessDSN(const std::string& name, const std::string& file, const std::string& user,
                                     const std::string& password);
    platform::Variant CreateSQLServerDSN(const std::string& name, const std::string& server,
                                         const std::string& database);

    // Unload modes of QueryUnload.
    static constexpr std::int16_t vbFormControlMenu = 0;
    static constexpr std::int16_t vbFormCode = 1;

    const std::shared_ptr<outside::ILoginRequest>& loginRequest() const { return mobjLoginRequest; }
    std::int32_t unloadEvent() const { return m_lUnloadEvt; }
    std::int16_t retryCount() const { return retrycount; }

    // Members the dialog's procedures share; public so that the procedures' tests can set the scene.
    std::int16_t gODBC = 0; // 1: SQL Server data source, 0: database files
    std::shared_ptr<outside::IRegistry> m_objReg;
    std::shared_ptr<outside::IIniFile> m_objIni;
    std::string m_strDatabaseFolder;
    std::string m_strChangeDBName;
    platform::VBBool m_bChangeConString = platform::vbFalse;
    std::string m_strSQLConnectionString;
    platform::VBBool blnFormBeingLoaded = platform::vbFalse;

private:
    void load();
    void endDialog();
    // The message-text object, created on first use and kept.
    outside::IMessageText& messageText();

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
    std::shared_ptr<outside::IMessageText> m_objMessageText;
    std::unique_ptr<FrmPasswordWindow, WindowDeleter> window_;
};

} // namespace varnel
