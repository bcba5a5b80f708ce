// Changing the data source: the SQL Server path (prompt, list, stored settings) and the path of a folder
// of database files (file dialog, data sources), their messages and retries, the MSDE check and the
// error handler's branches.

#include "DataSourceDialog.h"

#include "components/session/UtilityObjects.h"
#include "fixtures/DatabaseListDouble.h"
#include "fixtures/MsdeSubscriberDouble.h"
#include "fixtures/RecordingLogger.h"
#include "outside/DBSubscriber.h"
#include "outside/MessageText.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using platform::MsgAnswer;
using platform::vbFalse;
using platform::vbTrue;

// Hint shown each time the data source is changed by hand, before any prompt or file dialog
// appears.
constexpr const char* kUseUlmaren = "It is suggested to use Ulmaren to switch between databases.";
// Tail appended to the retry questions, which are asked with OK and Cancel buttons.
constexpr const char* kRetryTail = "\r\n(If you want to exit, click on 'Cancel";
// The main key and the backup key hold the product connection strings. A successful change writes
// the same values under both.
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";
constexpr const char* kBackupKey = "Software\\Ostrane\\VARNELBackup\\ConnectionString";
// Trace message at cmdDatabase_Click's exit point. exitTraced() uses it to tell a run that reached
// the end from one that returned early.
constexpr const char* kExit = "Function EXIT";

// Test double of the login request: the real one keeps the database folder with no way to read it back.
class LoginRequestDouble final : public outside::ILoginRequest {
public:
    void put_CommandLine(const std::string&) override {}
    void put_DBProvider(std::int32_t) override {}
    std::int32_t get_DBProvider() override { return 0; }
    std::int16_t get_AttemptCount() override { return 0; }
    void put_OperatorName(const std::string&) override {}
    std::string get_OperatorName() override { return {}; }
    void put_Password(const std::string&) override {}
    // Only the database folder is recorded; every other member does nothing or returns zero or
    // empty. It starts as "<unset>" so a test can tell a folder never given from an empty one.
    void put_DatabaseFolder(const std::string& folder) override { databaseFolder = folder; }
    void put_ApplicationPath(const std::string&) override {}
    std::string get_DownloadDatabasePath() override { return {}; }
    std::string databaseFolder = "<unset>";
};

// Test double of the registry object whose template read fails: the registry cannot be made to fail.
class FailingTemplateRegistryDouble final : public outside::IRegistry {
public:
    // Throws only for SQLFormat, the template the SQL Server path reads to form the connection
    // string. Every other read and write goes to a real CRegistry, so the rest of the path runs
    // unchanged.
    std::string GetValue(const std::string& valueName) override {
        if (valueName == "SQLFormat")
            throw platform::Error(-2147024894, "The registry read failed");
        return real_.GetValue(valueName);
    }
    void SetValue(const std::string& valueName, const std::string& data) override {
        real_.SetValue(valueName, data);
    }
    void put_Key(const std::string& keyPath) override { real_.put_Key(keyPath); }
    std::string get_Key() override { return real_.get_Key(); }

private:
    components::CRegistry real_;
};

