// Context help: help context ids from the help ids file, and F1 on the controls that take part.

#include "DialogFixture.h"

#include "components/Registration.h"
#include "components/session/HelpComponents.h"
#include "dialog/QtFormControls.h"
#include "fixtures/TempDir.h"
#include "outside/Help.h"
#include "outside/Language.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "support/HelpViewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

#include <vector>

using namespace varnel;

namespace {

// Test double of the help viewer: records the topics F1 asks for instead of opening a window.
class RecordingHelpTopicViewer final : public components::HelpTopicViewer {
public:
    // A record of one request: the file, the context id, and the object name of the widget that
    // asked, or an empty string when no widget is given.
    struct Shown {
        std::string helpFile;
        std::int32_t contextId;
        QString from;
    };
    std::vector<Shown> shown;
    void showTopic(const std::string& helpFile, std::int32_t contextId, QWidget* from) override {
        shown.push_back({helpFile, contextId, from ? from->objectName() : QString()});
    }
};

class HelpTest : public test::DialogTest {
protected:
    // Writes one key of the helpfileinfo section into the sandbox's varnel.ini. The help viewer
    // reads that section when it initializes.
    void setHelpSetting(const std::string& key, const std::string& value) {
        platform::IniDocument ini(sandbox.dir() / "varnel.ini");
        ini.set("helpfileinfo", key, value);
        ini.save(0600);
    }

    // The viewer is cleared and the help viewer shut down, so a recording viewer or help state set
    // by one test does not carry into the next.
    void TearDown() override {
        components::setHelpTopicViewer(nullptr);
        support::HelpViewer_ShutDown();
        DialogTest::TearDown();
    }
};

// A small form of its own: the help ids file and the tags are the test's.
class HelpIdsTest : public HelpTest {
protected:
    // The ids file has two sections. [frmHelp] holds the form's key f1, k1 padded with spaces, k2,
    // and a non-numeric k3; [frmHelp2] holds only k1. The form is declared under the name frmHelp
    // with the tag #f1#.
    void SetUp() override {
        HelpTest::SetUp();
        const auto ids = sandbox.dir() / "ids.txt";
        test::writeFile(ids, "[frmHelp]\nf1=100\nk1= 11 \nk2=22\nk3=abc\n[frmHelp2]\nk1=211\n");
        setHelpSetting("helpIds", platform::toWindowsPath(ids));
        declareControl(&form, "frmHelp", "Form", "#f1#");
    }

    QWidget* add(QWidget* widget, const char* name, const char* type, const char* tag) {
        declareControl(widget, name, type, QString::fromLatin1(tag));
        // Starting at -1 lets a test tell a control the pass skipped (-1) from one it set, even to
        // 0.
        controlFacts(widget)->helpContextId = -1; // a value the pass must overwrite or leave
        return widget;
    }
    static int idOf(const QWidget* widget) { return controlFacts(widget)->helpContextId; }

    QWidget form;
};

} // namespace

