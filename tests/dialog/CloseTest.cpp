// Closing the dialog: Exit, Esc, the close box and unloads, the unload event, and ending the
// database-holding program.

#include "DialogFixture.h"
#include "TestProcess.h"

#include "dialog/KillProcess.h"
#include "outside/Utility.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace varnel;

namespace {

// Fixture that adds two helpers to the shared dialog test. One writes the release option that the
// Exit path reads. The other leaves a dialog object as an accepted OK and the control's unload
// leave it.
class CloseTest : public test::DialogTest {
protected:
    // Writes Download32/ReleaseDB_Option through the INI component, created by class id, so the
    // dialog reads the value the same way it does in use.
    static void setReleaseOption(const std::string& value) {
        platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile)
            ->ini_put("Download32", "ReleaseDB_Option", value);
    }

    // What the control does after a sign-on that the session service refused: unload, show again.
    void signOnAcceptedByTheDialog() {
        // The operator is stored upper case, but the name and password below are typed lower case,
        // and the steps still expect the sign-on to be accepted.
        sandbox.addOperator("OP1", "SECRET1");
        FrmPasswordWindow& w = show(true);
        QTest::keyClicks(w.TxtUserName, "op1");
        w.TxtUserPassword->setFocus();
        QTest::keyClicks(w.TxtUserPassword, "secret1");
        QTest::mouseClick(w.BtnOK, Qt::LeftButton);
        // The event is the waiting control's signal that the dialog is done. The Unload that
        // follows plays the control's part.
        ASSERT_TRUE(eventSignalled());
        dialog->Unload();
        // After an accepted OK and an unload, UserCancelled stays false.
        // AnUnloadAfterARefusedSignOn checks that a later showing of this same object does not
        // inherit it.
        ASSERT_EQ(dialog->UserCancelled(), platform::vbFalse);
        // Clears the event so that eventSignalled() in the next showing reports only what happens
        // there.
        platform::ResetEvent(event);
    }
};

// One way of closing: whether show() gets an event, the closing action, and whether the dialog,
// with its login request, is expected to stay loaded afterwards.
struct CloseCase {
    const char* name;
    bool withEvent;
    std::function<void(FrmPassword&, FrmPasswordWindow&)> close;
    bool staysLoaded;
};

// All four actions take both the form and its window so they fit one std::function signature. Each
// uses only the one it needs.
void pressExit(FrmPassword&, FrmPasswordWindow& w) {
    QTest::mouseClick(w.BtnExit, Qt::LeftButton);
}
void pressEsc(FrmPassword&, FrmPasswordWindow& w) {
    QTest::keyClick(w.TxtUserName, Qt::Key_Escape);
}
void closeBox(FrmPassword&, FrmPasswordWindow& w) {
    w.close();
}
void unloadFromCode(FrmPassword& d, FrmPasswordWindow&) {
    d.Unload();
}

} // namespace

