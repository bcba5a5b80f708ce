// The two entry boxes under the keyboard, Enter, the default button and the accelerators.

#include "DialogFixture.h"

#include "components/session/MessageTexts.h"
#include "fixtures/TempDir.h"
#include "outside/MessageText.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace varnel;

namespace {

// Adds nothing to DialogTest; each test gets the fixture's sandbox, request and steps, and opens
// the form with show().
class KeysTest : public test::DialogTest {};

// Takes the shortcut events of one widget and counts them, so that its click handler does not run.
class ShortcutCatcher final : public QObject {
public:
    // How many Shortcut events this filter has swallowed since it was installed; a test reads it
    // to see that an accelerator reached the widget.
    int caught = 0;

protected:
    // Returning true for a Shortcut event stops it before the button sees it, so the accelerator
    // is counted but no click follows; every other event type returns false and is delivered as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        ++caught;
        return true;
    }
};

} // namespace

// Each case types its keys into an emptied, focused box, and kept is what must remain after each
// key is upper-cased or dropped. For example "pa'ss1" loses its apostrophe and becomes "PASS1",
// and three apostrophes leave nothing.
TEST_F(KeysTest, TypedLettersTurnUpperCaseAndApostrophesAreDropped) {
    FrmPasswordWindow& w = show();
    struct Case {
        QLineEdit* box;
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {w.TxtUserName, "o'neil 7a-b", "ONEIL 7A-B"},
        {w.TxtUserName, "'''", ""},
        {w.TxtUserPassword, "pa'ss1", "PASS1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.box->clear();
        c.box->setFocus();
        QTest::keyClicks(c.box, c.typed);
        EXPECT_EQ(c.box->text(), c.kept);
    }
    // Relies on the last case: "PASS1" leaves five characters in the password box, hence five
    // stars.
    EXPECT_EQ(w.TxtUserPassword->displayText(), "*****") << "the password box shows only stars";

    w.TxtUserName->clear();
    w.TxtUserName->setFocus();
    // A single key event carrying a non-ASCII letter shows that upper-casing follows Unicode case
    // mapping, turning "ë" into "Ë".
    QTest::sendKeyEvent(QTest::Click, w.TxtUserName, Qt::Key_Ediaeresis, QString::fromUtf8("ë"),
                        Qt::NoModifier);
    EXPECT_EQ(w.TxtUserName->text(), QString::fromUtf8("Ë")) << "beyond ASCII too";
}

// The name box holds 25 characters, so 30 typed letters leave 25. The password box holds 10, so of
// the 12 letters typed only "ABCDEFGHIJ" remain.
TEST_F(KeysTest, TheBoxesRefuseMoreThanTheirMaximumLength) {
    FrmPasswordWindow& w = show();
    QTest::keyClicks(w.TxtUserName, QString(30, 'a'));
    EXPECT_EQ(w.TxtUserName->text(), QString(25, 'A'));
    w.TxtUserPassword->setFocus();
    QTest::keyClicks(w.TxtUserPassword, "abcdefghijkl");
    EXPECT_EQ(w.TxtUserPassword->text(), "ABCDEFGHIJ");
}

// Ctrl+V inserts the clipboard text as it is. Upper-casing and apostrophe removal act only on
// typed keys, so the pasted "o'neil" keeps its lower case and its apostrophe.
TEST_F(KeysTest, APasteIsNotFiltered) {
    FrmPasswordWindow& w = show();
    QApplication::clipboard()->setText("o'neil");
    QTest::keyClick(w.TxtUserName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.TxtUserName->text(), "o'neil");
}

// Tab and Shift+Tab move the focus between the boxes, and each time a box gains the focus its
// whole text is selected.
TEST_F(KeysTest, EnteringABoxSelectsItsWholeText) {
    FrmPasswordWindow& w = show();
    QTest::keyClicks(w.TxtUserName, "op1");
    QTest::keyClick(w.TxtUserName, Qt::Key_Tab);
    QTest::keyClicks(w.TxtUserPassword, "secret");
    QTest::keyClick(w.TxtUserPassword, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(w.TxtUserName->selectedText(), "OP1");
    // Clearing the selection first means the check on the name box below can only pass if this new
    // focus-in selects the text again.
    w.TxtUserName->deselect();
    w.TxtUserPassword->setFocus(); // from code: the box itself selects nothing on its own
    EXPECT_EQ(w.TxtUserPassword->selectedText(), "SECRET");
    w.TxtUserName->setFocus();
    EXPECT_EQ(w.TxtUserName->selectedText(), "OP1");
}

// With an empty name, Enter shows the information box with text 1005 and leaves the focus in the
// name box. Once a name is typed, Enter moves the focus to the password box instead and does not
// press OK.
TEST_F(KeysTest, EnterInTheNameBoxMovesOnOrAsksForAName) {
    FrmPasswordWindow& w = show();
    QSignalSpy okPresses(w.BtnOK, &QPushButton::clicked);

    QTest::keyClick(w.TxtUserName, Qt::Key_Return);
    const auto& boxes = sandbox.messageBoxes().shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, components::defaultMessageText(1005));
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Information);
    EXPECT_EQ(boxes[0].title, support::kDefaultMessageTitle);
    EXPECT_EQ(QApplication::focusWidget(), w.TxtUserName);

    QTest::keyClicks(w.TxtUserName, "op1");
    QTest::keyClick(w.TxtUserName, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.TxtUserPassword);
    EXPECT_EQ(w.TxtUserName->text(), "OP1") << "the Enter key itself is discarded";
    // A second Enter that finds a name shows no further box.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(okPresses.count(), 0);
}

