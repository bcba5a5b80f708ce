#pragma once
// The steps the login form asks of the sign-on flow, widget-free: the one connection module, the
// registry and INI objects, the login request of the showing, the operator's pick and the folder of
// database files. The procedures that are the form's data work keep their names and trace texts.

#include "connection/ConnectionModule.h"
#include "dialog/FormSteps.h"
#include "outside/Utility.h"

#include <memory>
#include <optional>
#include <string>

namespace varnel::platform {
class OdbcConnection;
}

namespace varnel {

class DialogSteps final : public FormSteps {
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

    void Component(std::shared_ptr<outside::ILoginRequest> request) override;
    RequestFacts requestFacts() override;
    std::string downloadDatabasePath() override;
    void setProvider(std::int16_t value) override;

    bool openStores(const support::Tracer& trace) override;
    void prepareCacheFolder(const support::Tracer& trace) override;
    void EnableHybrid() override;
    std::int16_t dataSourceKind() const override { return connection_.state().gODBC; }
    platform::VBBool SetODBC() override;
    std::string databaseFileFolder() override;
    void InitConnectionString() override { connection_.InitConnectionString(); }
    bool connectFailed() const override { return connection_.state().published.gODBC_ConnectFailed != 0; }
    std::optional<std::string> msdeServerAtStartUp() override;

    std::int32_t connect(platform::VBBool newDatabase, platform::WindowHandle window) override;
    bool listDatabases(DatabaseChoices& choices) override;
    void disconnect() override { connection_.odbc_disconnect(); }
    std::string connectedDatabase() const override { return connection_.state().published.gODBC_Database; }
    std::string connectedDataSource() const override { return connection_.state().published.gDSN; }

    void pickDatabase(const std::string& name) override;
    void nameConnectedDatabase() override {
        m_strChangeDBName = connection_.state().published.gODBC_Database;
    }
    void clearPick() override { m_bChangeConString = platform::vbFalse; }
    const std::string& pickedDatabase() const override { return m_strChangeDBName; }
    bool databasePicked() const override { return m_bChangeConString != platform::vbFalse; }

    void choosingDataSource(bool choosing) override;
    SourceLogin storeChosenDataSource(const support::Tracer& trace) override;
    const std::string& databaseFolder() const override { return m_strDatabaseFolder; }
    std::string useDatabaseFile(const std::string& fileName) override;
    std::optional<int> createDatabaseFileSources() override;
    bool isMsdeServer(SourceLogin login) override;

    std::string checkedServer() const override { return connection_.state().formed.g_ODBCServer; }
    OkCheck checkMsde() override;
    OkCheck checkCompatibility(const support::Tracer& trace) override;
    OkCheck checkOperators(const support::Tracer& trace) override;
    OkCheck checkPrivilege() override;
    void takeOperatorName(const std::string& name, const support::Tracer& trace) override;
    void accept(const std::string& password, const support::Tracer& trace) override;

    void releaseDatabaseProcess(const support::Tracer& trace) override;
    void unloaded() override;

    // The dialog's own procedures on the settings.
    platform::Variant GetHybridOption();
    void UpdateRegistry(std::int16_t nHybridOption);
    platform::VBBool SetMDBPath(const std::string& path);

    // What the steps leave behind.
    const connection::ConnectionModule& connection() const { return connection_; }
    const std::shared_ptr<outside::ILoginRequest>& loginRequest() const { return mobjLoginRequest; }

private:
    // A connection to the database given over the product's data source, as the stored login.
    std::unique_ptr<platform::OdbcConnection> connectTo(const std::string& database) const;
    // The query's one number, asked of the database given over the product's data source.
    std::int32_t countIn(const std::string& database, const std::string& query) const;
    // Whether the picked database is one of the product's: on PostgreSQL, owned by the role that owns
    // them (the SQL Server kind is not asked).
    bool isProductDatabase(const std::string& picked) const;

    connection::ConnectionModule connection_;
    std::shared_ptr<outside::ILoginRequest> mobjLoginRequest;
    std::shared_ptr<outside::IRegistry> m_objReg;
    std::shared_ptr<outside::IIniFile> m_objIni;
    std::string m_strDatabaseFolder;
    std::string m_strChangeDBName;
    platform::VBBool m_bChangeConString = platform::vbFalse;
};

} // namespace varnel
