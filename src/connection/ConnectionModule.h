#pragma once
// The connection module: the one ODBC connection to the product database, the connection settings read
// from the registry, the server's database list, the change and creation of data sources, and the
// connection cache file. One object owns what these procedures share; they keep the names and trace
// texts they had as procedures of the login form and of the Global module, and take and return values.

#include "connection/ConnectionCache.h"
#include "connection/OdbcSettings.h"
#include "outside/Utility.h"
#include "platform/interaction/WindowHandle.h"
#include "platform/vb/VbTypes.h"
#include "support/Notice.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {
class OdbcConnection;
}

namespace varnel::connection {

// The stored Download connection string and what InitConnectionString took from it.
struct StoredConnection {
    std::string g_regDownloadCnStr;
    std::string g_regUserId;
    std::string g_regPassword;
    std::string g_Trusted_Conn;
    std::string g_regDataBase;
    std::string g_regServer;
};

// The connection string formed last (FormConnectionString) and the login it names.
struct FormedConnection {
    std::string g_ODBCServer;
    std::string g_ODBCUserId;
    std::string g_ODBCPassword;
    std::string g_ODBCTrustedConn;
    // Its SQL Server form, the database still open as "'Initial Catalog'" until ChangeDBName puts one in.
    std::string m_strSQLConnectionString;
};

// What the last connect published. connect_out holds a password: never trace it unredacted. Before a
// connect it may already hold the string rebuilt from the registry settings.
struct PublishedConnection {
    std::string connect_out;
    std::string gConnect_out;
    std::string gDSN;
    std::string gODBC_Database;
    // A connect got SQL_ERROR; cleared again by a connect that succeeds.
    platform::VBBool gODBC_ConnectFailed = platform::vbFalse;
};

// Where the connection cache file lives (stored forms).
struct CacheLocation {
    std::string gCachePath;       // the folder, set at dialog start-up
    std::string g_strConFilename; // the file, set by a connect
};

// What the procedures share between calls. Strings start empty and flags false; a test sets its scene
// by constructing the module with a state of its own.
struct ConnectionState {
    // The data-source kind: 1 SQL Server, 0 local database files ("DBProvider", read at dialog start-up).
    std::int16_t gODBC = 0;
    // The operator is choosing a data source through the change-data-source button.
    platform::VBBool bln_mChangeDataSourceButtonClicked = platform::vbFalse;
    StoredConnection stored;
    FormedConnection formed;
    PublishedConnection published;
    CacheLocation cache;
};

// The server's databases as the list query gives them.
struct DatabaseListing {
    // The query ran: the list is to be refilled, also when reading its rows fails.
    bool opened = false;
    // In the server's order; Null and empty names are left out.
    std::vector<std::string> names;
    // The entry to select: the connected database's, or 0 (the first) when it is not listed; -1 only when
    // the connected database's name came back before any entry.
    int sel = 0;
};

// What a connect answers: the ODBC code (0 or 1 connected, -1 error, 100 the operator cancelled the
// data-source prompt) and what went wrong, for the dialog to show in this order.
struct ConnectResult {
    std::int16_t code = 0;
    support::Notices notices;
    bool connected() const { return code == 0 || code == 1; }
};

class ConnectionModule {
public:
    explicit ConnectionModule(ConnectionState scene = {});
    ~ConnectionModule();
    ConnectionModule(const ConnectionModule&) = delete;
    ConnectionModule& operator=(const ConnectionModule&) = delete;

    const ConnectionState& state() const { return state_; }

    // The registry and INI objects the procedures read and write: the login form's own, made at its
    // start-up (null while it is not loaded).
    void useObjects(std::shared_ptr<outside::IRegistry> registry, std::shared_ptr<outside::IIniFile> ini);