class ChangeDataSource : public DataSourceDialogTest {
protected:
    // Each test starts with the recording logger, fresh module data and language strings. All
    // three product values under both keys are set to a known "Before" string, so any write shows
    // as a change.
    ChangeDataSource() {
        RecordingLogger::install();
        support::resetModuleData();
        support::InitLanguageStrings();
        for (const char* key : {kConnectionKey, kBackupKey}) {
            for (const char* value : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
                platform::RegistryStore::setValue(key, value, "Provider=SQLOLEDB;Data Source=Before;");
        }
        fs::create_directories(folder());
    }

    // A loaded dialog of the data-source kind given (1 SQL Server, 0 files) that fills the request.
    void open(std::int16_t gODBC) {
        // The state starts from the start-up scene with only gODBC overridden. The request double
        // is handed to the steps after loading, so the path that sets the database folder reaches
        // it.
        connection::ConnectionState connection = startedScene();
        connection.gODBC = gODBC;
        load(loadedScene(connection));
        steps->Component(request.get());
    }

    fs::path folder() const { return sandbox.dir() / "drive_c" / "Data"; }
    void touch(std::initializer_list<const char*> names) const {
        for (const char* name : names)
            writeFile(folder() / name, "");
    }
    // The DOWNLOADOS value of a key, the value checked after every change.
    std::string stored(const char* key = kConnectionKey) const { return registryValue(key, "DOWNLOADOS"); }
    std::string dataSourceFile(const std::string& dsn) const {
        return odbcIniValue(dsn, "Database").value_or("");
    }
    // The file a data source points to before any change: the product database folder in the
    // sandbox.
    std::string productFile(const std::string& name) const {
        return (sandbox.dir() / "drive_c/varnel/database" / (name + ".mdb")).string();
    }
    // True when cmdDatabase_Click traced its exit line from its own source. A cancelled file
    // dialog without the change mode returns before that line.
    bool exitTraced() const {
        const auto& lines = RecordingLogger::lines();
        return std::any_of(lines.begin(), lines.end(), [](const TraceLine& l) {
            return l.message == kExit && l.source == "Login.ocx->frmPassword->cmdDatabase_Click";
        });
    }

    // Shared so the test can still read it after the steps are given a raw pointer.
    std::shared_ptr<LoginRequestDouble> request = std::make_shared<LoginRequestDouble>();
};

TEST_F(ChangeDataSource, AFolderOfDatabaseFilesGetsItsThreeDataSources) {
    // Files path with all three files present: one pick of the Download file points three data
    // sources at the folder and writes DSN strings under both keys.
    open(0);
    touch({"Download.mdb", "History.mdb", "M50007.mdb"});
    // The pick is lower case; the name check accepts it, and the label below shows Download.mdb.
    files->pickNext("c:\\Data\\download.mdb");
    dialog->cmdDatabase_Click();

    EXPECT_EQ(boxTexts(), std::vector<std::string>{kUseUlmaren});
    ASSERT_EQ(files->requests().size(), 1u);
    const auto& asked = files->requests()[0];
    // Title, default name and first filter all name the Download file. Filter index 1 selects that
    // first filter.
    EXPECT_EQ(asked.title, "Select DOWNLOAD.MDB Database");
    EXPECT_EQ(asked.fileName, "Download.mdb");
    // No folder has been chosen yet, so the first dialog opens with an empty initial directory.
    EXPECT_EQ(asked.initialDir, "");
    EXPECT_EQ(asked.filter, "Change Database|download.mdb|All Databases|*.mdb|All Files|*.*");
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_EQ(asked.flags, 4104);

    // The folder keeps its trailing backslash everywhere it is stored: in the steps, in the
    // request and in the INI under database/mdbpath.
    EXPECT_EQ(steps->databaseFolder(), "c:\\Data\\");
    EXPECT_EQ(dialog->window()->lblDatabasePath->text().toStdString(), "c:\\Data\\Download.mdb");
    EXPECT_EQ(request->databaseFolder, "c:\\Data\\");
    EXPECT_EQ(platform::IniDocument(sandbox.dir() / "varnel.ini").get("database", "mdbpath"), "c:\\Data\\");
    for (const char* key : {kConnectionKey, kBackupKey}) {
        // Each product value becomes a DSN string naming the data source made from the file of the
        // same name.
        EXPECT_EQ(registryValue(key, "HISTORYOS"), "DSN=History;");
        EXPECT_EQ(registryValue(key, "DOWNLOADOS"), "DSN=Download;");
        EXPECT_EQ(registryValue(key, "M50007OS"), "DSN=M50007;");
    }
    for (const char* dsn : {"Download", "History", "M50007"}) {
        EXPECT_EQ(dataSourceFile(dsn), (folder() / (std::string(dsn) + ".mdb")).string());
        // The UID used when the settings give none. AMissingFile sets AccessDataSources/UserName
        // and gets that name instead.
        EXPECT_EQ(odbcIniValue(dsn, "UID"), "dl_application");
    }
    EXPECT_EQ(st().bln_mChangeDataSourceButtonClicked, vbTrue);
    EXPECT_TRUE(exitTraced());

    // The next dialog starts in the chosen folder.
    files->cancelNext();
    dialog->cmdDatabase_Click();
    EXPECT_EQ(files->requests().back().initialDir, "c:\\Data\\");
}

// Any file other than Download.mdb is refused with message 616 of the message-text component. The
// folder, the request, the registry and the data sources all stay as they were.
TEST_F(ChangeDataSource, AnotherFileThanDownloadIsRefused) {
    open(0);
    touch({"Download.mdb", "History.mdb", "M50007.mdb"});
    files->pickNext("c:\\Data\\History.mdb");
    dialog->cmdDatabase_Click();

    const std::string text616 =
        platform::newObject<outside::IMessageText>(outside::CLSID_MessageText)->GetMessageText(616);
    // Two boxes: the hint first, then the refusal.
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 2u);
    const auto& box = sandbox.messageBoxes().shown()[1];
    EXPECT_EQ(box.text, text616);
    EXPECT_EQ(box.icon, platform::MsgIcon::Critical);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
    EXPECT_EQ(steps->databaseFolder(), "");
    EXPECT_EQ(request->databaseFolder, "<unset>");
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");
    EXPECT_EQ(dataSourceFile("Download"), productFile("Download"));
    EXPECT_TRUE(exitTraced());
}

