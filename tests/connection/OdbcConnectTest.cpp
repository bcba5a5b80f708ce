// The connect and disconnect over the driver manager with real drivers: which connection string is
// used (cached, rebuilt from the registry settings, or prompted for), what is published, when the cache
// file is written, and the failures.

#include "dialog/NoticeBoxes.h"
#include "fixtures/OdbcSandbox.h"

#include "connection/ConnectionCache.h"
#include "connection/ProductKeywords.h"
#include "fixtures/RecordingLogger.h"
#include "platform/stores/ProfileStrings.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using connection::ConnectionState;
using platform::vbFalse;
using platform::vbTrue;

// Drives odbc_Connect and odbc_disconnect against real drivers and checks which connection string
// wins: the cache file, one rebuilt from the registry login and database, or the operator's pick
// in the prompt. Each test starts from startedScene with g_Trusted_Conn set to "No"; change()
// rebuilds the module from its current state plus an edit, standing in for the next start of the
// program. Outcomes are read from the published fields, the cache through readConnectionCache, the
// message boxes NoticeBoxes showed, and the RecordingLogger trace. Postgres tests run only when
// the environment names a server and are skipped otherwise.
constexpr const char* kConnectFailed = "Unable to connect to Varnel database server. This may be because SQL "
                                       "server is stopped or you do not have "
                                       "access privileges to connect to Varnel Server.";

// Gives the file's inode number, or 0 when stat fails; tests compare it across a connect to show
// the cache file was not written anew.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class OdbcConnect : public DataSourceTest {
protected:
    OdbcConnect() {
        RecordingLogger::install();
        support::resetModuleData();
        support::InitLanguageStrings();
    }

    // The login dialog's window: the prompt's parent. What went wrong is shown as the dialog shows it.
    std::int16_t connect(platform::VBBool newDatabase = vbFalse, platform::WindowHandle parent = nullptr) {
        // Falls back to the fixture's QWidget so a prompt always has a parent;
        // connectWithoutWindow passes nullptr for the case where nothing can be asked.
        const connection::ConnectResult result = module->odbc_Connect(newDatabase, parent ? parent : &window);
        // Notices come back in the result and are shown here, which is how they reach
        // sandbox.messageBoxes().
        NoticeBoxes().show(result.notices);
        return result.code;
    }
    std::int16_t connectWithoutWindow() {
        const connection::ConnectResult result = module->odbc_Connect(vbFalse, nullptr);
        NoticeBoxes().show(result.notices);
        return result.code;
    }
    const ConnectionState& st() const { return module->state(); }
    // The module again, with what it published and what edit changes: the scene of the next step.
    void change(const std::function<void(ConnectionState&)>& edit) {
        // Starts from a copy of the whole state, published strings and cache paths included, so
        // the new module picks up where this one stopped.
        ConnectionState next = module->state();
        edit(next);
        // The unique_ptr assignment destroys the previous module.
        module = connectionModule(std::move(next));
    }

    bool traced(const std::string& message) const {
        const auto& lines = RecordingLogger::lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const TraceLine& l) { return l.message == message; });
    }
    // Counts whole-message matches, as when the cache has to be written exactly twice.
    std::size_t countTraced(const std::string& message) const {
        const auto& lines = RecordingLogger::lines();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const TraceLine& l) { return l.message == message; }));
    }
    std::string allTrace() const {
        std::string text;
        for (const TraceLine& l : RecordingLogger::lines())
            text += l.message + "\n";
        return text;
    }
    // The product's data source on the test server and the registry's login for it; nullopt without a
    // server.
    std::optional<PostgresServer> onPostgres() {
        auto pg = PostgresServer::fromEnvironment();
        if (!pg)
            return pg;
        addPostgresDataSource(*pg);
        // The login goes into the stored registry fields through change, so the module is rebuilt
        // before the test's first connect.
        change([&](ConnectionState& s) {
            s.stored.g_regUserId = pg->user;
            s.stored.g_regPassword = pg->password;
        });
        return pg;
    }
    void expectNothingHeld() const {
        EXPECT_FALSE(module->connected());
        EXPECT_FALSE(module->holdsHandles());
    }

    QWidget window;
    // The lambda runs once, giving each fixture a scene that differs from startedScene only in
    // g_Trusted_Conn.
    std::unique_ptr<connection::ConnectionModule> module = connectionModule([] {
        ConnectionState scene = startedScene();
        scene.stored.g_Trusted_Conn = "No";
        return scene;
    }());
};

