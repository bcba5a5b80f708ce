// Sign-on validation: each refusal of OK with its message, what a refusal leaves (an open dialog whose
// later close is a cancellation, the stored settings as they were), and the accepted OK. On local files
// and on the test PostgreSQL server.

#include "DialogFixture.h"
#include "TestProcess.h"

#include "components/session/MessageTexts.h"
#include "fixtures/MsdeSubscriberDouble.h"
#include "fixtures/RecordingLogger.h"
#include "platform/stores/ProfileStrings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace varnel;

namespace {

// Registry key whose three values storedSettings reads and the privilege test overwrites with its
// own connection strings.
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";
// Backup copy of the same three values, handled alongside the main key everywhere in this file.
constexpr const char* kBackupKey = "Software\\Ostrane\\VARNELBackup\\ConnectionString";
// Title expected on the refusal boxes that carry the form's own title. The privilege refusal has
// an empty title and the empty-password end has another title.
constexpr const char* kFormTitle = "Varnel 2.0 Zirovaz Ozarozurod";

// Clears each field before typing, so keyClicks does not append to whatever the field held.
// keyClicks sends real key events, so the fields receive text as if the operator typed it.
void typeEntry(FrmPasswordWindow& w, const QString& name, const QString& password) {
    w.TxtUserName->clear();
    QTest::keyClicks(w.TxtUserName, name);
    w.TxtUserPassword->clear();
    QTest::keyClicks(w.TxtUserPassword, password);
}

class ValidationTest : public test::DialogTest {
protected:
    // With no server, the dialog runs on local files; the server subclass passes its own
    // PostgreSQL database here.
    explicit ValidationTest(const std::optional<components::ServerDatabase>& server = std::nullopt)
        : DialogTest(server) {}

    // Returns the newest box the sandbox recorded. It throws when none was shown, so an EXPECT on
    // its fields never reads an empty list.
    const platform::MessageBoxRequest& lastBox() {
        const auto& boxes = sandbox.messageBoxes().shown();
        if (boxes.empty())
            throw std::runtime_error("no message box was shown");
        return boxes.back();
    }
    // The stored connection strings, the data source's database and the cache file, as they stand.
    std::string storedSettings() {
        // Two keys times three names gives six registry values, each ending in a newline. The data
        // source's Database entry and the whole cache file follow. Any change to any of them
        // changes the returned string.
        std::string text;
        for (const char* key : {kConnectionKey, kBackupKey})
            for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
                text += registryValue(key, name) + "\n";
        text += odbcIniValue("SqlVarnel", "Database").value_or("") + "\n";
        return text + test::readFile(cacheFile());
    }
};

} // namespace

TEST_F(ValidationTest, AnEmptyDatabaseOrAMissingNameIsRefusedAndALaterCloseIsACancellation) {
    // Puts ReleaseDB_Option=1 in the Download32 section before the dialog opens. The later
    // cancellation is expected to end the Trellin.exe process.
    platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile)
        ->ini_put("Download32", "ReleaseDB_Option", "1");
    // A real process under this name. killed() at the end reports whether a SIGKILL ended it
    // within two seconds.
    test::TestProcess trellin("Trellin.exe");
    // The boolean passed to show() is the same in every test of this file.
    FrmPasswordWindow& w = show(true);
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text,
              "There are no operator entries found in the Database. This can be due to improper "
              "installation.");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(lastBox().title, kFormTitle);

    // With an operator present the database check passes, so the emptied name is the only thing
    // left to stop OK.
    sandbox.addOperator("OP1", "SECRET1");
    w.TxtUserName->clear();
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text, components::defaultMessageText(1005))
        << "the name is asked only after the checks";
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Information);
    EXPECT_TRUE(dialog->isLoaded());
    EXPECT_FALSE(eventSignalled());

    // The close box after a refused OK: the operator cancels, the waiting control learns of it, and the
    // database program is ended as for any cancellation.
    w.close();
    // A close after a refusal counts as a cancellation. Nothing had been signalled until this
    // point.
    EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
    EXPECT_TRUE(eventSignalled());
    EXPECT_TRUE(trellin.killed());
}

TEST_F(ValidationTest, ThreeEmptyPasswordsHintTwiceThenEndTheDialogAsCancelled) {
    // An operator exists, so only the empty password stops each OK.
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    typeEntry(w, "op1", "");
    // retryCount reads 2 after the first press and 3 after the second. Both presses show the hint
    // label only, never a box.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(w.BtnOK, Qt::LeftButton);
        EXPECT_TRUE(w.lblMessage2->isVisible());
        EXPECT_EQ(w.lblMessage2->text(), "Invalid Logon Attempt.  Try Again.");
        EXPECT_EQ(dialog->retryCount(), press + 1);
        EXPECT_FALSE(eventSignalled());
    }
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
    // The third empty password ends the dialog. A Critical box appears, the cancellation is
    // signalled and retryCount is back at 1.
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().title, "Varnel 2.0 Downloader");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(eventSignalled());
    EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
    EXPECT_EQ(dialog->retryCount(), 1);
}

