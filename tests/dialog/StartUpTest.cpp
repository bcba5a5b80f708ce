// Start-up and activation: the notice, the cache folder, the provider box, the server path (connect,
// list, a failed connect), the change of data source at once, and the choice SQL Server asks for when it
// offers no database.

#include "DialogFixture.h"

#include "fixtures/RecordingLogger.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

using namespace varnel;

namespace {

namespace fs = std::filesystem;

// Expected text of the switch hint.
constexpr const char* kUseUlmaren = "It is suggested to use Ulmaren to switch between databases.";
// Expected text of the box shown when the first connect fails.
constexpr const char* kConnectFailed = "Unable to connect to Varnel database server. This may be because SQL "
                                       "server is stopped or you do not have access privileges to connect to "
                                       "Varnel Server.";

class StartUpTest : public test::DialogTest {
protected:
    // Writes one key to the sandbox's varnel.ini; it must run before show() or load(), since
    // start-up reads that file.
    void setIni(const std::string& section, const std::string& key, const std::string& value) {
        platform::IniDocument ini(sandbox.dir() / "varnel.ini");
        ini.set(section, key, value);
        ini.save();
    }
    // Loads the dialog as the control would, without waiting for it to show.
    void load() {
        // Unlike show(), this returns without waiting for the form to appear, so a start-up that
        // closes the dialog can still be observed.
        test::makeDialog(dialog, steps);
        steps->Component(request.get());
        dialog->SetUnloadEvent(-1);
        dialog->ShowModeless();
    }
};

} // namespace

TEST_F(StartUpTest, TheNoticeComesFromDownload32IniUnlessALanguageTextReplacesIt) {
    test::writeFile(platform::windowsFolder() / "download32.ini",
                    "[AboutBox]\nCopyRight=From the site's ini\n");
    EXPECT_EQ(show().lblCopyright->text(), "From the site's ini");
    // The dialog is destroyed so the second show() builds a new one that reads the new language
    // file.
    dialog->Unload();
    dialog.reset();

    test::writeFile(sandbox.dir() / "lang/9/texts.ini", "[Common]\nI18N_CopyRight=9>From the language\"\n");
    EXPECT_EQ(show().lblCopyright->text(), "From the language");
}

// The cache folder is created with owner-only permissions, 0700. The connection keeps the
// Windows-style path c:\varnel\cache, which lives under drive_c in the sandbox.
TEST_F(StartUpTest, TheCacheFolderIsMadeForTheOwnerAndNamedForTheConnect) {
    const fs::path cache = sandbox.dir() / "drive_c/varnel/cache";
    fs::remove_all(cache);
    show();
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(steps->connection().state().cache.gCachePath, "c:\\varnel\\cache");

    // A folder whose parent is missing is made one level only: start-up ends through its handler.
    dialog->Unload();
    dialog.reset();
    // The parent "c:\no" does not exist and only the last level is ever made, so start-up fails
    // with error 76 and nothing is created.
    setIni("database", "CachePath", "c:\\no\\such\\cache");
    sandbox.messageBoxes().clear();
    show();
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    // rfind with position 0 acts as a starts-with check on "76\r".
    EXPECT_EQ(box.text.rfind("76\r", 0), 0u) << box.text;
    EXPECT_EQ(box.title, "Form_Load FrmPassword");
    EXPECT_FALSE(fs::exists(sandbox.dir() / "drive_c/no"));
}

// Provider 2 puts the tri-state box in its partial state and is written back to the request.
// Provider 3 is refused with error 380 in a box.
TEST_F(StartUpTest, TheProviderBoxTakesTheRequestsValueAndRefusesOthers) {
    request->put_DBProvider(2);
    EXPECT_EQ(show().chkProvider->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(request->get_DBProvider(), 2) << "the box writes its value back to the request";
    dialog->Unload();
    dialog.reset();

    request->put_DBProvider(3);
    sandbox.messageBoxes().clear();
    show();
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].text, "380\rInvalid property value");
}