TEST_F(OdbcConnect, FirstStartConnectsWithTheRegistrySettingsAndPublishes) {
    const fs::path database = addSqliteDataSource();
    ASSERT_EQ(connect(), SQL_SUCCESS);

    EXPECT_EQ(prompt->asked(), 0);
    EXPECT_TRUE(traced("connect_in NOT NULL therfore calling SQLDriverconnect without window"));
    EXPECT_TRUE(module->connected());
    // rfind from position 0 returning 0 is a starts-with check; the driver may append more pairs
    // after these.
    EXPECT_EQ(st().published.connect_out.rfind("DSN=SqlVarnel;Database=" + database.string() + ";", 0), 0u)
        << st().published.connect_out;
    EXPECT_EQ(st().published.gConnect_out, st().published.connect_out);
    EXPECT_EQ(st().published.gDSN, "SqlVarnel");
    EXPECT_EQ(st().published.gODBC_Database, database.string());
    EXPECT_EQ(st().cache.gCachePath, "c:\\varnel\\cache\\");
    EXPECT_EQ(st().cache.g_strConFilename, "c:\\varnel\\cache\\odbc.con");
    // The driver's output differs from the input: the cache now holds its pairs of the product's keywords,
    // none of the driver's own (LoadExt, Tracefile, ...).
    EXPECT_TRUE(traced(" calling write_connect_out_to_file "));
    // PWD is kept with an empty value, and only the product's keywords reach the file.
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              "DSN=SqlVarnel;Database=" + database.string() + ";PWD=");

    module->odbc_disconnect();
    expectNothingHeld();
    // A second disconnect with nothing open leaves the same state and does not fail.
    module->odbc_disconnect();
    expectNothingHeld();
    EXPECT_EQ(st().published.gDSN, "SqlVarnel") << "what the last connect published stays";
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(OdbcConnect, TheCachedStringIsUsedAndNotRewrittenWhenTheDriverReturnsItUnchanged) {
    addSqliteDataSource();
    ASSERT_EQ(connect(), SQL_SUCCESS);
    module->odbc_disconnect();
    const std::string first = st().published.connect_out;
    const ino_t written = inodeOf(cacheFile());

    // Cleared so the traced checks below see only the second connect.
    RecordingLogger::lines().clear();
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(st().published.connect_out, first);
    EXPECT_TRUE(traced("b4 ReadFile"));
    EXPECT_FALSE(traced(" calling write_connect_out_to_file "));
    // The same inode shows the unchanged driver output did not cause a new write.
    EXPECT_EQ(inodeOf(cacheFile()), written);
}

TEST_F(OdbcConnect, ARegistryDatabaseThatTheDataSourceAgreesWithRebuildsTheString) {
    const fs::path database = addSqliteDataSource();
    change([&](ConnectionState& s) { s.stored.g_regDataBase = database.string(); });
    ASSERT_EQ(connect(), SQL_SUCCESS);

    EXPECT_EQ(prompt->asked(), 0);
    // Written once before the connect (the rebuilt string) and once after (the driver's output).
    EXPECT_EQ(countTraced("within write_connect_out_to_file "), 2u);
    EXPECT_EQ(st().published.gODBC_Database, database.string());
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              connection::withProductKeywordsOnly(st().published.connect_out));
}