// Data sources are made in the order Download, History, M50007. History's file is missing, so the
// series stops after Download, and M50007 keeps its product file.
TEST_F(ChangeDataSource, AMissingFileStopsTheSeriesOfDataSources) {
    platform::IniDocument ini(sandbox.dir() / "varnel.ini");
    // UserName under AccessDataSources replaces the default UID for the data sources that do get
    // made.
    ini.set("AccessDataSources", "UserName", "op_from_settings");
    ini.save();
    open(0);
    touch({"Download.mdb", "M50007.mdb"});
    files->pickNext("c:\\Data\\Download.mdb");
    dialog->cmdDatabase_Click();

    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 2u);
    const auto& box = sandbox.messageBoxes().shown()[1];
    EXPECT_EQ(box.text, "Unable to create DSN for History database!");
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(dataSourceFile("Download"), (folder() / "Download.mdb").string());
    EXPECT_EQ(odbcIniValue("Download", "UID"), "op_from_settings");
    EXPECT_EQ(dataSourceFile("History"), productFile("History"));
    EXPECT_EQ(dataSourceFile("M50007"), productFile("M50007")) << "not attempted after the failure";
}

TEST_F(ChangeDataSource, ACancelledFileDialogEndsTheRunOrAsksWhenTheDialogWasOpenedForIt) {
    open(0);
    touch({"Download.mdb", "History.mdb", "M50007.mdb"});

    // Outside the change-database mode, a cancel returns at once: no exit trace and nothing
    // stored.
    files->cancelNext();
    dialog->cmdDatabase_Click();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kUseUlmaren});
    EXPECT_FALSE(exitTraced()) << "the run ends at the cancel";
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");

    // Opened to change the data source: OK asks again, and the second choice is applied.
    dialog->SetChangeDatabase(vbTrue);
    sandbox.messageBoxes().clear();
    files->cancelNext();
    files->pickNext("c:\\Data\\Download.mdb");
    // Queued answers are taken one per box, in the order the boxes appear.
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK); // the hint
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK); // "Please select a Database !"
    dialog->cmdDatabase_Click();
    const std::vector<std::string> expected{
        kUseUlmaren, std::string("Please select a Database !") + kRetryTail, kUseUlmaren};
    EXPECT_EQ(boxTexts(), expected);
    EXPECT_EQ(sandbox.messageBoxes().shown()[1].icon, platform::MsgIcon::Question);
    EXPECT_EQ(sandbox.messageBoxes().shown()[1].buttons, platform::MsgButtons::OKCancel);
    EXPECT_EQ(stored(), "DSN=Download;");

    // Cancel gives up the sign-on.
    files->cancelNext();
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK);
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::Cancel);
    dialog->cmdDatabase_Click();
    EXPECT_FALSE(dialog->ContinueLogin());
    EXPECT_EQ(dialog->UserCancelled(), vbTrue);
}