    // What the login form decides for the module.
    void put_gODBC(std::int16_t kind) { state_.gODBC = kind; }
    void put_gCachePath(std::string folder) { state_.cache.gCachePath = std::move(folder); }
    void put_bln_mChangeDataSourceButtonClicked(platform::VBBool clicked) {
        state_.bln_mChangeDataSourceButtonClicked = clicked;
    }
    // The data source the last connect published: connect_out ended and parsed into settings, and the
    // product's connection string formed from them (nullopt when it cannot be formed).
    std::optional<std::string> formPublishedConnection(odbcSettings& settings);

    // --- Connection settings ----------------------------------------------------------------------------
    // Reads the stored Download connection string into the g_reg* settings.
    platform::VBBool InitConnectionString();
    // Fills settings from a driver manager's connection string (exact-case keywords).
    platform::Variant ParseConnectionString(std::string strConnectOut, odbcSettings& settings);
    // The product's connection string from the template of the data-source kind; nullopt when it cannot
    // be formed.
    std::optional<std::string> FormConnectionString(odbcSettings& settings);
    // Stores strCn (or the fixed strings of the local databases) in the main and the backup key.
    platform::VBBool SetConnectionString(const std::string& strCn);

    // --- The connect ------------------------------------------------------------------------------------
    // Connects and publishes the connection state. loginForm is the login dialog's window: the
    // data-source prompt, shown when there is no connection string to use, is modal to it; without a
    // window there is no prompt. A failed call holds nothing open.
    ConnectResult odbc_Connect(const platform::VBBool& bNewDatabase,
                               platform::WindowHandle loginForm = nullptr);
    // Closes the connection; a second call does nothing.
    void odbc_disconnect();
    bool connected() const;
    bool holdsHandles() const { return odbc_ != nullptr; }

    // --- Database list and selection --------------------------------------------------------------------
    // Runs the list query over connect_out and reads the names, the first step of filling the list. False
    // when no recordset can be made. An error while reading comes out with the names read so far in
    // listing; the recordset is closed in every case.
    bool listDatabases(DatabaseListing& listing);
    // Applies a database picked in the list: the stored connection strings, the data source's default
    // database and the cache file.
    // A cache file that cannot be written answers with its error.
    [[nodiscard]] support::Notices ChangeDBName(std::string StrDB);

    // The registry through the module's one object, each read and write naming its key: no procedure
    // depends on a key another left current.
    std::string registryValue(const std::string& key, const std::string& name) const;
    void setRegistryValue(const std::string& key, const std::string& name, const std::string& value);

    // On a PostgreSQL server, the role whose databases are the product's (the product INI's "Owner"); empty
    // when none is named, and then the owner of the database connected to is.
    std::string productDatabaseOwner() const;

    // --- Data-source creation ---------------------------------------------------------------------------
    platform::VBBool CreateDSN(const std::string& strDriver, const std::string& strAttributes);
    platform::VBBool CreateAccessDSN(const std::string& name, const std::string& file,
                                     const std::string& user, const std::string& password);
    platform::Variant CreateSQLServerDSN(const std::string& name, const std::string& server,
                                         const std::string& database);

private:
    outside::IRegistry& registry() const;
    outside::IIniFile& ini() const;
    std::string productConnectionString(const std::string* database) const;
    // connect_out with ";" appended, so that its last pair ends like the others before it is parsed.
    void endConnectOutWithSemicolon() { state_.published.connect_out += ";"; }
    std::string dataSourceValue(const std::string& dataSource, const std::string& name) const;
    // A connection string asks for less encryption than the data source it names.
    bool weakensItsDataSource(const std::string& connectionString) const;
    // The connection string the list query runs over.
    std::string listConnectionString();
    // The connection is open to a PostgreSQL server.
    bool onPostgres() const;
    ConnectionState state_;
    std::unique_ptr<platform::OdbcConnection> odbc_;
    std::shared_ptr<outside::IRegistry> m_objReg;
    std::shared_ptr<outside::IIniFile> m_objIni;
    CacheFilePath cacheFile_;
};

} // namespace varnel::connection
