/*
 * Builds the environment for data-source tests: the constructor installs prompt and file-dialog
 * doubles, resets the connection module, sets a cache path and message title, and loads a password
 * form's window with registry and ini objects. Helpers write SQLite and PostgreSQL entries into
 * the sandbox's ODBC files and read back ini, registry and message-box results. The destructor
 * disconnects and undoes the set-up in reverse.
 */
#include "DataSourceFixture.h"

#include "global/ConnectionState.h"
#include "global/Globals.h"
#include "global/OdbcConnect.h"
#include "outside/Utility.h"
#include "platform/Paths.h"
#include "platform/ProfileStrings.h"
#include "platform/Recordset.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>

namespace varnel::test {

namespace fs = std::filesystem;

std::optional<PostgresServer> PostgresServer::fromEnvironment() {
    const auto get = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An unset or empty variable both count as missing.
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto host = get("VARNEL_TEST_PG_HOST");
    const auto port = get("VARNEL_TEST_PG_PORT");
    const auto user = get("VARNEL_TEST_PG_USER");
    const auto password = get("VARNEL_TEST_PG_PASSWORD");
    // All four variables are needed; one missing gives no server, so callers can skip.
    if (!host || !port || !user || !password)
        return std::nullopt;
    return PostgresServer{*host, *port, *user, *password};
}

DataSourceTest::DataSourceTest() {
    platform::setDataSourcePrompt(prompt);
    platform::setFileDialogService(files);
    global::resetConnectionModule();
    global::gCachePath = "c:\\varnel\\cache";
    global::gMessageTitle = global::kDefaultMessageTitle;
    dialog = std::make_unique<FrmPassword>();
    dialog->m_objReg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
    dialog->m_objIni = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    // Only the window is loaded, leaving each connection step for the test to call.
    dialog->loadWindowOnly();
}

DataSourceTest::~DataSourceTest() {
    // Disconnects before resetting the module so the open connection is closed while its state
    // still exists.
    global::odbc_disconnect();
    global::resetConnectionModule();
    dialog.reset();
    // Releasing the form queues deferred deletes; flushing them removes its widgets before the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::setRecordsetFactory(nullptr);
    platform::setDataSourcePrompt(nullptr);
    platform::setFileDialogService(nullptr);
}

fs::path DataSourceTest::addSqliteDataSource(const std::string& name) {
    const fs::path file = sandbox.dir() / "drive_c" / "data" / (name + ".db");
    fs::create_directories(file.parent_path());
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set(name, "Driver", "SQLite3");
    sources.set(name, "Database", file.string());
    sources.save();
    return file;
}

void DataSourceTest::addPostgresDataSource(const PostgresServer& server, const std::string& name,
                                           const std::string& database) {
    platform::IniDocument drivers(sandbox.dir() / "odbc" / "odbcinst.ini");
    // The driver section is written first so the PostgreSQL name used by the data source resolves
    // to the driver library.
    drivers.set("PostgreSQL", "Driver", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
    drivers.save();
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set(name, "Driver", "PostgreSQL");
    sources.set(name, "Servername", server.host);
    // Servername and Server both get the host, so either key finds it.
    sources.set(name, "Server", server.host);
    sources.set(name, "Port", server.port);
    sources.set(name, "Database", database);
    sources.save();
}

std::optional<std::string> DataSourceTest::odbcIniValue(const std::string& section, const std::string& key,
                                                        bool system) const {
    // The system file is odbc.ini under odbc; otherwise the user's .odbc.ini under home.
    const fs::path file = system ? sandbox.dir() / "odbc" / "odbc.ini" : sandbox.dir() / "home" / ".odbc.ini";
    return platform::IniDocument(file).get(section, key);
}

std::string DataSourceTest::registryValue(const std::string& key, const std::string& value) const {
    // A missing key or value reads as an empty string.
    return platform::IniDocument(sandbox.dir() / "registry.ini").get(key, value).value_or("");
}

fs::path DataSourceTest::cacheFile() const {
    // Sits under drive_c/varnel/cache, matching the cache path set in the constructor.
    return sandbox.dir() / "drive_c" / "varnel" / "cache" / "odbc.con";
}

std::vector<std::string> DataSourceTest::boxTexts() {
    // Texts come in the order the boxes were shown.
    std::vector<std::string> texts;
    for (const auto& box : sandbox.messageBoxes().shown())
        texts.push_back(box.text);
    return texts;
}

} // namespace varnel::test