TEST_F(ChangeDataSource, ACancelledPromptOnTheSqlServerPathChangesNothing) {
    // SQL Server path: a cancelled prompt must leave the list, the pick flag, the clicked flag and
    // the registry untouched, while the run still reaches its exit.
    open(1);
    addSqliteDataSource();
    {
        // The list as an earlier fill left it: nothing picked.
        const QSignalBlocker quiet(dialog->window()->cmbDatabase);
        // The blocker keeps addItem from reaching the dialog's selection handler, so the list
        // holds an entry without any pick being recorded.
        dialog->window()->cmbDatabase->addItem("Kept");
    }
    prompt->cancelNext();
    dialog->cmdDatabase_Click();

    EXPECT_EQ(boxTexts(), std::vector<std::string>{kUseUlmaren});
    // A count of one shows the list was neither cleared nor refilled.
    EXPECT_EQ(dialog->window()->cmbDatabase->count(), 1);
    EXPECT_FALSE(steps->databasePicked());
    EXPECT_EQ(st().bln_mChangeDataSourceButtonClicked, vbFalse);
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");
    EXPECT_TRUE(exitTraced());
}

TEST_F(ChangeDataSource, OpenedToChangeTheDataSourceAFailedChoiceAsksAgain) {
    // In the change-database mode, both a cancelled prompt and a failed connect ask again. The
    // queued answers walk through two retries and give up at the second question, which presses
    // Exit.
    open(1);
    dialog->SetChangeDatabase(vbTrue);
    addSqliteDataSource();
    // Prompt answers queue the same way; each run of the prompt takes the next one.
    prompt->cancelNext();                                    // first run: cancelled
    prompt->chooseNext({"Missing", "", ""});                 // second run: a data source that does not exist
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK);     // hint
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK);     // "Please select a Data source !": again
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK);     // hint
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::OK);     // the connect failure
    sandbox.messageBoxes().setNextAnswer(MsgAnswer::Cancel); // "Unable to Connect ...": give up
    dialog->cmdDatabase_Click();

    const std::vector<std::string> expected{
        kUseUlmaren,
        std::string("Please select a Data source !") + kRetryTail,
        kUseUlmaren,
        "Unable to connect to Varnel database server. This may be because SQL server is stopped or you do "
        "not "
        "have access privileges to connect to Varnel Server.",
        std::string("Unable to Connect to the data source !") + kRetryTail,
    };
    EXPECT_EQ(boxTexts(), expected);
    EXPECT_EQ(dialog->UserCancelled(), vbTrue);
    EXPECT_FALSE(dialog->isLoaded()) << "Cancel pressed Exit";
    EXPECT_EQ(st().bln_mChangeDataSourceButtonClicked, vbFalse);
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");
}

TEST_F(ChangeDataSource, ASqliteDataSourceIsNotAValidSqlServerDataSource) {
    // The SQLite data source connects, but the database-list query fails on it (see AgainstSqlite
    // in DatabaseListTest). The path counts that as not valid and stores nothing under either key.
    open(1);
    addSqliteDataSource();
    prompt->chooseNext({"SqlVarnel", "", ""});
    dialog->cmdDatabase_Click();

    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kUseUlmaren,
                                                    "Not a valid DSN.Please select a valid SQL Server DSN"}));
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");
    EXPECT_EQ(stored(kBackupKey), "Provider=SQLOLEDB;Data Source=Before;");
    EXPECT_EQ(st().bln_mChangeDataSourceButtonClicked, vbFalse);
}

