/*
 * Tests ctlLogin's Show and newSession paths against a product sandbox that holds operator OP1,
 * records sign-on rows and message boxes, and keeps the trace text. Sign-on comes either from the
 * command line with /NoLoginScreen or from the FrmPasswordWindow dialog, which a DialogDriver
 * works through queued steps, one per showing. Each test builds a fresh control after the driver
 * is queued, then checks LoginComplete, OperatorCancelled, the session handed out, the rows
 * journaled and that no login window survives.
 */
#include "components/session/SessionService.h"
#include "control/ctlLogin.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/ProductSandbox.h"
#include "fixtures/RecordingLogger.h"
#include "outside/Logger.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/System.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include "DialogDriver.h"
#include "platform/com/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;
using test::DialogDriver;

namespace {

constexpr const char* kMaxAttemptsText = "The maximum amount of signon attempts has been exceeded! Please "
                                         "contact your system administrator if you "
                                         "are having trouble with your password.";

std::string hostName() {
    char buffer[256] = {};
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even when
    // gethostname truncates it.
    gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from one operator and fresh module data, so earlier sign-on counts
        // cannot leak into the next test.
        sandbox.addOperator("OP1", "SECRET1");
        support::resetModuleData();
    }
    // Clears any computer-name double a test installed, so later tests read the real host name
    // again.
    void TearDown() override { platform::installComputerNameSource(nullptr); }

    // No login window is left once the windows unloaded from code have gone.
    static bool noLoginWindowLeft() {
        // Flushes deleteLater requests first; without this a window already closed would still be
        // listed by allWidgets and fail the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<FrmPasswordWindow*>(widget))
                return false;
        return true;
    }

    test::ProductSandbox sandbox;
};

} // namespace

TEST_F(ShowTest, CommandLineSignOnNeedsNoDialog) {
    ctlLogin control;
    // The lower-case user name still yields a row naming OP1, so the name is matched and journaled
    // upper-cased.
    control.put_Commandline("/NoLoginScreen=1 /username=op1 /password=SECRET1");
    EXPECT_EQ(control.get_LoginComplete(), 0);
    control.Show();
    // LoginComplete moves from 0 to -1 once Show returns; the refused and cancelled cases below
    // also end at -1, so it marks the end of Show, not success.
    EXPECT_EQ(control.get_LoginComplete(), -1);
    const auto session = control.get_newSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(control.get_OperatorCancelled(), 0);
    EXPECT_TRUE(noLoginWindowLeft());
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
    // The grant is journaled with the session; only Show's dialog path adds the computer's name.
    const auto rows = sandbox.signOns();
    ASSERT_EQ(rows.size(), 1u);
    // With context id 42 the expected row is "42|OP1|<formatted time>|", the field after the last
    // bar left empty.
    EXPECT_EQ(rows[0], std::to_string(session->get_SessionContext()->get_ContextId()) + "|OP1|" +
                           components::formatSessionTime(session->get_SessionTime()) + "|");
}

TEST_F(ShowTest, CommandLineSignOnRefusedLeavesNoSession) {
    ctlLogin control;
    control.put_Commandline("/NoLoginScreen=1 /UserName=OP1 /Password=WRONGPW");
    control.Show();
    EXPECT_EQ(control.get_LoginComplete(), -1);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
    // A refused command-line sign-on shows no box and must leave the typed password out of the
    // trace.
    EXPECT_EQ(sandbox.traceText().find("WRONGPW"), std::string::npos)
        << "the password stays out of the trace";
}

TEST_F(ShowTest, NewSessionBeforeShowRunsTheSignOn) {
    ctlLogin control;
    control.put_Commandline("/NoLoginScreen=1 /UserName=OP1 /Password=SECRET1");
    // Asking for the session before Show runs the command-line sign-on itself, and the next call
    // returns the same object.
    const auto session = control.get_newSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(control.get_LoginComplete(), -1);
    EXPECT_EQ(control.get_newSession(), session) << "a kept session is handed out again";
}

TEST_F(ShowTest, DoNotShowUIReturnsAtOnce) {
    DialogDriver driver;
    ctlLogin control;
    control.put_Commandline("/DoNotShowUI");
    // With /DoNotShowUI, Show ends without showing the dialog, with no session and no journal row.
    control.Show();
    EXPECT_EQ(control.get_LoginComplete(), -1);
    EXPECT_EQ(driver.showings(), 0);
    EXPECT_FALSE(control.get_newSession());
    EXPECT_TRUE(sandbox.signOns().empty());
}