TEST_F(CloseTest, EveryWayOutCountsAsCancelledAndEndsTheWait) {
    // Traced through the table: with an event, Exit and Esc keep the dialog loaded. The close box
    // and Unload always unload it, and without an event Exit unloads too. Every row must report
    // cancelled, and must signal the event exactly when one was given.
    const CloseCase cases[] = {
        {"Exit without event", false, pressExit, false},
        {"Exit with event", true, pressExit, true},
        {"Esc with event", true, pressEsc, true},
        {"close box without event", false, closeBox, false},
        {"close box with event", true, closeBox, false},
        {"unload from code with event", true, unloadFromCode, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog object for each case, so no state left by one close leaks into the next.
        dialog.reset();
        // event is positive only once an earlier case has created one. Resetting it keeps
        // eventSignalled() about this case alone.
        if (event > 0)
            platform::ResetEvent(event);
        FrmPasswordWindow& w = show(c.withEvent);
        // The password box loses the focus while the window goes.
        w.TxtUserPassword->setFocus();
        c.close(*dialog, w);
        EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
        EXPECT_EQ(dialog->isLoaded(), c.staysLoaded);
        EXPECT_EQ(eventSignalled(), c.withEvent);
        EXPECT_EQ(steps->loginRequest() != nullptr, c.staysLoaded) << "an unload lets go of the request";
    }
    // While the INI component is registered, no close path may show a message box.
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(CloseTest, AnUnloadAfterARefusedSignOnStillCountsAsCancelled) {
    // Mended: OK used to leave its mark for the next showing of the same dialog object.
    signOnAcceptedByTheDialog();
    show(true);
    dialog->Unload();
    EXPECT_EQ(dialog->UserCancelled(), platform::vbTrue);
    EXPECT_TRUE(eventSignalled()) << "the waiting control learns of the end";
}

// The option must equal the string "1". "01", "yes", "0" and "1x" all leave the program running,
// so neither a numeric parse nor a prefix match is in play.
TEST_F(CloseTest, OnlyAReleaseOptionOfExactlyOneEndsTheDatabaseProgram) {
    for (const auto& [option, ends] : std::initializer_list<std::pair<const char*, bool>>{
             {"1", true}, {"01", false}, {"yes", false}, {"0", false}, {"1x", false}}) {
        SCOPED_TRACE(option);
        setReleaseOption(option);
        // Starts a process of that name, so that killed() and running() report what Exit did to
        // it.
        test::TestProcess trellin("Trellin.exe");
        dialog.reset();
        FrmPasswordWindow& w = show();
        QTest::mouseClick(w.BtnExit, Qt::LeftButton);
        if (ends)
            EXPECT_TRUE(trellin.killed());
        else
            EXPECT_TRUE(trellin.running());
        // Every value, whether it ends the program or not, is traced as "strReleaseOption ="
        // followed directly by the value.
        EXPECT_NE(sandbox.traceText().find(std::string("strReleaseOption =") + option), std::string::npos);
    }
}

// Even with the option set to "1", an accepted OK leaves the database program running; ending it
// belongs to the Exit path.
TEST_F(CloseTest, ASuccessfulOkEndsNothing) {
    sandbox.addOperator("OP1", "SECRET1");
    setReleaseOption("1");
    test::TestProcess trellin("Trellin.exe");
    FrmPasswordWindow& w = show();
    QTest::keyClicks(w.TxtUserName, "op1");
    w.TxtUserPassword->setFocus();
    QTest::keyClicks(w.TxtUserPassword, "secret1");
    // Return in the password box works as OK here.
    QTest::keyClick(w.TxtUserPassword, Qt::Key_Return);
    EXPECT_FALSE(dialog->isLoaded()) << "without an event OK unloads the dialog";
    EXPECT_EQ(dialog->UserCancelled(), platform::vbFalse);
    EXPECT_TRUE(trellin.running());
}

TEST(KillProcessTest, EndsTheUsersProcessesOfThatNameInAnyCase) {
    test::TestProcess exact("Trellin.exe");
    test::TestProcess otherCase("TRELLIN.EXE");
    test::TestProcess longer("oldTrellin.exe");
    test::TestProcess suffixed("Trellin.exe.bak");
    test::TestProcess shorter("rellin.exe");
    // An empty name must match nothing: the exact-name process is still running afterwards.
    dialog::KillProcess("");
    EXPECT_TRUE(exact.running());
    // Only a whole-name match ignoring case ends a process. A prefix ("old"), a suffix (".bak") or
    // a shorter name ("rellin.exe") does not.
    dialog::KillProcess("Trellin.exe");
    EXPECT_TRUE(exact.killed());
    EXPECT_TRUE(otherCase.killed()) << "file names compare without regard to case";
    EXPECT_TRUE(longer.running()) << "a program whose name only ends in it is another program";
    EXPECT_TRUE(suffixed.running());
    EXPECT_TRUE(shorter.running());
}

TEST(KillProcessTest, LeavesOtherUsersProcessesAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    // The uid the test calls nobody. Starting the process under it makes it belong to another user
    // than the test.
    constexpr uid_t nobody = 65534;
    test::TestProcess others("Trellin.exe", nobody);
    ASSERT_TRUE(others.running());
    dialog::KillProcess("Trellin.exe");
    EXPECT_TRUE(others.running());
}

// With the INI class unregistered, start-up and the Exit path each show one box, and the dialog
// still unloads.
TEST_F(CloseTest, WithoutTheIniObjectStartUpAndUnloadReportTheirErrors) {
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_clsIniFile);
    FrmPasswordWindow& w = show();
    QTest::mouseClick(w.BtnExit, Qt::LeftButton);
    const auto& boxes = sandbox.messageBoxes().shown();
    // Exactly two boxes: the first from showing the dialog, the second from the unload handler's
    // error.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unable to instantiate System utility!");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Critical);
    EXPECT_EQ(boxes[0].title, support::kDefaultMessageTitle);
    // The error box text is the error number, a carriage return, then the description, titled with
    // the handler's name.
    EXPECT_EQ(boxes[1].text, "429\rActiveX component can't create object");
    EXPECT_EQ(boxes[1].title, "Form_Unload");
    EXPECT_FALSE(dialog->isLoaded());
}