// A messages.ini in the sandbox folder with a [Messages] section replaces the text for id 1005.
// Ids the file lacks still get their built-in default, as 616 does, and an id with no default
// gives an empty string, as 4711 does.
TEST_F(KeysTest, MessageTextsComeFromTheProductsMessagesFile) {
    test::writeFile(sandbox.dir() / "messages.ini", "[Messages]\n1005=Bitte Bedienernamen eingeben.\n");
    FrmPasswordWindow& w = show();
    // The keypad Enter key takes the same path as Return.
    QTest::keyClick(w.TxtUserName, Qt::Key_Enter);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].text, "Bitte Bedienernamen eingeben.");
    EXPECT_EQ(components::MessageText().GetMessageText(616), components::defaultMessageText(616));
    EXPECT_EQ(components::MessageText().GetMessageText(4711), "");
}

// With the message-text class unregistered, creating it fails with error 429. The key handler
// reports this in a critical box titled with its own name, the number and description separated by
// "\r", and also writes the error to the trace.
TEST_F(KeysTest, WithoutTheMessageTextObjectTheNameBoxReportsTheError) {
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_MessageText);
    FrmPasswordWindow& w = show();
    QTest::keyClick(w.TxtUserName, Qt::Key_Return);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, "429\rActiveX component can't create object");
    EXPECT_EQ(box.icon, platform::MsgIcon::Critical);
    EXPECT_EQ(box.title, "TxtUserName_KeyPress");
    EXPECT_NE(sandbox.traceText().find("TxtUserName_KeyPress: ERROR 429"), std::string::npos);
}

// OK is the default button only while the password box has the focus. Enter in the name box moves
// the focus there, so OK becomes the default; moving back to the name box takes the default away
// again, and Enter there presses nothing.
TEST_F(KeysTest, EnterPressesOkOnlyWhileThePasswordBoxHasTheFocus) {
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    QSignalSpy okPresses(w.BtnOK, &QPushButton::clicked);
    QTest::keyClicks(w.TxtUserName, "op1");
    QTest::keyClick(w.TxtUserName, Qt::Key_Return);
    EXPECT_TRUE(w.BtnOK->isDefault());
    w.TxtUserName->setFocus();
    EXPECT_FALSE(w.BtnOK->isDefault()) << "leaving the password box takes the default away";
    QTest::keyClick(w.TxtUserName, Qt::Key_Return);
    EXPECT_EQ(okPresses.count(), 0);

    // "secret1" is typed in lower case and stored as "SECRET1", which matches the operator added
    // above, so the sign-on succeeds.
    QTest::keyClicks(w.TxtUserPassword, "secret1");
    QTest::keyClick(w.TxtUserPassword, Qt::Key_Return);
    EXPECT_EQ(okPresses.count(), 1);
    EXPECT_TRUE(eventSignalled()) << "a sign-on with a password ends the dialog";
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1") << "OK writes the hybrid option";
    EXPECT_EQ(dialog->UserCancelled(), platform::vbFalse);
}

// A LOGIN with the wrong password raises the attempt count, so the form opens showing the retry
// hint with the request's operator name. One Backspace in the name box hides the hint and, because
// a server provider is set, shows the data-source line again.
TEST_F(KeysTest, AnyKeyInTheNameBoxClearsTheRetryHint) {
    sandbox.addOperator("OP1", "SECRET1");
    request->put_OperatorName("op1");
    request->put_Password("WRONG");
    auto manager = platform::newObject<outside::IConnector>(outside::CLSID_Connector)->get_SessionManager();
    ASSERT_FALSE(manager->LOGIN(request));
    ASSERT_GT(request->get_AttemptCount(), 0);
    serverProvider({"Download"});

    FrmPasswordWindow& w = show();
    EXPECT_TRUE(w.lblMessage2->isVisible());
    EXPECT_EQ(w.lblMessage2->text(), "Invalid Logon Attempt.  Try Again.");
    EXPECT_EQ(w.TxtUserName->text(), "OP1") << "the request's operator, upper-cased";
    // The line is hidden here so the final check proves that the key press itself brought it back.
    w.lbDSNname->hide();
    QTest::keyClick(w.TxtUserName, Qt::Key_Backspace);
    EXPECT_FALSE(w.lblMessage2->isVisible());
    EXPECT_TRUE(w.lbDSNname->isVisible()) << "with a server provider the data-source line comes back";
}

TEST_F(KeysTest, EscEnterAndTheAcceleratorsPressTheirButtons) {
    sandbox.addOperator("OP1", "SECRET1");
    FrmPasswordWindow& w = show(true);
    QSignalSpy okPresses(w.BtnOK, &QPushButton::clicked);
    QSignalSpy exitPresses(w.BtnExit, &QPushButton::clicked);
    // Installed on cmdDatabase, so the count proves that Alt+D is routed to that button.
    ShortcutCatcher databaseShortcuts;
    w.cmdDatabase->installEventFilter(&databaseShortcuts);

    // An accelerator clicks its button a moment later, as a click the operator sees.
    QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(exitPresses.wait(2000));
    EXPECT_TRUE(eventSignalled());
    QTest::keyClick(w.TxtUserName, Qt::Key_Escape);
    // Escape reaches Exit at once, with no wait: the count is 2 right after the key.
    EXPECT_EQ(exitPresses.count(), 2);
    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(databaseShortcuts.caught, 1);
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(okPresses.wait(2000));
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].text, components::defaultMessageText(1005))
        << "OK with no name asks for one";

    // Enter on a button that has the focus presses that button.
    w.BtnExit->setFocus();
    QTest::keyClick(w.BtnExit, Qt::Key_Return);
    EXPECT_EQ(exitPresses.count(), 3);
    // The OK count stays at 1 because Enter goes to the focused Exit button, not to the default
    // button.
    EXPECT_EQ(okPresses.count(), 1);
}