TEST_F(ChangeDataSource, AListedDataSourceIsStoredForTheProductUnlessItsStringCannotBeFormed) {
    open(1);
    const fs::path database = addSqliteDataSource();
    // The list double answers for the recordset, so the list query succeeds on SQLite and a string
    // is formed and stored.
    const auto script = std::make_shared<DatabaseListScript>();
    script->rows = {"Alpha", "Beta"};
    DatabaseListRecordsetDouble::install(script);

    prompt->chooseNext({"SqlVarnel", "sa", "pw"});
    dialog->cmdDatabase_Click();
    // NOTE: the SQLite driver's output string keeps PWD= but drops UID=.
    const std::string formed =
        "Provider=SQLOLEDB;Data Source=;Initial Catalog=" + database.string() + ";User ID=;Password=pw;";
    EXPECT_EQ(stored(), formed);
    EXPECT_EQ(stored(kBackupKey), formed);
    EXPECT_TRUE(steps->databasePicked());
    EXPECT_EQ(dialog->window()->cmbDatabase->count(), 2);
    // The published connect string also ends in ';'.
    EXPECT_EQ(st().published.connect_out.back(), ';');

    // The template cannot be read: "False" is never stored, and OK has nothing to apply.
    platform::ComponentRegistry::instance().registerClass(outside::CLSID_CRegistry, [] {
        return std::static_pointer_cast<platform::Object>(std::make_shared<FailingTemplateRegistryDouble>());
    });
    // A fresh dialog is loaded after the class is replaced.
    open(1);
    prompt->chooseNext({"SqlVarnel", "", ""});
    dialog->cmdDatabase_Click();
    EXPECT_EQ(stored(), formed);
    EXPECT_FALSE(steps->databasePicked());
}

// A login role of the test's own on the test server, with the rights given (e.g. "NOSUPERUSER"); dropped
// at the end.
class TestLogin {
public:
    // The role name carries the process id so that runs sharing one server do not collide. The
    // rights string goes between LOGIN and PASSWORD.
    TestLogin(const PostgresServer& server, const std::string& rights)
        : server_(server), name_("varnel_test_login_" + std::to_string(::getpid())) {
        run("CREATE ROLE " + name_ + " LOGIN " + rights + " PASSWORD '" + password() + "'");
    }
    // IF EXISTS keeps the drop from failing when the role is already gone.
    ~TestLogin() { run("DROP ROLE IF EXISTS " + name_); }
    // Copies are deleted because each copy would drop the same role again.
    TestLogin(const TestLogin&) = delete;
    TestLogin& operator=(const TestLogin&) = delete;
    const std::string& name() const { return name_; }
    static std::string password() { return "Plain-Pass1"; }

private:
    // Each statement runs on its own connection to the postgres database.
    void run(const std::string& sql) const {
        platform::OdbcConnection db;
        db.connect(server_.connectionString("postgres"));
        platform::OdbcStatement(db).execute(sql);
    }
    PostgresServer server_;
    std::string name_;
};

TEST_F(ChangeDataSource, APostgresDataSourceIsListedAndStored) {
    const auto pg = PostgresServer::fromEnvironment();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    // An ordinary login that can neither act as superuser nor create roles, the kind the product
    // keeps.
    const TestLogin login(*pg, "NOSUPERUSER NOCREATEROLE");
    open(1);
    addPostgresDataSource(*pg);
    prompt->chooseNext({"SqlVarnel", login.name(), TestLogin::password()});
    dialog->cmdDatabase_Click();

    // The refill after start-up shows the hint once more.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kUseUlmaren, kUseUlmaren}));
    // The server keeps the data source's port, in the SQL Server form.
    const std::string head = "Provider=SQLOLEDB;Data Source=" + pg->host + "," + pg->port +
                             ";Initial Catalog=master;User ID=" + login.name() + ";Password=";
    EXPECT_EQ(stored().substr(0, head.size()), head);
    EXPECT_EQ(stored().back(), ';');
    EXPECT_GT(dialog->window()->cmbDatabase->count(), 1);
    EXPECT_EQ(dialog->window()->lbDSNname->text().toStdString(), "DSN: SqlVarnel");
    EXPECT_TRUE(steps->databasePicked());
}