TEST_F(OdbcConnect, ARegistryDatabaseTheDataSourceDoesNotNameMakesTheOperatorChoose) {
    addSqliteDataSource();
    change([&](ConnectionState& s) { s.stored.g_regDataBase = "Other"; });

    // Cancelling yields SQL_NO_DATA with no message box, no published string and no cache file; it
    // is not treated as a failure.
    prompt->cancelNext();
    EXPECT_EQ(connect(), SQL_NO_DATA);
    EXPECT_EQ(prompt->asked(), 1);
    EXPECT_TRUE(traced("connect_in =NULL therfore calling SQLDriverconnect with window"));
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
    EXPECT_TRUE(st().published.connect_out.empty());
    EXPECT_FALSE(fs::exists(cacheFile()));
    expectNothingHeld();

    prompt->chooseNext({"SqlVarnel", "", ""});
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(st().published.gDSN, "SqlVarnel");
    EXPECT_TRUE(fs::exists(cacheFile()));
}

TEST_F(OdbcConnect, ANewDataSourceIsAlwaysChosenByTheOperator) {
    addSqliteDataSource();
    addSqliteDataSource("Other");
    ASSERT_EQ(connect(), SQL_SUCCESS);
    module->odbc_disconnect();

    // The button flag together with newDatabase vbTrue makes the operator choose, even though a
    // cache from the first connect exists.
    change([&](ConnectionState& s) { s.bln_mChangeDataSourceButtonClicked = vbTrue; });
    prompt->chooseNext({"Other", "", ""});
    ASSERT_EQ(connect(vbTrue), SQL_SUCCESS);
    EXPECT_EQ(prompt->asked(), 1);
    EXPECT_EQ(st().published.gDSN, "Other");
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              connection::withProductKeywordsOnly(st().published.connect_out));
}

TEST_F(OdbcConnect, AFailedConnectIsReportedAndASuccessfulOneClearsTheFailure) {
    addSqliteDataSource();
    change([&](ConnectionState& s) { s.stored.g_regDataBase = "Other"; });
    // Nothing to connect with and no window to ask in.
    EXPECT_EQ(connectWithoutWindow(), SQL_ERROR);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, kConnectFailed);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
    EXPECT_EQ(box.icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(traced(kConnectFailed));
    EXPECT_EQ(st().published.gODBC_ConnectFailed, vbTrue);
    expectNothingHeld();

    // With the database cleared the registry path works again, and success resets
    // gODBC_ConnectFailed to vbFalse.
    change([](ConnectionState& s) { s.stored.g_regDataBase.clear(); });
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(st().published.gODBC_ConnectFailed, vbFalse);
}

TEST_F(OdbcConnect, ACacheFileTooShortEndsInTheErrorPathAndNeverInSuccess) {
    addSqliteDataSource();
    // A two-byte file is too short to read, so the error comes from odbc_Connect's own handler
    // (number 9) instead of a connect failure, and gODBC_ConnectFailed stays vbFalse.
    writeFile(cacheFile(), std::string("\x10\x00", 2));
    EXPECT_EQ(connect(), SQL_ERROR);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, "9\rSubscript out of range");
    EXPECT_EQ(box.title, "odbc_Connect");
    EXPECT_EQ(box.icon, platform::MsgIcon::Critical);
    EXPECT_EQ(RecordingLogger::lines().back().source, "odbc_Connect");
    EXPECT_EQ(RecordingLogger::lines().back().number, 9);
    EXPECT_EQ(st().published.gODBC_ConnectFailed, vbFalse);
    expectNothingHeld();
}

TEST_F(OdbcConnect, ACacheFileThatDoesNotDecompressConnectsWithTheFixedText) {
    addSqliteDataSource();
    // The same two bytes followed by text that fails to decompress: reading ends in the fixed
    // text, so this time it is a connect failure.
    writeFile(cacheFile(), std::string("\x10\x00", 2) + "not deflate data");
    EXPECT_EQ(connect(), SQL_ERROR);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kConnectFailed});
    // NOTE: the fixed text names no data source, so the driver manager refuses it.
    EXPECT_NE(allTrace().find("IM002"), std::string().npos);
    EXPECT_EQ(st().published.gODBC_ConnectFailed, vbTrue);
    EXPECT_TRUE(fs::exists(cacheFile())) << "a damaged file stays until a connect replaces it";
}