TEST_F(ValidationTest, AnAcceptedOkFillsTheRequestAndTracesNoPassword) {
    // Collects every trace line, so the loop below can check that none holds the password.
    test::RecordingLogger::install();
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_TRUE(eventSignalled());
    // Typed as "op1", stored upper-cased as "OP1".
    EXPECT_EQ(request->get_OperatorName(), "OP1");
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
    bool argsTraced = false;
    for (const auto& line : test::RecordingLogger::lines()) {
        EXPECT_EQ(line.message.find("SECRET1"), std::string::npos) << line.message;
        // The arguments to IsCompatibleDatabase are traced, but only as this fixed text with
        // nothing appended.
        argsTraced = argsTraced || line.message == "Args to IsCompatibleDatabase ";
    }
    EXPECT_TRUE(argsTraced);
}

TEST_F(ValidationTest, AnErrorIsShownTracedAsTheFixedTextAndLeavesTheDialogOpen) {
    test::RecordingLogger::install();
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    // Clearing the component makes btnOk_Click fail with error 91.
    steps->Component(nullptr);
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    // The box shows the error number, a carriage return, then the description.
    EXPECT_EQ(lastBox().text, "91\rObject variable or With block variable not set");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Critical);
    const auto& lines = test::RecordingLogger::lines();
    // The trace keeps the number and source of the error but logs a fixed banner instead of the
    // description.
    const auto error = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.number == 91; });
    ASSERT_NE(error, lines.end());
    EXPECT_EQ(error->source, "btnOk_Click");
    EXPECT_EQ(error->message, "************************ERROR*****************");
    // The exit line is the last trace line, so the common end of btnOk_Click runs after the error
    // as well.
    EXPECT_EQ(lines.back().message, "FUNCTION EXIT :::btnOk_Click_exit") << "the common end runs";
    EXPECT_FALSE(eventSignalled());
}

TEST_F(ValidationTest, AnMsdeServerEndsTheDialogAsCancelled) {
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    // Installed after the dialog is shown, so only the checks behind OK meet the MSDE double.
    test::MsdeSubscriberDouble::install();
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text,
              " You are trying to Connect to the MSDE Server -   where Varnel is not supported.Please "
              "use Ulmaren to change the Server.");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Critical);
    // Unlike the other refusals, this one unloads the dialog and reports it as cancelled.
    EXPECT_FALSE(dialog->isLoaded());
    EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
    EXPECT_TRUE(eventSignalled()) << "the waiting control learns that the dialog ended";
}

// A server environment over a database of the test's own on the test PostgreSQL server.
class ServerValidationTest : protected test::OwnPostgresDatabase, public ValidationTest {
protected:
    // OwnPostgresDatabase is listed first among the bases, so it is constructed before
    // ValidationTest and serverDatabase() is usable here.
    ServerValidationTest() : ValidationTest(serverDatabase()) {}
    void SetUp() override {
        // Skips before ValidationTest::SetUp, so no dialog is built when no PostgreSQL server is
        // available.
        if (!database)
            GTEST_SKIP() << test::kNoPostgres;
        ValidationTest::SetUp();
    }
    // Picks a database in the list as the operator does (the list's hint is answered).
    void pick(FrmPasswordWindow& w, const std::string& name) {
        // findText matches the whole entry text; -1 means the name is not in the list.
        const int index = w.cmbDatabase->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name << " is not listed";
        // Changing the index raises the combo's change as an operator's pick would. The test
        // checks this through steps->databasePicked().
        w.cmbDatabase->setCurrentIndex(index);
    }
};

TEST_F(ServerValidationTest, ADatabaseWithoutOperatorsIsRefusedWithTheMigrationText) {
    FrmPasswordWindow& w = show(true);
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text,
              "There are no operator entries found in the Database. This can be either due to "
              "improper migration or improper installation. Please contact Technical support.");
    EXPECT_EQ(lastBox().title, kFormTitle);
    EXPECT_FALSE(eventSignalled());
}

namespace {

// Test double of the message box: notes what a reading says at the moment a box is shown, then answers as
// the sandbox's scripted box does.
class ReadingAtBoxDouble final : public platform::MessageBoxService {
public:
    // Wraps the box service already in place. read_ runs before each box is forwarded, so the
    // reading reflects the state while the box is on screen.
    ReadingAtBoxDouble(std::shared_ptr<platform::MessageBoxService> inner, std::function<std::string()> read)
        : inner_(std::move(inner)), read_(std::move(read)) {}
    platform::MsgAnswer show(const platform::MessageBoxRequest& request) override {
        seen.push_back(read_());
        return inner_->show(request);
    }
    // One reading per box shown, in order.
    std::vector<std::string> seen;

private:
    std::shared_ptr<platform::MessageBoxService> inner_;
    std::function<std::string()> read_;
};

} // namespace

