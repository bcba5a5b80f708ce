// The Qt user interface: the data-source prompt, the file dialog and the message box, driven offscreen
// as an operator would.

#include "fixtures/OdbcSandbox.h"

#include "platform/interaction/MessageBox.h"
#include "platform/system/System.h"
#include "platform/ui/Announcements.h"
#include "platform/ui/QtUserInterface.h"
#include "platform/vb/Error.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// Runs action on the modal dialog of type T once it is up.
template <class T> void whenShown(std::function<void(T&)> action) {
    // The timer's parent is the application, so it outlives whenShown; it keeps firing every 5 ms
    // inside the modal dialog's own event loop until the dialog shows.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(widget);
            if (dialog && dialog->isVisible()) {
                // The timer is stopped before action runs so it cannot fire again during it;
                // deleteLater is used because the timer is deleted from within its own slot.
                timer->stop();
                timer->deleteLater();
                action(*dialog);
                return;
            }
        }
    });
    timer->start();
}

class PlatformDialogs : public DataSourceTest {
protected:
    // Clearing the sandbox's doubles sends the calls on to the real Qt dialogs.
    PlatformDialogs() {
        // The Qt dialogs themselves, not the sandbox's doubles.
        sandbox.userInterface().boxes = nullptr;
        sandbox.userInterface().files = nullptr;
        sandbox.userInterface().prompt = nullptr;
    }
    // The window the dialogs are modal to.
    QWidget window;
};

TEST_F(PlatformDialogs, ThePromptListsTheDataSourcesAndReturnsTheChoice) {
    addSqliteDataSource();
    whenShown<QDialog>([](QDialog& dialog) {
        auto* sources = dialog.findChild<QComboBox*>("dataSource");
        ASSERT_NE(sources, nullptr);
        EXPECT_GE(sources->findText("Download"), 0);
        sources->setCurrentIndex(sources->findText("SqlVarnel"));
        dialog.findChild<QLineEdit*>("userId")->setText("op");
        dialog.findChild<QLineEdit*>("password")->setText("p;w");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // The password contains a semicolon, so it comes back wrapped in braces within the connection
    // string.
    EXPECT_EQ(platform::promptForDataSource(&window), "DSN=SqlVarnel;UID=op;PWD={p;w};");

    // A rejected prompt gives std::nullopt.
    whenShown<QDialog>([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(platform::promptForDataSource(&window), std::nullopt);
}

TEST_F(PlatformDialogs, TheFileDialogAnswersInStoredFormAndCancelRaises32755) {
    fs::create_directories(sandbox.dir() / "drive_c" / "Data");
    writeFile(sandbox.dir() / "drive_c" / "Data" / "Download.mdb", "");
    platform::CommonDialog dialogControl;
    dialogControl.CancelError = true;
    // The stored form c:\data reaches the Data folder, which the check on dirName confirms.
    dialogControl.InitDir = "c:\\data";
    dialogControl.Filter = "Change Database|download.mdb|All Files|*.*";
    dialogControl.FilterIndex = 1;
    // cdlOFNNoChangeDir is why the working folder must be unchanged afterwards.
    dialogControl.Flags = platform::cdlOFNFileMustExist | platform::cdlOFNNoChangeDir;
    const fs::path before = fs::current_path();

    whenShown<QFileDialog>([](QFileDialog& fileDialog) {
        EXPECT_EQ(fileDialog.directory().dirName(), "Data");
        fileDialog.selectFile("Download.mdb");
        static_cast<QDialog&>(fileDialog).accept();
    });
    dialogControl.ShowOpen(&window);
    // FileName comes back in stored form with the spelling found on disk.
    EXPECT_EQ(dialogControl.FileName, "c:\\Data\\Download.mdb");
    EXPECT_EQ(dialogControl.FileTitle, "Download.mdb");
    EXPECT_EQ(fs::current_path(), before);

    // With CancelError set, a cancel raises Error 32755 instead of returning.
    whenShown<QFileDialog>([](QFileDialog& fileDialog) { fileDialog.reject(); });
    try {
        dialogControl.ShowOpen(&window);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& err) {
        EXPECT_EQ(err.number(), 32755);
    }
}

QMessageBox* visibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST_F(PlatformDialogs, TheMessageBoxShowsTheRequestAndReturnsTheClickedButton) {
    struct Case {
        platform::MsgButtons buttons;
        platform::MsgIcon icon;
        QMessageBox::StandardButtons expectedButtons;
        QMessageBox::StandardButton expectedDefault;
        QMessageBox::Icon expectedIcon;
        QMessageBox::StandardButton click;
        platform::MsgAnswer answer;
    };
    const Case cases[] = {
        {platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::No, platform::MsgAnswer::No},
        {platform::MsgButtons::AbortRetryIgnore, platform::MsgIcon::Critical,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
         QMessageBox::Critical, QMessageBox::Ignore, platform::MsgAnswer::Ignore},
        {platform::MsgButtons::OKCancel, platform::MsgIcon::Exclamation,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Cancel,
         platform::MsgAnswer::Cancel},
        {platform::MsgButtons::RetryCancel, platform::MsgIcon::Information,
         QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Information,
         QMessageBox::Retry, platform::MsgAnswer::Retry},
        {platform::MsgButtons::YesNo, platform::MsgIcon::None, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes, QMessageBox::NoIcon, QMessageBox::Yes, platform::MsgAnswer::Yes},
        {platform::MsgButtons::OK, platform::MsgIcon::None, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::NoIcon, QMessageBox::Ok, platform::MsgAnswer::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        bool seen = false;
        // Each case has its own timer, which answers the box from inside MsgBox's modal loop.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QMessageBox* box = visibleMessageBox();
            if (!box)
                return;
            answerer.stop();
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Sign-on");
            EXPECT_EQ(box->text(), "Connect again?");
            EXPECT_EQ(box->standardButtons(), c.expectedButtons);
            // The first button of each set is expected to be the default.
            EXPECT_EQ(box->defaultButton(), box->button(c.expectedDefault));
            EXPECT_EQ(box->icon(), c.expectedIcon);
            box->button(c.click)->click();
        });
        answerer.start();

        EXPECT_EQ(platform::MsgBox("Connect again?", c.buttons, c.icon, "Sign-on"), c.answer);
        // seen shows the timer actually found and answered a box.
        EXPECT_TRUE(seen);
    }
}

TEST_F(PlatformDialogs, AScreenReaderIsToldOfEveryMessageBox) {
    std::vector<QString> spoken;
    // The watcher receives each announced widget; only message boxes are recorded.
    platform::ui::setAnnouncementWatcher([&](QWidget* source) {
        if (auto* box = qobject_cast<QMessageBox*>(source))
            spoken.push_back(box->windowTitle() + "|" + box->text());
    });
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QMessageBox* box = visibleMessageBox()) {
            answerer.stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answerer.start();
    platform::MsgBox("Please enter your operator name.", platform::MsgButtons::OK,
                     platform::MsgIcon::Information, "Sign-on");
    // The watcher is cleared before spoken, captured by reference, goes out of scope.
    platform::ui::setAnnouncementWatcher(nullptr);
    EXPECT_EQ(spoken, std::vector<QString>{"Sign-on|Please enter your operator name."});
}

TEST_F(PlatformDialogs, DoEventsRunsPendingEventsOfTheApplication) {
    bool ran = false;
    // A queued call runs only once the event loop processes events, so ran stays false until
    // DoEvents.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    platform::DoEvents();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace varnel::test
