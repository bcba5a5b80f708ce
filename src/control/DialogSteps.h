#pragma once
// The sign-on flow's dialog actions, widget-free: the one connection module, the registry and INI
// objects, the login request of the showing, the operator's pick, the folder of database files and the
// count of empty passwords. Each action runs its steps in their order and answers the form with what to
// show; the procedures that were the form's data work keep their names and trace texts.

#include "connection/ConnectionModule.h"
#include "dialog/SignOnActions.h"
#include "outside/Utility.h"

#include <memory>
#include <optional>
#include <string>

namespace varnel::platform {
class OdbcConnection;
}

namespace varnel {

class DialogSteps final : public SignOnActions {
public:
    // Where steps start when they are driven on their own (tests, benchmarks): the connection module's
    // state, the registry and INI objects made without start-up, and what the list would have set.
    struct Scene {
        connection::ConnectionState connection;
        bool storesOpen = false;
        std::string m_strDatabaseFolder;
        std::string m_strChangeDBName;
        platform::VBBool m_bChangeConString = platform::vbFalse;
    };

    DialogSteps();
    explicit DialogSteps(Scene scene);

    // The login request of the current showing; the sign-on flow owns it.
    void Component(outside::ILoginRequest* request) { mobjLoginRequest = request; }

    // --- The actions ---------------------------------------------------------------------------------------
    std::string copyrightNotice(const std::string& defaultText) override;
    std::optional<StartUpFacts> startUp(const support::Tracer& trace) override;
    void connectAtStartUp(DialogView& view, bool changeDatabase, const support::Tracer& trace) override;
    bool activated(bool listEmpty) override;
    std::int16_t dataSourceKind() const override { return connection_.state().gODBC; }
    bool connectAndList(DialogView& view, std::int32_t& connectCode, bool newDatabase) override;
    void pickDatabase(const std::string& name) override;
    void setProvider(std::int16_t value, const support::Tracer& trace) override;
    void changeDataSource(DialogView& view, bool changeDatabase) override;
    OkOutcome ok(const OkEntry& entry, const support::Tracer& trace) override;
    std::int16_t retryCount() const override { return retrycount_; }
    void unloaded(bool okClicked, const support::Tracer& trace) override;

    // --- Steps of the actions, each also driven on its own by tests --------------------------------------
    // Makes the registry and INI objects the steps read and write; false when either cannot be made.
    bool openStores(const support::Tracer& trace);
    // The cache folder from the product INI, made when it is missing.
    void prepareCacheFolder(const support::Tracer& trace);
    // EnableHybrid: reads the data-source kind.
    void EnableHybrid();
    // Reads the stored Download connection string into the connection settings.
    void InitConnectionString() { connection_.InitConnectionString(); }
    // The connect; window: the form's, for the data-source prompt.
    connection::ConnectResult connect(platform::VBBool newDatabase, platform::WindowHandle window);
    // The data-source kind into download.ini.
    platform::VBBool SetODBC();
    // The dialog's own procedures on the settings.
    platform::Variant GetHybridOption();
    // A setting that cannot be written answers with its error.
    std::optional<support::Notice> UpdateRegistry(std::int16_t nHybridOption);
    platform::VBBool SetMDBPath(const std::string& path);

    // The checks of OK, in their order; each is one wait on the database. They ask about the picked
    // database as it is; nothing is written before all of them agreed.
    std::optional<support::NoticeKind> checkMsde();
    std::optional<support::NoticeKind> checkCompatibility(const support::Tracer& trace);
    // Whether the database holds an operator.
    bool checkOperators(const support::Tracer& trace);
    std::optional<support::NoticeKind> checkPrivilege();
    // --- What the steps leave behind ---------------------------------------------------------------------
    const connection::ConnectionModule& connection() const { return connection_; }
    const outside::ILoginRequest* loginRequest() const { return mobjLoginRequest; }
    const std::string& pickedDatabase() const { return m_strChangeDBName; }
    bool databasePicked() const { return m_bChangeConString != platform::vbFalse; }
    const std::string& databaseFolder() const { return m_strDatabaseFolder; }

private:
    outside::ILoginRequest& request() const;
    // The folder of the database files as the product INI names it, with its closing backslash.
    std::string databaseFileFolder();
    // The chosen SQL Server data source becomes the stored one (all six strings); returns its login.
    connection::odbcSettings storeChosenDataSource(const support::Tracer& trace);
    // A Download.mdb chosen at fileName: its folder becomes the product's (settings, request, stored
    // strings); returns the folder with its closing backslash, empty when fileName names none.
    std::string useDatabaseFile(const std::string& fileName);
    // Creates the data sources over the chosen folder's files; the one that could not be made, if any
    // (0 Download, 1 History, 2 M50007).
    std::optional<int> createDatabaseFileSources();

    // Every check agreed: the database shown is applied (the stored strings, the data source's database
    // and the cache, each written once), then the hybrid option, and the request's password and
    // application path.
    support::Notices accept(const std::string& password, const support::Tracer& trace);

    // A connection to the database given over the product's data source, as the stored login.
    std::unique_ptr<platform::OdbcConnection> connectTo(const std::string& database) const;
    // The query's one number, asked of the database given over the product's data source.
    std::int32_t countIn(const std::string& database, const std::string& query) const;
    // Whether the picked database is one of the product's: on PostgreSQL, owned by the role that owns
    // them (the SQL Server kind is not asked).
    bool isProductDatabase(const std::string& picked) const;

    connection::ConnectionModule connection_;
    outside::ILoginRequest* mobjLoginRequest = nullptr;
    std::shared_ptr<outside::IRegistry> m_objReg;
    std::shared_ptr<outside::IIniFile> m_objIni;
    std::string m_strDatabaseFolder;
    std::string m_strChangeDBName;
    platform::VBBool m_bChangeConString = platform::vbFalse;
    std::int16_t retrycount_ = 0;
};

} // namespace varnel