// The recording viewer is installed before show(). F1 then lands in the viewer instead of a help
// window.
TEST_F(HelpTest, TheLoginFormsButtonsGetTheirIdsAndF1OpensTheirTopics) {
    auto viewer = std::make_shared<RecordingHelpTopicViewer>();
    components::setHelpTopicViewer(viewer);
    FrmPasswordWindow& w = show();
    // The form and its three command buttons get ids at load. Labels and text boxes keep 0.
    EXPECT_EQ(controlFacts(&w)->helpContextId, 54);
    EXPECT_EQ(controlFacts(w.BtnOK)->helpContextId, 57);
    EXPECT_EQ(controlFacts(w.BtnExit)->helpContextId, 56);
    EXPECT_EQ(controlFacts(w.cmdDatabase)->helpContextId, 55);
    for (QWidget* untouched : {static_cast<QWidget*>(w.lblOperator), static_cast<QWidget*>(w.TxtUserName),
                               static_cast<QWidget*>(w.LblSysLogin)})
        EXPECT_EQ(controlFacts(untouched)->helpContextId, 0) << "labels and text boxes take no part";

    w.BtnOK->setFocus();
    QTest::keyClick(w.BtnOK, Qt::Key_F1);
    w.TxtUserName->setFocus();
    QTest::keyClick(w.TxtUserName, Qt::Key_F1);
    w.cmdDatabase->setFocus();
    QTest::keyClick(w.cmdDatabase, Qt::Key_F1);
    // Three F1 presses give two records: BtnOK first, then cmdDatabase. TxtUserName asked for
    // nothing in between.
    ASSERT_EQ(viewer->shown.size(), 2u) << "F1 in a text box opens nothing";
    EXPECT_EQ(viewer->shown[0].helpFile, "c:\\varnel\\Help\\Varnel.chm");
    EXPECT_EQ(viewer->shown[0].contextId, 57);
    EXPECT_EQ(viewer->shown[0].from, "BtnOK");
    EXPECT_EQ(viewer->shown[1].contextId, 55);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// No recording viewer is set here, so F1 goes to the product's own viewer, which opens a help
// window as a child of the form.
TEST_F(HelpTest, F1ShowsTheTopicInAHelpWindowOfTheForm) {
    FrmPasswordWindow& w = show();
    w.BtnExit->setFocus();
    QTest::keyClick(w.BtnExit, Qt::Key_F1);
    auto* window = w.findChild<QWidget*>("VarnelHelpWindow");
    ASSERT_NE(window, nullptr);
    auto* help = window->findChild<QTextBrowser*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow()) << "a window of its own that a modal form does not block";
    EXPECT_EQ(window->windowTitle(), "Varnel 2.0 Help");
    EXPECT_TRUE(help->toPlainText().contains("Leaving without signing on"));
    EXPECT_EQ(help->accessibleName(), "Leaving without signing on") << "the document is named by its topic";

    w.BtnOK->setFocus();
    QTest::keyClick(w.BtnOK, Qt::Key_F1);
    // A second F1 reuses the open window. The same browser now shows the OK button's topic.
    EXPECT_EQ(w.findChildren<QTextBrowser*>().size(), 1) << "one help window, showing the new topic";
    EXPECT_TRUE(help->toPlainText().contains("Confirming the sign-on"));

    // Esc closes it.
    QPointer<QWidget> closing = window;
    QTest::keyClick(help, Qt::Key_Escape);
    // The closed window may be deleted only at the next event-loop turn. So the check accepts a
    // window that is either gone or hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
    // An id with no topic of its own resolves to the help folder's index page.
    EXPECT_EQ(components::helpTopicFile("c:\\varnel\\Help\\Varnel.chm", 999).filename(), "index.html");
}

TEST_F(HelpTest, WithoutTheKeyTrapSubclassingReportsIt) {
    // With the key-trap class unregistered, show() still succeeds. Load reports the failure once,
    // in an information box.
    platform::ComponentRegistry::instance().unregisterClass(outside::PROGID_F1KeyTrap);
    show();
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.title, "Varnel 2.0 Help - Subclassing Controls");
    EXPECT_EQ(box.text, "Object doesn't support this property or method");
    EXPECT_EQ(box.icon, platform::MsgIcon::Information);
}

// The controls are added in this order on purpose. cmdReuse has one hash, so it uses the key last
// parsed before it, which is k1 from cmdOwn, and gets 11. k1's padding " 11 " still reads as 11.
TEST_F(HelpIdsTest, ControlsTakeTheirOwnIdTheFormsIdOrTheKeyFoundLast) {
    auto* own = add(new QPushButton(&form), "cmdOwn", "CommandButton", "#k1#");
    auto* reuse = add(new QPushButton(&form), "cmdReuse", "CommandButton", "one # only");
    auto* missing = add(new QPushButton(&form), "cmdMissing", "CommandButton", "#nokey#");
    auto* untagged = add(new QPushButton(&form), "cmdUntagged", "CommandButton", "");
    // Only the text between the two hashes counts, so "xx#k2#yy" looks up k2 and gets 22.
    auto* list = add(new QListWidget(&form), "lstItems", "ListBox", "xx#k2#yy");
    auto* label = add(new QLabel(&form), "lblText", "Label", "#k2#");
    auto* box = add(new QLineEdit(&form), "txtText", "TextBox", "#k2#");
    ASSERT_EQ(support::HelpViewer_Initialize(), platform::vbTrue);
    QtForm qtForm(&form);
    support::GenerateHelpIds(qtForm, 0);
    EXPECT_EQ(idOf(&form), 100);
    EXPECT_EQ(idOf(own), 11);
    EXPECT_EQ(idOf(reuse), 11) << "a single # looks up the key found last";
    EXPECT_EQ(idOf(missing), 100) << "a missing key gives the form's id";
    EXPECT_EQ(idOf(untagged), 100);
    EXPECT_EQ(idOf(list), 22);
    // Labels and text boxes are passed over and keep -1.
    EXPECT_EQ(idOf(label), -1);
    EXPECT_EQ(idOf(box), -1);
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());

    // With suffix 2 the section read is frmHelp2. Its k1 is 211, and it has no f1, so the form's
    // id becomes 0.
    support::GenerateHelpIds(qtForm, 2);
    EXPECT_EQ(idOf(own), 211) << "the suffix names the section";
    EXPECT_EQ(idOf(&form), 0);
}