TEST_F(ServerValidationTest, APickedDatabaseThatIsNoProductDatabaseIsRefusedAndNothingIsStored) {
    sandbox.addOperator("OP1", "SECRET1");
    // A second database on the same server that holds no product tables.
    const test::PostgresDatabase other(*postgres);
    FrmPasswordWindow& w = show(true);
    // Taken after show(), so whatever start-up writes is part of the baseline.
    const std::string before = storedSettings();
    const auto atBox =
        std::make_shared<ReadingAtBoxDouble>(sandbox.userInterface().boxes, [&] { return storedSettings(); });
    sandbox.userInterface().boxes = atBox;
    pick(w, other.name());
    EXPECT_TRUE(steps->databasePicked());
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text, "Selected Database is not Valid.Please Select another database.");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::None);
    // Checked first, written only once every check agreed: nothing moved while the refusal was shown.
    ASSERT_FALSE(atBox->seen.empty());
    for (const std::string& seen : atBox->seen)
        EXPECT_EQ(seen, before);
    EXPECT_EQ(storedSettings(), before) << "a refused OK leaves the stored settings as they were";
    EXPECT_FALSE(eventSignalled());
}

TEST_F(ServerValidationTest, AUserWithoutThePrivilegeIsRefusedAndNothingIsStored) {
    sandbox.addOperator("OP1", "SECRET1");
    // The product's connection strings name a role that may count the operators but not sign them on.
    const std::string role = "r" + database->name();
    database->execute("CREATE ROLE " + role + " LOGIN PASSWORD 'Role-pw1'");
    database->execute("GRANT CONNECT ON DATABASE " + database->name() + " TO " + role);
    // SELECT on only these two tables lets the role count the operators but not complete the
    // sign-on.
    database->execute("GRANT SELECT ON operator_count, schema_version TO " + role);
    for (const char* key : {kConnectionKey, kBackupKey})
        for (const char* name : {"HISTORYOS", "DOWNLOADOS", "M50007OS"})
            platform::RegistryStore::setValue(key, name,
                                              "Provider=SQLOLEDB;Data Source=" + postgres->host +
                                                  ";Initial Catalog=" + database->name() +
                                                  ";User ID=" + role + ";Password=Role-pw1;");
    FrmPasswordWindow& w = show(true);
    const std::string before = storedSettings();
    typeEntry(w, "op1", "secret1");
    QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    EXPECT_EQ(lastBox().text,
              "Current SQL user does not have sufficient privilege to complete this operation. "
              "Tools like SQL server Management studio can be used to change the privilege level "
              "of SQL users");
    EXPECT_EQ(lastBox().title, "");
    EXPECT_EQ(storedSettings(), before);
    EXPECT_FALSE(eventSignalled());
    // The dialog is unloaded before the role is dropped. The revokes come first because PostgreSQL
    // refuses to drop a role that still holds privileges.
    dialog->Unload();
    database->execute("REVOKE ALL ON operator_count, schema_version FROM " + role);
    database->execute("REVOKE ALL ON DATABASE " + database->name() + " FROM " + role);
    database->execute("DROP ROLE " + role);
}

TEST_F(ServerValidationTest, AServerThatCannotBeReachedIsRefused) {
    sandbox.addOperator("OP1", "SECRET1");
    // The dialog as start-up left it, while its server stopped answering: the product's data source now
    // points at a port nobody listens on (read first by the check).
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    // Port 1 is written to the data source, which the check reads first, so the connection attempt
    // fails.
    sources.set("SqlVarnel", "Port", "1");
    sources.save();
    // Builds the dialog from a scene instead of show(), as if start-up had already loaded it
    // against the server.
    test::DialogScene scene;
    scene.loaded = true;
    scene.connection.gODBC = 1;
    scene.connection.formed.g_ODBCServer = postgres->host;
    scene.connection.formed.g_ODBCUserId = postgres->user;
    scene.connection.formed.g_ODBCPassword = postgres->password;
    scene.m_strChangeDBName = database->name();
    test::makeDialog(dialog, steps, scene);
    steps->Component(request.get());
    FrmPasswordWindow& w = *dialog->window();
    // setText and a direct BtnOK_Click are enough here, because only the connection failure is
    // under test.
    w.TxtUserName->setText("OP1");
    w.TxtUserPassword->setText("SECRET1");
    dialog->BtnOK_Click();
    EXPECT_EQ(lastBox().text,
              "Unable to connect to Varnel database server. This may be because SQL server is "
              "stopped or you do not have access privileges to connect to Varnel Server");
    EXPECT_EQ(lastBox().icon, platform::MsgIcon::Critical);
    // The refusal leaves the dialog loaded.
    EXPECT_TRUE(dialog->isLoaded());
}