TEST_F(ShowTest, AcceptedSignOnThroughTheDialogIsRecorded) {
    DialogDriver driver;
    driver.then(DialogDriver::signOn("OP1", "SECRET1"));
    ctlLogin control;
    control.put_Commandline("");
    control.Show();
    EXPECT_EQ(driver.showings(), 1);
    EXPECT_EQ(control.get_LoginComplete(), -1);
    EXPECT_EQ(control.get_OperatorCancelled(), 0);
    const auto session = control.get_newSession();
    ASSERT_TRUE(session);
    const auto rows = sandbox.signOns();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], std::to_string(session->get_SessionContext()->get_ContextId()) + "|OP1|" +
                           components::formatSessionTime(session->get_SessionTime()) + "|" + hostName());
    EXPECT_TRUE(noLoginWindowLeft()) << "the dialog is released when the loop ends";
}

TEST_F(ShowTest, AnOperatorNamedBeyondAsciiSignsOnAsTheDialogTypesTheName) {
    sandbox.addOperator("jörg", "SECRET2");
    DialogDriver driver;
    driver.then([](FrmPasswordWindow& w) {
        // Keys as a German keyboard sends them: ö is a key of its own.
        for (const QChar c : QStringLiteral("jörg"))
            QTest::sendKeyEvent(QTest::Click, w.TxtUserName, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        QTest::keyClicks(w.TxtUserPassword, "SECRET2");
        QTest::mouseClick(w.BtnOK, Qt::LeftButton);
    });
    ctlLogin control;
    // No command line is set, so newSession falls through to the dialog.
    const auto session = control.get_newSession();
    ASSERT_TRUE(session);
    // find returns the index of the first bar, which equals the context id's length only if the
    // upper-cased name JÖRG directly follows the id; with id "7" the row starts "7|JÖRG|" and find
    // gives 1.
    EXPECT_EQ(sandbox.signOns().at(0).find("|JÖRG|"),
              std::to_string(session->get_SessionContext()->get_ContextId()).size());
}

TEST_F(ShowTest, CancellingEndsWithoutSession) {
    // The Exit button and the window's close box must both end as a cancel with no row and no box.
    for (auto action : {DialogDriver::pressExit(), DialogDriver::closeBox()}) {
        DialogDriver driver;
        driver.then(action);
        ctlLogin control;
        control.Show();
        EXPECT_EQ(driver.showings(), 1);
        EXPECT_EQ(control.get_LoginComplete(), -1);
        EXPECT_NE(control.get_OperatorCancelled(), 0);
        EXPECT_TRUE(sandbox.signOns().empty());
        EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
    }
}

TEST_F(ShowTest, ThreeRefusalsShowTheMaximumAttemptsMessageOnce) {
    DialogDriver driver;
    for (int i = 0; i < 3; ++i)
        driver.then(DialogDriver::signOn("OP1", "WRONG" + QString::number(i)));
    ctlLogin control;
    control.Show();
    // Each refusal shows the dialog again, three showings in all, and the third refusal ends the
    // loop.
    EXPECT_EQ(driver.showings(), 3);
    ASSERT_EQ(driver.retryHints().size(), 3u);
    // The first showing has no hint; from the second on the invalid-attempt hint is shown.
    EXPECT_EQ(driver.retryHints()[0], "");
    EXPECT_EQ(driver.retryHints()[1], "Invalid Logon Attempt.  Try Again.");
    const auto& boxes = sandbox.messageBoxes().shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kMaxAttemptsText);
    EXPECT_EQ(boxes[0].title, "Varnel 2.0 Downloader");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Critical);
    EXPECT_EQ(control.get_LoginComplete(), -1);
    // Running out of attempts is not a cancel, so OperatorCancelled stays 0.
    EXPECT_EQ(control.get_OperatorCancelled(), 0);
    EXPECT_TRUE(sandbox.signOns().empty());
}

