#pragma once
// What the login form asks of the sign-on flow: every step that reads or writes the product's settings,
// its data sources or its database, with the outcome the form shows. The form owns no connection and
// runs no check; it turns these outcomes into captions, boxes and focus and hands the operator's input
// on. A step that belongs to one of the form's procedures writes its trace lines under the source the
// form hands in; a step that is a procedure of its own traces under its own name.

#include "outside/Session.h"
#include "platform/interaction/WindowHandle.h"
#include "platform/vb/VbTypes.h"
#include "support/Trace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The server's databases as the list shows them.
struct DatabaseChoices {
    // The list query ran: the list is to be refilled, also when reading its rows failed.
    bool opened = false;
    std::vector<std::string> names;
    // The entry to select (the connected database's, or the first); -1 none.
    int sel = 0;
};

// What the login request already knows when the form loads.
struct RequestFacts {
    std::int16_t attemptCount = 0;
    std::int32_t provider = 0;
    std::string operatorName;
};

// The server and login of a data source the operator chose: what the MSDE question is asked with.
struct SourceLogin {
    std::string server;
    std::string user;
    std::string password;
    std::string trustedConnection;
};

// What one check of OK answers: the sign-on goes on, or why it does not.
enum class OkCheck {
    Passed,
    // The data source is on an MSDE server.
    MsdeServer,
    // The server cannot be reached, or it refused the login.
    ServerUnreachable,
    // The database is no product database of a version this release takes.
    NotAProductDatabase,
    // The picked database's name cannot be kept in the stored connection strings.
    UnusableDatabaseName,
    // The picked database belongs to another role than the product's databases.
    ForeignDatabase,
    // Any other answer of the compatibility library.
    CannotConnect,
    // The product database holds no operator.
    NoOperators,
    // The SQL user may not sign operators on.
    NotPrivileged,
};

class FormSteps {
public:
    virtual ~FormSteps() = default;

    // --- The login request of the current showing ------------------------------------------------------
    virtual void Component(std::shared_ptr<outside::ILoginRequest> request) = 0;
    virtual RequestFacts requestFacts() = 0;
    // The database the request's stored connection names (only traced).
    virtual std::string downloadDatabasePath() = 0;
    // The provider box's value becomes the request's.
    virtual void setProvider(std::int16_t value) = 0;

    // --- Start-up ----------------------------------------------------------------------------------------
    // Makes the registry and INI objects the steps read and write; false when either cannot be made.
    virtual bool openStores(const support::Tracer& trace) = 0;
    // The cache folder from the product INI, made when it is missing.
    virtual void prepareCacheFolder(const support::Tracer& trace) = 0;
    // EnableHybrid: reads the data-source kind.
    virtual void EnableHybrid() = 0;
    // 1 a SQL Server data source, 0 database files.
    virtual std::int16_t dataSourceKind() const = 0;
    // The data-source kind into download.ini.
    virtual platform::VBBool SetODBC() = 0;
    // The folder of the database files as the product INI names it, with its closing backslash.
    virtual std::string databaseFileFolder() = 0;
    // Reads the stored Download connection string into the connection settings.
    virtual void InitConnectionString() = 0;
    // Whether the last connect failed.
    virtual bool connectFailed() const = 0;
    // After the start-up connect: the connection settings formed from it, and the name of its server
    // when that is an MSDE server.
    virtual std::optional<std::string> msdeServerAtStartUp() = 0;

    // --- The connect and the database list ---------------------------------------------------------------
    // The connect's ODBC code (0 or 1 connected); window: the form's, for the data-source prompt.
    virtual std::int32_t connect(platform::VBBool newDatabase, platform::WindowHandle window) = 0;
    // Runs the list query; false when no recordset can be made. An error while reading comes out with
    // the names read so far in choices.
    virtual bool listDatabases(DatabaseChoices& choices) = 0;
    virtual void disconnect() = 0;
    // The database and the data source the last connect published.
    virtual std::string connectedDatabase() const = 0;
    virtual std::string connectedDataSource() const = 0;

    // --- The operator's pick -----------------------------------------------------------------------------
    // A database picked in the list, applied on OK.
    virtual void pickDatabase(const std::string& name) = 0;
    // The name of the database shown becomes the connected one's.
    virtual void nameConnectedDatabase() = 0;
    // What is shown is no pick to apply.
    virtual void clearPick() = 0;
    virtual const std::string& pickedDatabase() const = 0;
    virtual bool databasePicked() const = 0;

    // --- Changing the data source ------------------------------------------------------------------------
    // The operator is choosing a data source through the change-data-source button.
    virtual void choosingDataSource(bool choosing) = 0;
    // The chosen SQL Server data source becomes the stored one (all six strings); returns its login.
    virtual SourceLogin storeChosenDataSource(const support::Tracer& trace) = 0;
    // The folder of database files chosen last (the file dialog starts there).
    virtual const std::string& databaseFolder() const = 0;
    // A Download.mdb chosen at fileName: its folder becomes the product's (settings, request, stored
    // strings); returns the folder with its closing backslash, empty when fileName names none.
    virtual std::string useDatabaseFile(const std::string& fileName) = 0;
    // Creates the data sources over the chosen folder's files; the one that could not be made, if any
    // (0 Download, 1 History, 2 M50007).
    virtual std::optional<int> createDatabaseFileSources() = 0;
    // Whether the server of a chosen data source is an MSDE server.
    virtual bool isMsdeServer(SourceLogin login) = 0;

    // --- OK ----------------------------------------------------------------------------------------------
    // The checks ask about the picked database as it is; nothing is written before all of them agreed.
    // The server of the connection the checks ask about.
    virtual std::string checkedServer() const = 0;
    // The checks, in their order; each is one wait on the database.
    virtual OkCheck checkMsde() = 0;
    virtual OkCheck checkCompatibility(const support::Tracer& trace) = 0;
    virtual OkCheck checkOperators(const support::Tracer& trace) = 0;
    virtual OkCheck checkPrivilege() = 0;
    // The operator's name goes into the request (before the password is looked at).
    virtual void takeOperatorName(const std::string& name, const support::Tracer& trace) = 0;
    // Every check agreed: the database shown is applied (the stored strings, the data source's database
    // and the cache, each written once), then the hybrid option, and the request's password and
    // application path.
    virtual void accept(const std::string& password, const support::Tracer& trace) = 0;

    // --- Closing -----------------------------------------------------------------------------------------
    // An unload that was not a successful OK: the database-holding process ends when the product INI
    // says so.
    virtual void releaseDatabaseProcess(const support::Tracer& trace) = 0;
    // The form unloads: the request and the registry object go.
    virtual void unloaded() = 0;
};

} // namespace varnel
