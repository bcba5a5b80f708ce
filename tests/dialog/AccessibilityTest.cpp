// The form as assistive tools see it, through Qt's accessibility interface: names from the captions,
// descriptions from the tool tips, the password box as a password field, and the retry hint announced.

#include "DialogFixture.h"

#include "platform/ui/Announcements.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

using namespace varnel;

namespace {

// What a screen reader was told to speak: the widget and its accessible name then.
struct Told {
    QObject* object;
    QString name;
};

// SetUp records each announced widget with its accessible name at that moment. TearDown removes
// the watcher before the base teardown, so no announcement reaches a fixture that is gone.
class AccessibilityTest : public test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::ui::setAnnouncementWatcher([this](QWidget* source) {
            told.push_back({source, QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name)});
        });
    }

    void TearDown() override {
        platform::ui::setAnnouncementWatcher(nullptr);
        DialogTest::TearDown();
    }

    static QAccessibleInterface* accessible(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    }

    // Counts the announcements made for this widget with exactly this name, so a repeated or a
    // missing announcement both fail the expectation.
    int alertsFor(QObject* object, const QString& name) const {
        int count = 0;
        for (const Told& event : told)
            count += event.object == object && event.name == name ? 1 : 0;
        return count;
    }

    std::vector<Told> told;

    // Adds OP1 and signs on through the session manager with a wrong password. The refused sign-on
    // makes the form show the retry hint when it is next shown.
    void failTheFirstSignOn() {
        sandbox.addOperator("OP1", "SECRET1");
        request->put_OperatorName("op1");
        request->put_Password("WRONG");
        auto manager =
            platform::newObject<outside::IConnector>(outside::CLSID_Connector)->get_SessionManager();
        ASSERT_FALSE(manager->LOGIN(request));
    }
};

} // namespace

// Names come from captions with the accelerator marker removed, and each edit box takes its
// label's caption. Descriptions stay empty until a tool tip is set and then follow it.
TEST_F(AccessibilityTest, EveryControlIsNamedByItsCaptionAndDescribedByItsToolTip) {
    FrmPasswordWindow& w = show();
    w.cmbDatabase->show();
    w.chkProvider->show();
    struct Expected {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
    };
    const Expected controls[] = {
        {&w, QAccessible::Dialog, "Varnel 2.0 Zirovaz Ozarozurod"},
        {w.LblSysLogin, QAccessible::StaticText, "System Login "},
        {w.lblOperator, QAccessible::StaticText, "Operator:"},
        {w.TxtUserName, QAccessible::EditableText, "Operator:"},
        {w.lblPassword, QAccessible::StaticText, "Password:"},
        {w.TxtUserPassword, QAccessible::EditableText, "Password:"},
        {w.BtnOK, QAccessible::Button, "Ok"},
        {w.BtnExit, QAccessible::Button, "Exit"},
        {w.cmdDatabase, QAccessible::Button, "Select Database"},
        {w.chkProvider, QAccessible::CheckBox, "Provider: SQL Server"},
        {w.lblCopyright, QAccessible::StaticText, "Copyright (c) Ostrane. All rights reserved."},
    };
    for (const Expected& control : controls) {
        SCOPED_TRACE(control.widget->objectName().toStdString());
        QAccessibleInterface* face = accessible(control.widget);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), control.role);
        EXPECT_EQ(face->text(QAccessible::Name), control.name)
            << "the caption without its accelerator marker";
        EXPECT_EQ(face->text(QAccessible::Description), "") << "no control has a tool tip at design";
        control.widget->setToolTip("Tip of " + control.widget->objectName());
        EXPECT_EQ(face->text(QAccessible::Description), "Tip of " + control.widget->objectName());
    }
    // A caption changed at start-up names the button from then on.
    w.cmdDatabase->setText("Select &DSN");
    EXPECT_EQ(accessible(w.cmdDatabase)->text(QAccessible::Name), "Select DSN");
}

TEST_F(AccessibilityTest, TheCaptionNamesTheListOnAServerAndThePathOverFilesAndNoTwoControlsShareAName) {
    // Collects the names of visible controls that are neither static text nor groupings and that
    // have a name. Sorting the names and then finding no adjacent equal pair proves that no two of
    // them share a name.
    const auto names = [](QWidget& form) {
        std::vector<QString> seen;
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            if (widget->isVisible() && face && face->role() != QAccessible::StaticText &&
                face->role() != QAccessible::Grouping && !face->text(QAccessible::Name).isEmpty())
                seen.push_back(face->text(QAccessible::Name));
        }
        return seen;
    };
    {
        FrmPasswordWindow& w = show();
        EXPECT_EQ(w.lblSelectDB->buddy(), w.lblDatabasePath) << "over files the caption names the path";
        EXPECT_EQ(accessible(w.cmbDatabase)->text(QAccessible::Name), "") << "the hidden list has no name";
        auto seen = names(w);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
    // The form is unloaded and released, so show() builds a new one under the server provider that
    // lists prod and test.
    dialog->Unload();
    dialog.reset();
    serverProvider({"prod", "test"});
    FrmPasswordWindow& w = show();
    ASSERT_TRUE(w.cmbDatabase->isVisible());
    w.cmbDatabase->setCurrentIndex(0);
    // On a server, the caption's buddy is the visible list. The list is named by the caption
    // whatever database is selected.
    EXPECT_EQ(w.lblSelectDB->buddy(), w.cmbDatabase);
    EXPECT_EQ(accessible(w.cmbDatabase)->text(QAccessible::Name), "Select Database")
        << "named by its caption, not by the database selected";
    auto seen = names(w);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// After typing, neither the accessible value nor the text interface reveals the typed letters. The
// user name box is not reported as a password field.
TEST_F(AccessibilityTest, ThePasswordBoxIsAPasswordFieldThatTellsNoCharacter) {
    FrmPasswordWindow& w = show();
    QTest::keyClicks(w.TxtUserPassword, "SECRET1");
    QAccessibleInterface* password = accessible(w.TxtUserPassword);
    EXPECT_TRUE(password->state().passwordEdit);
    EXPECT_FALSE(password->text(QAccessible::Value).contains("SECRET"));
    ASSERT_NE(password->textInterface(), nullptr);
    EXPECT_FALSE(password->textInterface()->text(0, 7).contains("SECRET"));
    EXPECT_FALSE(accessible(w.TxtUserName)->state().passwordEdit);
}

// After a refused sign-on, the hint is announced once when the form appears. It is announced once
// more when OK is pressed with an empty password.
TEST_F(AccessibilityTest, TheRetryHintIsAnnouncedWhenTheFormAppearsAndWhenOkFindsNoPassword) {
    failTheFirstSignOn();
    FrmPasswordWindow& w = show();
    const QString hint = "Invalid Logon Attempt.  Try Again.";
    EXPECT_EQ(alertsFor(w.lblMessage2, hint), 1) << "the hint of a refused sign-on, with the form";

    told.clear();
    w.TxtUserName->setText("OP1");
    w.TxtUserPassword->clear();
    w.BtnOK->click();
    EXPECT_EQ(alertsFor(w.lblMessage2, hint), 1) << "OK with an empty password";
}

// Without a refused sign-on, nothing is announced and the hint label stays hidden.
TEST_F(AccessibilityTest, TheFormWithoutAFailedSignOnAnnouncesNothing) {
    FrmPasswordWindow& w = show();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(w.lblMessage2->isVisible());
}