TEST_F(ShowTest, RefusedThenAcceptedOnTheSecondShowing) {
    DialogDriver driver;
    driver.then(DialogDriver::signOn("OP1", "WRONG")).then(DialogDriver::signOn("OP1", "SECRET1"));
    ctlLogin control;
    control.Show();
    // One refusal followed by the right password needs two showings and shows no box.
    EXPECT_EQ(driver.showings(), 2);
    EXPECT_TRUE(control.get_newSession());
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST_F(ShowTest, TheEventSetFromAnotherProcessEndsTheWait) {
    DialogDriver driver;
    int dismissStatus = -1;
    driver.then([&](FrmPasswordWindow&) {
        const std::string command = (test::binDir() / "login-dismiss").string();
        // The helper program runs in its own process while the dialog is up and sets the named
        // dismiss event; status 0 means it got that far.
        dismissStatus = std::system(command.c_str());
    });
    ctlLogin control;
    control.Show();
    EXPECT_EQ(dismissStatus, 0);
    EXPECT_EQ(driver.showings(), 1);
    EXPECT_EQ(control.get_LoginComplete(), -1);
    EXPECT_NE(control.get_OperatorCancelled(), 0) << "a dialog ended from outside counts as cancelled";
}

TEST_F(ShowTest, WithoutItsEventTheDialogRunsModal) {
    // An object of the event's name that is open to others is refused, so no event can be made. Events
    // live in shared memory when there is no runtime folder.
    unsetenv("XDG_RUNTIME_DIR");
    // The name carries the effective user id, so each user gets one such object.
    const std::string name = "/ShellLoginDismiss." + std::to_string(geteuid());
    // O_EXCL makes the open fail when the object already exists, which the assertion reports as a
    // sign-on of the same user running.
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
    ASSERT_GE(fd, 0) << "another sign-on of this user is running";
    // shm_open's mode is cut down by the umask, so fchmod sets 0644 outright to make the object
    // readable by others.
    fchmod(fd, 0644);
    close(fd);
    bool modal = false;
    DialogDriver driver;
    driver.then([&](FrmPasswordWindow& w) {
        // Records modality before signing on, since the window is gone once Show returns.
        modal = w.isModal();
        DialogDriver::signOn("OP1", "SECRET1")(w);
    });
    ctlLogin control;
    control.Show();
    // Unlinked after Show so the object does not stay behind for later runs or tests.
    shm_unlink(name.c_str());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(control.get_newSession());
}

TEST_F(ShowTest, FailingComputerNameStillRecordsTheSignOn) {
    // Test double of the system's name service: the name does not fit.
    platform::installComputerNameSource([](std::string&, std::uint32_t, std::uint32_t& error) {
        // The double reports failure with error 111 and leaves the name untouched.
        error = 111;
        return false;
    });
    DialogDriver driver;
    driver.then(DialogDriver::signOn("OP1", "SECRET1"));
    ctlLogin control;
    control.Show();
    const auto rows = sandbox.signOns();
    ASSERT_EQ(rows.size(), 1u);
    // The text from the last bar on is only "|", so the sign-on was journaled with an empty
    // computer name.
    EXPECT_EQ(rows[0].substr(rows[0].rfind('|')), "|") << "empty computer name";
    EXPECT_NE(sandbox.traceText().find("ERROR 111: A system call returned an error code of 111"),
              std::string::npos);
}

TEST_F(ShowTest, SignOnRunsWithoutOrWithAFailingLogger) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        if (failing) {
            test::RecordingLogger::install();
            // A count far beyond the calls a sign-on makes keeps every logger call failing for the
            // whole pass.
            test::RecordingLogger::failNextCalls() = 1000000;
        } else {
            platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_Logger);
        }
        DialogDriver driver;
        driver.then(DialogDriver::signOn("OP1", "SECRET1"));
        ctlLogin control;
        control.Show();
        EXPECT_TRUE(control.get_newSession());
        if (failing) {
            EXPECT_TRUE(test::RecordingLogger::lines().empty());
        }
    }
    // The sandbox outlives both passes, so one row per pass gives two rows.
    EXPECT_EQ(sandbox.signOns().size(), 2u);
}

TEST_F(ShowTest, ATypedWrongPasswordNeverReachesTheTrace) {
    DialogDriver driver;
    driver.then(DialogDriver::signOn("OP1", "BADPW77")).then(DialogDriver::pressExit());
    ctlLogin control;
    control.Show();
    const std::string trace = sandbox.traceText();
    // The trace holds the line for the login call, which shows the attempt was traced, yet the
    // typed password must not appear in it.
    EXPECT_NE(trace.find("be Set mobjSession = mobjSessionManager.LOGIN(mobjLoginRequest)"),
              std::string::npos);
    EXPECT_EQ(trace.find("BADPW77"), std::string::npos);
}

TEST_F(ShowTest, LanguageFilesReplaceTheDialogsAndTheMessagesTexts) {
    test::writeFile(sandbox.dir() / "lang/9/Shell32.Login.tbl",
                    "[Strings]\nFrmPassword=9>Anmeldung\"\nFrmPassword.lblOperator=9>Bediener:\"\n");
    test::writeFile(sandbox.dir() / "lang/9/texts.ini",
                    "[Common]\nI18N_11=9>Zu viele Versuche.\"\nI18N_12=9>Varnel Titel\"\n");
    QString caption, label;
    DialogDriver driver;
    driver.then([&](FrmPasswordWindow& w) {
        caption = w.windowTitle();
        label = w.lblOperator->text();
        // Reads the texts before the first bad sign-on; two more refusals then reach the attempt
        // limit and its box.
        DialogDriver::signOn("OP1", "BAD1")(w);
    });
    driver.then(DialogDriver::signOn("OP1", "BAD2")).then(DialogDriver::signOn("OP1", "BAD3"));
    ctlLogin control;
    control.Show();
    EXPECT_EQ(caption, "Anmeldung");
    EXPECT_EQ(label, "Bediener:");
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].text, "Zu viele Versuche.");
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].title, "Varnel Titel");
}
