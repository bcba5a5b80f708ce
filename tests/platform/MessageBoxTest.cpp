/*
 * Tests the message box service behind MsgBox. A scripted service records each request and answers
 * from a queue of set answers, falling back to the first button when the queue is empty. Each
 * thread has its own service; a thread with none set gets a default that prints "title: text" to
 * standard error. Under a Qt widget application, the default shows a real QMessageBox. A timer in
 * that box's event loop finds the box, checks it and clicks a button. Each test puts the thread's
 * service back to the default in TearDown.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace varnel::platform;

// Leaves the thread's service as it found it: the default one, made afresh.
class MessageBoxTest : public ::testing::Test {
protected:
    // Passing nullptr restores a fresh default; the thread test below shows the result is not a
    // ScriptedMessageBox.
    void TearDown() override { setMessageBoxService(nullptr); }
};

TEST_F(MessageBoxTest, ScriptedBoxRecordsEveryBoxAndAnswersFromTheQueue) {
    const auto scripted = std::make_shared<ScriptedMessageBox>();
    setMessageBoxService(scripted);
    // Answers are used in the order queued. The third MsgBox finds the queue empty and gets OK,
    // the first button of its set.
    scripted->setNextAnswer(MsgAnswer::No);
    scripted->setNextAnswer(MsgAnswer::Cancel);

    EXPECT_EQ(MsgBox("Save?", MsgButtons::YesNoCancel, MsgIcon::Question, "Sign-on"), MsgAnswer::No);
    EXPECT_EQ(MsgBox("Really?", MsgButtons::OKCancel, MsgIcon::Exclamation, "Sign-on"), MsgAnswer::Cancel);
    EXPECT_EQ(MsgBox("Done", MsgButtons::OK, MsgIcon::Information, "Note"), MsgAnswer::OK);

    ASSERT_EQ(scripted->shown().size(), 3u);
    const MessageBoxRequest& first = scripted->shown()[0];
    EXPECT_EQ(first.text, "Save?");
    EXPECT_EQ(first.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(first.icon, MsgIcon::Question);
    EXPECT_EQ(first.title, "Sign-on");
    EXPECT_EQ(scripted->shown()[2].title, "Note");
}

TEST_F(MessageBoxTest, EmptyQueueAnswersWithTheFirstButton) {
    const std::pair<MsgButtons, MsgAnswer> cases[] = {
        {MsgButtons::OK, MsgAnswer::OK},
        {MsgButtons::OKCancel, MsgAnswer::OK},
        {MsgButtons::AbortRetryIgnore, MsgAnswer::Abort},
        {MsgButtons::YesNoCancel, MsgAnswer::Yes},
        {MsgButtons::YesNo, MsgAnswer::Yes},
        {MsgButtons::RetryCancel, MsgAnswer::Retry},
    };
    ScriptedMessageBox scripted;
    for (const auto& [buttons, answer] : cases) {
        SCOPED_TRACE(static_cast<int>(buttons));
        // A service used directly, without setMessageBoxService, gives the same first-button
        // answers.
        EXPECT_EQ(scripted.show({"text", buttons, MsgIcon::None, "title"}), answer);
    }
}

TEST_F(MessageBoxTest, EachThreadHasItsOwnServiceAndTheDefaultFallsBackToText) {
    const auto mine = std::make_shared<ScriptedMessageBox>();
    setMessageBoxService(mine);

    std::optional<MsgAnswer> answer;
    testing::internal::CaptureStderr();
    // The new thread never set a service, so it uses the default. That default prints to stderr
    // and answers Retry, the first button of RetryCancel.
    std::thread([&] {
        answer = MsgBox("No database", MsgButtons::RetryCancel, MsgIcon::Critical, "Sign-on");
    }).join();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, MsgAnswer::Retry);
    EXPECT_NE(printed.find("Sign-on: No database"), std::string::npos) << printed;
    // The box shown on the other thread must not appear in this thread's service.
    EXPECT_TRUE(mine->shown().empty()) << "another thread's box reached this thread's service";

    setMessageBoxService(nullptr);
    EXPECT_EQ(dynamic_cast<ScriptedMessageBox*>(&messageBoxService()), nullptr);
}

// The default service on a Qt application: a real QMessageBox, answered by clicking one of its buttons.
class DefaultMessageBoxTest : public MessageBoxTest {
protected:
    void SetUp() override {
        // Creates a QApplication only when none exists. It uses the offscreen platform unless one
        // is already chosen, so no display is needed.
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            application_ = std::make_unique<QApplication>(argc_, argv_);
        }
        // QMessageBox needs a widget application; a bare QCoreApplication made elsewhere cannot
        // show one.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "a non-widget Qt application already runs";
    }
    void TearDown() override {
        // The thread's service is reset before the application it may use is destroyed.
        MessageBoxTest::TearDown();
        application_.reset();
    }

private:
    // QApplication keeps references to argc and argv for its whole life, so they have static
    // storage.
    static inline char name_[] = "platform_tests";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;
    std::unique_ptr<QApplication> application_;
};

// Returns null until the box is visible; the timer slot simply tries again on its next tick.
QMessageBox* visibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST_F(DefaultMessageBoxTest, ShowsTheRequestAndReturnsTheClickedButton) {
    struct Case {
        MsgButtons buttons;
        MsgIcon icon;
        QMessageBox::StandardButtons expectedButtons;
        QMessageBox::StandardButton expectedDefault;
        QMessageBox::Icon expectedIcon;
        QMessageBox::StandardButton click;
        MsgAnswer answer;
    };
    const Case cases[] = {
        {MsgButtons::YesNoCancel, MsgIcon::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes, QMessageBox::Question, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::AbortRetryIgnore, MsgIcon::Critical,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
         QMessageBox::Critical, QMessageBox::Ignore, MsgAnswer::Ignore},
        {MsgButtons::OKCancel, MsgIcon::Exclamation, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         QMessageBox::Warning, QMessageBox::Cancel, MsgAnswer::Cancel},
        {MsgButtons::RetryCancel, MsgIcon::Information, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::Retry, QMessageBox::Information, QMessageBox::Retry, MsgAnswer::Retry},
        {MsgButtons::YesNo, MsgIcon::None, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         QMessageBox::NoIcon, QMessageBox::Yes, MsgAnswer::Yes},
        {MsgButtons::OK, MsgIcon::None, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoIcon,
         QMessageBox::Ok, MsgAnswer::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        bool seen = false;
        // MsgBox blocks in the box's own event loop, so this 10 ms timer fires inside that loop
        // and acts for the user.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QMessageBox* box = visibleMessageBox();
            if (!box)
                return;
            // Stops first, so no later tick inspects or clicks a box that is already answered.
            answerer.stop();
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Sign-on");
            EXPECT_EQ(box->text(), "Connect again?");
            EXPECT_EQ(box->standardButtons(), c.expectedButtons);
            // The default button is the first of the set, the same rule the scripted box follows
            // with an empty queue.
            EXPECT_EQ(box->defaultButton(), box->button(c.expectedDefault));
            // Exclamation maps to QMessageBox::Warning and None to NoIcon.
            EXPECT_EQ(box->icon(), c.expectedIcon);
            box->button(c.click)->click();
        });
        answerer.start();

        EXPECT_EQ(MsgBox("Connect again?", c.buttons, c.icon, "Sign-on"), c.answer);
        // Confirms the slot found the box and did not leave MsgBox to return by some other path.
        EXPECT_TRUE(seen);
    }
}

} // namespace
