// The production data-source prompt and file dialog, driven offscreen as an operator would.

#include "DataSourceFixture.h"

#include "dialog/FrmPasswordWindow.h"

#include "platform/Error.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// Runs action on the modal dialog of type T once it is up.
template <class T> void whenShown(std::function<void(T&)> action) {
    // The dialog's exec blocks the caller, so a timer owned by the application polls the top-level
    // widgets every 5 ms. The first visible widget of type T gets the action. The timer stops and
    // is deleted later, so the action runs once. Call whenShown before the call that opens the
    // dialog.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(widget);
            if (dialog && dialog->isVisible()) {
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
    // Clears the scripted prompt and file dialog that the base fixture installed, so these tests
    // drive the production dialogs.
    PlatformDialogs() {
        platform::setDataSourcePrompt(nullptr);
        platform::setFileDialogService(nullptr);
    }
};

// The prompt lists data sources by name, Download among them. Its answer is a connection string in
// which a password holding ';' is wrapped in braces, so p;w becomes PWD={p;w}. Rejecting the
// prompt returns nullopt.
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
    EXPECT_EQ(platform::promptForDataSource(dialog->window()), "DSN=SqlVarnel;UID=op;PWD={p;w};");

    whenShown<QDialog>([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(platform::promptForDataSource(dialog->window()), std::nullopt);
}

TEST_F(PlatformDialogs, TheFileDialogAnswersInStoredFormAndCancelRaises32755) {
    fs::create_directories(sandbox.dir() / "drive_c" / "Data");
    writeFile(sandbox.dir() / "drive_c" / "Data" / "Download.mdb", "");
    platform::CommonDialog dialogControl;
    dialogControl.CancelError = true;
    dialogControl.InitDir = "c:\\data";
    dialogControl.Filter = "Change Database|download.mdb|All Files|*.*";
    dialogControl.FilterIndex = 1;
    dialogControl.Flags = platform::cdlOFNFileMustExist | platform::cdlOFNNoChangeDir;
    const fs::path before = fs::current_path();

    whenShown<QFileDialog>([](QFileDialog& fileDialog) {
        EXPECT_EQ(fileDialog.directory().dirName(), "Data");
        fileDialog.selectFile("Download.mdb");
        static_cast<QDialog&>(fileDialog).accept();
    });
    dialogControl.ShowOpen(dialog->window());
    EXPECT_EQ(dialogControl.FileName, "c:\\Data\\Download.mdb");
    EXPECT_EQ(dialogControl.FileTitle, "Download.mdb");
    EXPECT_EQ(fs::current_path(), before);

    whenShown<QFileDialog>([](QFileDialog& fileDialog) { fileDialog.reject(); });
    try {
        dialogControl.ShowOpen(dialog->window());
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& err) {
        EXPECT_EQ(err.number(), 32755);
    }
}

} // namespace
} // namespace varnel::test