TEST_F(ChangeDataSource, AnAdministratorsLoginTypedAtThePromptIsRefusedAndNothingOfItIsKept) {
    const auto pg = PostgresServer::fromEnvironment();
    if (!pg)
        GTEST_SKIP() << kNoPostgres;
    // May create roles without being a superuser, the second kind of login the prompt refuses.
    const TestLogin mayCreateRoles(*pg, "NOSUPERUSER CREATEROLE");
    struct Case {
        std::string user;
        std::string password;
    };
    // The test server's own user is a superuser.
    for (const Case& c : {Case{pg->user, pg->password}, Case{mayCreateRoles.name(), TestLogin::password()}}) {
        SCOPED_TRACE(c.user);
        open(1);
        addPostgresDataSource(*pg);
        // Snapshots taken before the click. After the refusal the registry file, the cache file
        // and the DSN label must match them exactly.
        const std::string registryBefore = readFile(sandbox.dir() / "registry.ini");
        const std::string cacheBefore = fs::exists(cacheFile()) ? readFile(cacheFile()) : "<none>";
        const std::string dataSourceShown = dialog->window()->lbDSNname->text().toStdString();
        sandbox.messageBoxes().clear();
        prompt->chooseNext({"SqlVarnel", c.user, c.password});
        dialog->cmdDatabase_Click();

        EXPECT_EQ(
            boxTexts(),
            (std::vector<std::string>{
                kUseUlmaren,
                "The login you typed may create roles or is a superuser of the server: the product does "
                "not keep an administrator's login. Type the workstation login of this environment "
                "instead (your administrator gets it with login-admin workstation-login --reset)."}));
        EXPECT_EQ(readFile(sandbox.dir() / "registry.ini"), registryBefore);
        EXPECT_EQ(fs::exists(cacheFile()) ? readFile(cacheFile()) : "<none>", cacheBefore);
        EXPECT_EQ(dialog->window()->lbDSNname->text().toStdString(), dataSourceShown);
        EXPECT_FALSE(steps->databasePicked());
        // Neither the stored string nor the published one may keep the refused user's name.
        EXPECT_EQ(st().published.connect_out.find(c.user), std::string::npos);
    }
}

TEST_F(ChangeDataSource, AnMsdeServerIsRefusedAndTheDialogUnloads) {
    MsdeSubscriberDouble::install();
    open(0);
    // The first click is cancelled and ends before the check. The second picks History.mdb, which
    // is refused, then goes on to the MSDE check. The double makes that check show a critical box
    // and unload the dialog.
    files->cancelNext();
    // Outside the change mode, the cancel ends the run instead of asking again.
    dialog->SetChangeDatabase(vbFalse);
    // A cancelled dialog ends the run before the check; a refused file goes on to it.
    touch({"History.mdb"});
    files->pickNext("c:\\Data\\History.mdb");
    dialog->cmdDatabase_Click();
    dialog->cmdDatabase_Click();

    const auto& boxes = sandbox.messageBoxes().shown();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text,
              " You are trying to Connect to the MSDE Server -   where Varnel is not supported.Please "
              "use Ulmaren to change the Server.");
    EXPECT_EQ(boxes.back().icon, platform::MsgIcon::Critical);
    EXPECT_EQ(MsdeSubscriberDouble::askedFor, "");
    EXPECT_FALSE(dialog->isLoaded());
    EXPECT_TRUE(exitTraced()) << "the run goes on after the unload";
}

TEST_F(ChangeDataSource, AnyOtherErrorIsShownAndTheRunGoesOnWithTheMsdeCheck) {
    // A null request makes the step that hands it the folder raise error 91. The box shows the
    // number, a carriage return and the text. Earlier steps stay done, the registry write never
    // happens, and the run still reaches its exit.
    open(0);
    steps->Component(nullptr);
    touch({"Download.mdb"});
    files->pickNext("c:\\Data\\Download.mdb");
    dialog->cmdDatabase_Click();

    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 2u);
    const auto& box = sandbox.messageBoxes().shown()[1];
    EXPECT_EQ(box.text, "91\rObject variable or With block variable not set");
    EXPECT_EQ(box.icon, platform::MsgIcon::Critical);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
    EXPECT_EQ(steps->databaseFolder(), "c:\\Data\\") << "the steps before the error stay done";
    EXPECT_EQ(stored(), "Provider=SQLOLEDB;Data Source=Before;");
    EXPECT_TRUE(exitTraced());
}

} // namespace
} // namespace varnel::test