TEST_F(OdbcConnect, AWrongPasswordAgainstPostgresIsAnError) {
    const auto pg = onPostgres();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    // Only the password is wrong; the user and server are the real ones.
    change([&](ConnectionState& s) { s.stored.g_regPassword = "Wrong-" + pg->password; });

    EXPECT_EQ(connect(), SQL_ERROR);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kConnectFailed});
    EXPECT_EQ(st().published.gODBC_ConnectFailed, vbTrue);
    const std::string trace = allTrace();
    EXPECT_NE(trace.find("password authentication failed"), std::string().npos) << trace;
    // The driver's message is traced, but no part of it may carry the password.
    EXPECT_EQ(trace.find(pg->password), std::string().npos) << "a password reached the trace";
    EXPECT_FALSE(fs::exists(cacheFile()));
    expectNothingHeld();
}

TEST_F(OdbcConnect, PostgresPublishesItsDatabaseAndTheCacheFollowsTheRegistry) {
    const auto pg = onPostgres();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;

    // First start: the output names DATABASE=master; it goes to the cache.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(st().published.gDSN, "SqlVarnel");
    EXPECT_EQ(st().published.gODBC_Database, "master");
    module->odbc_disconnect();
    // Taken after the first connect's write, to check below that a matching cache is left alone.
    const ino_t written = inodeOf(cacheFile());

    // The cache names the registry's database: used as it stands, and not rewritten.
    change([&](ConnectionState& s) { s.stored.g_regDataBase = "master"; });
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(inodeOf(cacheFile()), written);
    module->odbc_disconnect();

    // The registry names another database, and the data source agrees: the string is rebuilt for it.
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set("SqlVarnel", "Database", "Download");
    sources.save();
    change([&](ConnectionState& s) { s.stored.g_regDataBase = "Download"; });
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(st().published.gODBC_Database, "Download");
    EXPECT_EQ(prompt->asked(), 0);
    EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
              connection::withProductKeywordsOnly(st().published.connect_out));
    EXPECT_EQ(allTrace().find(pg->password), std::string().npos) << "a password reached the trace";
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(OdbcConnect, TheCacheCarriesTheEncryptionAndOneThatAsksForLessIsNotUsed) {
    const auto pg = onPostgres();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    change([&](ConnectionState& s) { s.stored.g_regDataBase = "master"; });
    ASSERT_EQ(connect(), SQL_SUCCESS);
    const std::string verified = st().published.connect_out;
    // The cache made under verify-full is the reference the weaker caches below are measured
    // against.
    ASSERT_NE(verified.find("SSLmode=verify-full;"), std::string::npos) << "the cache names the mode";
    module->odbc_disconnect();

    // A cache of an earlier, clear or unverified configuration: the data source's own mode is used, and
    // the cache is written anew with it. The server takes no clear text, so a connect in clear would fail.
    for (const char* weaker : {"disable", "require", "sloppy"}) {
        SCOPED_TRACE(weaker);
        std::string stale = verified;
        // Replaces 11 characters, the length of "verify-full", with the weaker mode, keeping the
        // rest of the string.
        stale.replace(stale.find("verify-full"), 11, weaker);
        // nullopt is the writer's result when the file was written without error.
        EXPECT_EQ(connection::write_connect_out_to_file(st().cache.g_strConFilename, stale), std::nullopt);
        ASSERT_EQ(connect(), SQL_SUCCESS) << allTrace();
        EXPECT_TRUE(
            traced("the cached connection string asks for less encryption than its data source: not used"));
        // After each weaker cache the file holds the verified string again, rewritten from the
        // data source's own mode.
        EXPECT_EQ(connection::readConnectionCache(st().cache.g_strConFilename),
                  connection::withProductKeywordsOnly(verified));
        module->odbc_disconnect();
    }
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

} // namespace
} // namespace varnel::test