// With no form tag, the form keeps -1. Controls with a missing key or no tag get 0 instead of the
// form's id.
TEST_F(HelpIdsTest, AFormWithoutTagGivesOnlyTheControlsOwnIds) {
    controlFacts(&form)->tag.clear();
    controlFacts(&form)->helpContextId = -1;
    auto* own = add(new QPushButton(&form), "cmdOwn", "CommandButton", "#k1#");
    auto* missing = add(new QPushButton(&form), "cmdMissing", "CommandButton", "#nokey#");
    auto* untagged = add(new QPushButton(&form), "cmdUntagged", "CommandButton", "");
    support::HelpViewer_Initialize();
    QtForm qtForm(&form);
    support::GenerateHelpIds(qtForm, 0);
    EXPECT_EQ(idOf(&form), -1);
    EXPECT_EQ(idOf(own), 11);
    EXPECT_EQ(idOf(missing), 0);
    EXPECT_EQ(idOf(untagged), 0);
}

// k3's value "abc" gives one "Type mismatch" box. cmdBad falls back to the form's 100, and
// cmdAfter is still read after it.
TEST_F(HelpIdsTest, ANonNumericIdIsReportedAndCountsAsNone) {
    auto* bad = add(new QPushButton(&form), "cmdBad", "CommandButton", "#k3#");
    auto* after = add(new QPushButton(&form), "cmdAfter", "CommandButton", "#k2#");
    support::HelpViewer_Initialize();
    QtForm qtForm(&form);
    support::GenerateHelpIds(qtForm, 0);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].title, "Varnel 2.0 Help - Generate Help From Text File");
    EXPECT_EQ(sandbox.messageBoxes().shown()[0].text, "Type mismatch");
    EXPECT_EQ(idOf(bad), 100) << "no id of its own: the form's";
    EXPECT_EQ(idOf(after), 22) << "the pass goes on";
}

TEST_F(HelpIdsTest, WithoutTheHelpObjectOrTheIniReaderNoIdsAreRead) {
    auto* own = add(new QPushButton(&form), "cmdOwn", "CommandButton", "#k1#");
    for (const char* absent : {outside::CLSID_HelpObject, outside::CLSID_IniReader}) {
        SCOPED_TRACE(absent);
        // Registering everything again first puts back the class removed in the previous pass.
        // Each pass thus lacks exactly one class.
        components::registerAll();
        support::HelpViewer_ShutDown();
        platform::ComponentRegistry::instance().unregisterClass(absent);
        EXPECT_EQ(support::HelpViewer_Initialize(), platform::vbFalse);
        QtForm qtForm(&form);
        // Initialization failed, yet the pass still sets the form and cmdOwn to 0, overwriting
        // cmdOwn's -1, without showing any message.
        support::GenerateHelpIds(qtForm, 0);
        EXPECT_EQ(idOf(&form), 0);
        EXPECT_EQ(idOf(own), 0);
    }
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

// An empty helpfilepath value leaves the help file set before initialization in place.
TEST_F(HelpTest, AnEmptyHelpFolderSettingLeavesTheHelpFileAlone) {
    components::HelpObject().SetHelpFile("c:\\before\\Old.chm");
    setHelpSetting("helpfilepath", "");
    EXPECT_EQ(support::HelpViewer_Initialize(), platform::vbTrue);
    EXPECT_EQ(components::currentHelpFile(), "c:\\before\\Old.chm");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());
}

TEST(HelpTagTest, ParseTagTakesTheTextBetweenTheFirstTwoHashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"#c57#", "c57"}, {"ab#x#cd#y#", "x"}, {"##", ""}, {"#open", "kept"}, {"none", "kept"}, {"", "kept"},
    };
    for (const auto& [tag, key] : cases) {
        // Seeding with "kept" shows when ParseTag leaves its output alone. This happens for a tag
        // with fewer than two hashes, while "##" yields an empty key. ParseTag returns true in
        // every case.
        std::string found = "kept";
        EXPECT_EQ(support::ParseTag(tag, found), platform::vbTrue);
        EXPECT_EQ(found, key) << tag;
    }
}