// With two databases on offer, start-up connects once, lists both, and selects the first, which is
// the connected one. It shows the DSN and the "Select &DSN" caption, then closes the connection.
// No prompt or hint appears.
TEST_F(StartUpTest, OnSqlServerStartUpConnectsListsAndSelectsTheConnectedDatabase) {
    test::RecordingLogger::install();
    const auto script = serverProvider({"Alpha", "Beta"});
    FrmPasswordWindow& w = show();
    EXPECT_EQ(script->opened, 1);
    EXPECT_EQ(w.cmbDatabase->count(), 2);
    EXPECT_EQ(w.cmbDatabase->currentIndex(), 0);
    EXPECT_EQ(w.lbDSNname->text(), "DSN: SqlVarnel");
    EXPECT_EQ(w.cmdDatabase->text(), "Select &DSN");
    EXPECT_FALSE(steps->databasePicked());
    EXPECT_FALSE(steps->connection().connected()) << "the list is read and the connection closed";
    EXPECT_EQ(steps->connection().state().published.connect_out.back(), ';');
    EXPECT_EQ(prompt->asked(), 0);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty()) << "no switch hint while the form loads";
}

// DBProvider is set to "1" without a server script, so no data source exists and the first connect
// fails. The dialog is never loaded, counts as cancelled, and shows only the connect-failed text.
TEST_F(StartUpTest, AFailedFirstConnectClosesTheDialogBeforeItAppears) {
    // The server provider without the product's data source: the connect fails.
    platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\Shell", "DBProvider", "1");
    load();
    EXPECT_FALSE(dialog->isLoaded());
    EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
    std::vector<std::string> texts;
    for (const auto& box : sandbox.messageBoxes().shown())
        texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::string>{kConnectFailed})
        << "nothing more is shown for a dialog that goes";
}

// With SetChangeDatabase set before show(), the data-source prompt is asked first. The first
// logged connect is therefore the windowed one with no connect_in, and download.ini ends up with
// ODBC=1.
TEST_F(StartUpTest, OpenedToChangeTheDataSourceItAsksBeforeItConnects) {
    test::RecordingLogger::install();
    serverProvider({"Alpha"});
    test::makeDialog(dialog, steps);
    dialog->SetChangeDatabase(platform::vbTrue);
    prompt->chooseNext({"SqlVarnel", "", ""});
    show();
    EXPECT_EQ(prompt->asked(), 1);
    std::vector<std::string> connects;
    for (const auto& line : test::RecordingLogger::lines())
        if (line.message.find("calling SQLDriverconnect") != std::string::npos)
            connects.push_back(line.message);
    ASSERT_FALSE(connects.empty());
    EXPECT_EQ(connects.front(), "connect_in =NULL therfore calling SQLDriverconnect with window")
        << "the first connect is the one the operator chose";
    EXPECT_EQ(test::readFile(platform::windowsFolder() / "download.ini").find("ODBC=1") != std::string::npos,
              true);
}

// The server offers no database and the prompt is cancelled. Start-up reports the empty choice as
// an invalid DSN, then shows the switch hint, and the prompt is asked exactly once.
TEST_F(StartUpTest, SqlServerWithoutADatabaseToOfferOpensTheChoiceOnActivation) {
    serverProvider({});
    prompt->cancelNext();
    show();
    // The empty list is no valid data source, and activation then asks for another one.
    std::vector<std::string> texts;
    for (const auto& box : sandbox.messageBoxes().shown())
        texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Not a valid DSN.Please select a valid SQL Server DSN",
                                               kUseUlmaren}));
    EXPECT_EQ(prompt->asked(), 1);
}

// mdbpath has no trailing backslash; the label adds one before Download.mdb.
TEST_F(StartUpTest, TheFilesPathLabelShowsTheDatabaseFolder) {
    setIni("database", "mdbpath", "d:\\data");
    EXPECT_EQ(show().lblDatabasePath->text(), "d:\\data\\Download.mdb");
}
