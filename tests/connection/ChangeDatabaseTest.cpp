// Applying a database picked in the list: the stored connection strings, the data source's default
// database and the cache file.

#include "dialog/NoticeBoxes.h"
#include "fixtures/OdbcSandbox.h"

#include "connection/ConnectionCache.h"
#include "fixtures/RecordingLogger.h"
#include "support/ModuleData.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using connection::ConnectionState;

// Registry key holding the stored connection strings under the value names DOWNLOADOS and
// HISTORYOS.
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";

class ChangeDatabase : public DataSourceTest {
protected:
    ChangeDatabase() {
        // The logger is installed so a refused ChangeDBName can be checked by the source of its
        // last log line.
        RecordingLogger::install();
        support::resetModuleData();
        addSqliteDataSource();
    }
    // What the connect and FormConnectionString leave: the database still open in the product's string,
    // and its server named like the database.
    static ConnectionState connected() {
        // The formed string's Data Source equals the database name "Download", and its Initial
        // Catalog holds the literal text 'Initial Catalog'. A change must therefore replace only
        // the catalog's value, not every "Download".
        ConnectionState scene = startedScene();
        scene.gODBC = 1;
        scene.published.gDSN = "SqlVarnel";
        scene.published.gODBC_Database = "Download";
        scene.published.connect_out = "DSN=SqlVarnel;DATABASE=Download;UID=sa;PWD=pw;";
        scene.cache.g_strConFilename = "c:\\varnel\\cache\\odbc.con";
        scene.stored.g_regDataBase = "Download";
        scene.formed.m_strSQLConnectionString =
            "Provider=SQLOLEDB;Data Source=Download;Initial Catalog='Initial "
            "Catalog';User ID=sa;Password=pw;";
        return scene;
    }
    // The Database setting of SqlVarnel in odbc.ini, or "" when it has none.
    std::string odbcDatabase() { return odbcIniValue("SqlVarnel", "Database").value_or(""); }
    const ConnectionState& st() const { return module->state(); }

    // Built from connected(); a test may replace it with a module for another scene.
    std::unique_ptr<connection::ConnectionModule> module = connectionModule(connected());
};

TEST_F(ChangeDatabase, ReplacesOnlyTheInitialCatalogAndRewritesDataSourceAndCache) {
    // ChangeDBName returns its notices, and NoticeBoxes shows them; no test here expects a box.
    NoticeBoxes().show(module->ChangeDBName("Dl2"));
    const std::string expected =
        "Provider=SQLOLEDB;Data Source=Download;Initial Catalog=Dl2;User ID=sa;Password=pw;";
    EXPECT_EQ(st().formed.m_strSQLConnectionString, expected);
    EXPECT_EQ(st().stored.g_regDataBase, "Dl2");
    // Both DOWNLOADOS and HISTORYOS get the same rewritten string.
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), expected);
    EXPECT_EQ(registryValue(kConnectionKey, "HISTORYOS"), expected);
    EXPECT_EQ(odbcDatabase(), "Dl2");
    // The cache is written from connect_out with its DATABASE replaced, while connect_out itself
    // stays as it was.
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              "DSN=SqlVarnel;DATABASE=Dl2;UID=sa;PWD=pw;");
    EXPECT_EQ(st().published.connect_out, "DSN=SqlVarnel;DATABASE=Download;UID=sa;PWD=pw;")
        << "connect_out itself stays";

    // The next pick replaces the previous name, and only in the Initial Catalog.
    NoticeBoxes().show(module->ChangeDBName("Download"));
    EXPECT_EQ(st().formed.m_strSQLConnectionString,
              "Provider=SQLOLEDB;Data Source=Download;Initial Catalog=Download;User ID=sa;Password=pw;");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// Without an Initial Catalog the string and g_regDataBase stay as they were. The data source and
// the cache still get the new name.
TEST_F(ChangeDatabase, WithoutAnInitialCatalogTheStringIsStoredAgainUnchanged) {
    ConnectionState scene = connected();
    scene.formed.m_strSQLConnectionString = "Provider=SQLOLEDB;Data Source=S;";
    module = connectionModule(scene);
    NoticeBoxes().show(module->ChangeDBName("Dl2"));
    EXPECT_EQ(st().formed.m_strSQLConnectionString, "Provider=SQLOLEDB;Data Source=S;");
    EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), "Provider=SQLOLEDB;Data Source=S;");
    EXPECT_EQ(st().stored.g_regDataBase, "Download");
    EXPECT_EQ(odbcDatabase(), "Dl2");
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              "DSN=SqlVarnel;DATABASE=Dl2;UID=sa;PWD=pw;");
}

TEST_F(ChangeDatabase, ANameThatWouldChangeTheConnectionStringIsRefused) {
    const std::string stored = registryValue(kConnectionKey, "DOWNLOADOS");
    const std::string before = st().formed.m_strSQLConnectionString;
    // Separators, an "=", braces and line breaks could add or end pairs. Each such name leaves
    // every store untouched, writes no cache file, logs a line from ChangeDBName and shows no box.
    for (const char* name : {"Dl2;Server=evil", "a=b", "{a", "a}", "a\nb", "a\rb"}) {
        SCOPED_TRACE(name);
        RecordingLogger::lines().clear();
        NoticeBoxes().show(module->ChangeDBName(name));
        EXPECT_EQ(st().formed.m_strSQLConnectionString, before);
        EXPECT_EQ(registryValue(kConnectionKey, "DOWNLOADOS"), stored);
        EXPECT_EQ(st().stored.g_regDataBase, "Download");
        EXPECT_NE(odbcDatabase(), name);
        EXPECT_FALSE(fs::exists(cacheFile()));
        ASSERT_FALSE(RecordingLogger::lines().empty());
        EXPECT_EQ(RecordingLogger::lines().back().source, "ChangeDBName");
    }
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(ChangeDatabase, WithoutDataSourceOrConnectionStringNeitherIsWritten) {
    ConnectionState scene = connected();
    scene.published.gDSN.clear();
    scene.published.connect_out.clear();
    scene.published.gODBC_Database.clear();
    module = connectionModule(scene);
    const std::string userSources = readFile(sandbox.dir() / "home" / ".odbc.ini");
    const std::string systemSources = readFile(sandbox.dir() / "odbc" / "odbc.ini");
    NoticeBoxes().show(module->ChangeDBName("Dl2"));
    EXPECT_EQ(st().stored.g_regDataBase, "Dl2");
    EXPECT_EQ(readFile(sandbox.dir() / "home" / ".odbc.ini"), userSources);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc" / "odbc.ini"), systemSources);
    EXPECT_FALSE(fs::exists(cacheFile()));
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

} // namespace
} // namespace varnel::test
