// The form of the login dialog: places, sizes, fonts, colours, tags, start-up state, tab order and the
// language pass over it.

#include "DialogFixture.h"

#include "dialog/DialogLook.h"
#include "dialog/QtFormControls.h"
#include "fixtures/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <vector>

using namespace varnel;

namespace {

struct Place {
    const char* name;
    const char* type;
    int left, top, width, height; // twips, relative to the container
};

// The control table of the form.
constexpr Place kPlaces[] = {
    {"LblSysLogin", "Label", 4080, 360, 1485, 255},
    {"ChildPicture", "PictureBox", 120, 480, 1935, 1695},
    {"lblOperator", "Label", 2760, 600, 975, 255},
    {"TxtUserName", "TextBox", 4005, 600, 1815, 315},
    {"lblPassword", "Label", 2640, 1020, 1095, 255},
    {"TxtUserPassword", "TextBox", 4005, 1020, 1815, 315},
    {"BtnOK", "CommandButton", 3960, 1420, 855, 390},
    {"BtnExit", "CommandButton", 5040, 1420, 855, 396},
    {"lblMessage2", "Label", 3000, 1820, 3135, 225},
    {"chkProvider", "CheckBox", 120, 1800, 2532, 252},
    {"lblSelectDB", "Label", 2160, 2040, 2175, 255},
    {"cmdDatabase", "CommandButton", 120, 2280, 1695, 312},
    {"cmbDatabase", "ComboBox", 2160, 2280, 4095, 315},
    {"lblDatabasePath", "Label", 1920, 2280, 4335, 255},
    {"lbDSNname", "Label", 120, 2640, 2655, 255},
    {"lblCopyright", "Label", 2145, 2640, 4215, 225},
    {"chkHybrid", "CheckBox", 120, 2640, 255, 195},
    {"lblEnableHyblid", "Label", 360, 2640, 615, 195},
    {"Label2", "Label", 0, 0, 2295, 195},
    {"Label3", "Label", 0, 0, 2295, 195},
};

// Divides by 15 and rounds to the nearest pixel, so widths that do not divide evenly are rounded.
// For example, chkProvider's 2532 twips is 168.8 and gives 169, and BtnExit's 396 is 26.4 and
// gives 26.
int px(int twipsValue) {
    return static_cast<int>(std::lround(twipsValue / 15.0));
}

class FormTest : public test::DialogTest {};

} // namespace

// Each control is checked by name, parent, type and place in window pixels. A place converts at 15
// twips per pixel: LblSysLogin at 4080, 360, 1485, 255 twips is expected at 272, 0, 99, 17.
TEST_F(FormTest, EveryControlSitsWhereTheTableSays) {
    FrmPasswordWindow& w = show();
    // 6360 / 15 = 424 and 2610 / 15 = 174, so the window's size is the design client area in
    // pixels.
    EXPECT_EQ(w.size(), QSize(424, 174)) << "client area 6360 x 2610 twips";
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "a fixed frame";
    QWidget* container = w.findChild<QWidget*>("VSElasticform");
    ASSERT_NE(container, nullptr);
    // The container's top is -24 because 360 twips / 15 = 24 pixels of it lie above the window. It
    // is one pixel wider than the window and 209 pixels tall.
    EXPECT_EQ(container->geometry(), QRect(0, -24, 425, 209));

    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        auto* widget = w.findChild<QWidget*>(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), container);
        EXPECT_EQ(controlFacts(widget)->type, place.type);
        // In the window: the container's top 360 twips are above the client area.
        const QRect expected(px(place.left), px(place.top - 360), px(place.width), px(place.height));
        // mapTo gives the control's origin in the window's coordinates, through the container's
        // -24 offset. The compared rectangle is that origin with the control's own size.
        EXPECT_EQ(QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()), expected);
    }
}

// Label2 and Label3 have a design top of 0, so they start 24 pixels above the window. With a
// height of 195 twips (13 pixels), the bottom row is -24 + 13 - 1 = -12, still above row 0.
TEST_F(FormTest, ControlsAtTopZeroLieInTheHiddenStrip) {
    FrmPasswordWindow& w = show();
    for (QWidget* label : {static_cast<QWidget*>(w.Label2), static_cast<QWidget*>(w.Label3)}) {
        const QRect inWindow(label->mapTo(&w, QPoint(0, 0)), label->size());
        EXPECT_LE(inWindow.bottom(), -1) << "wholly above the client area";
        EXPECT_FALSE(label->isVisible());
    }
}

// The table gives each control's caption, tag, bold flag and text colour. An invalid (default)
// colour means the colour is not checked.
TEST_F(FormTest, TextsFontsColoursAndTagsAreTheDesignOnes) {
    FrmPasswordWindow& w = show();
    EXPECT_EQ(w.windowTitle(), "Varnel 2.0 Zirovaz Ozarozurod");
    EXPECT_EQ(controlFacts(&w)->tag, "#c54#");

    struct Look {
        QWidget* widget;
        QString text;
        QString tag;
        bool bold;
        QColor colour;
    };
    // Labels with the default look are expected to keep the window's own text colour, not one set
    // of their own.
    const QColor plain = w.palette().color(QPalette::WindowText);
    const Look looks[] = {
        {w.LblSysLogin, "System Login ", "#c60#", true, QColor(128, 0, 0)},
        {w.lblOperator, "Operator:", "#c65#", true, plain},
        {w.TxtUserName, "", "Operator: ", true, {}},
        {w.lblPassword, "Password:", "#c64#", true, plain},
        {w.TxtUserPassword, "", "Password:", true, {}},
        {w.BtnOK, "&Ok", "#c57#", true, {}},
        {w.BtnExit, "E&xit", "#c56#", true, {}},
        {w.lblMessage2, "", "", true, QColor(192, 0, 0)},
        {w.chkProvider, "Provider: SQL Server", "#c58#", true, {}},
        {w.lblSelectDB, "Select Database", "", true, plain},
        {w.cmdDatabase, "Select &Database", "#c55#", true, {}},
        {w.lbDSNname, "", "", false, plain},
        {w.lblEnableHyblid, "Hybrid", "#c59#", true, plain},
        {w.Label2, "Enable Hybrid Option", "#c62#", true, plain},
        {w.Label3, "Enable Hybrid Option", "#c61#", true, plain},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.widget->objectName().toStdString());
        // Only labels and buttons, including check boxes, have their text read. For the entry
        // boxes the compared text stays empty.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(look.widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(look.widget))
            text = button->text();
        EXPECT_EQ(text, look.text);
        EXPECT_EQ(controlFacts(look.widget)->tag, look.tag);
        if (qobject_cast<QLineEdit*>(look.widget)) {
            // An entry box draws its own text: the scalable stand-in, which can be bold.
            EXPECT_FALSE(dialog::isBitmapFace(look.widget->font()));
        } else {
            // QFontInfo reports the family actually matched on this system, not only the one
            // requested. So this checks that the design face resolves.
            EXPECT_EQ(QFontInfo(look.widget->font()).family(), "MS Sans Serif");
            EXPECT_DOUBLE_EQ(look.widget->font().pointSizeF(), 8.25);
        }
        EXPECT_EQ(look.widget->font().bold(), look.bold);
        if (auto* label = qobject_cast<QLabel*>(look.widget)) {
            EXPECT_TRUE(label->alignment() & Qt::AlignTop) << "text sits at the top of its label";
        }
        // Skipped for the buttons and entry boxes, whose table colour is left invalid.
        if (look.colour.isValid()) {
            EXPECT_EQ(look.widget->palette().color(QPalette::WindowText), look.colour);
        }
    }
    EXPECT_EQ(w.lblCopyright->font().family(), "Book Antiqua");
    EXPECT_FALSE(w.lblCopyright->font().bold());
    EXPECT_EQ(w.lblCopyright->palette().color(QPalette::WindowText), QColor(64, 0, 64));
    EXPECT_EQ(controlFacts(w.lblCopyright)->tag, "#c63#");
    EXPECT_EQ(w.lblMessage2->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(w.cmbDatabase->isEditable()) << "a drop-down list takes no typing";
    // Length limits of 25 for the user name and 10 for the password.
    EXPECT_EQ(w.TxtUserName->maxLength(), 25);
    EXPECT_EQ(w.TxtUserPassword->maxLength(), 10);
    EXPECT_FALSE(w.BtnOK->isDefault());
}

// Counts pixels whose grey level is below 110. Two grabs of the same box can then be compared by
// how much dark ink their text puts down.
int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
    return count;
}

TEST_F(FormTest, TextTypedInTheEntryBoxesIsDrawnBold) {
    FrmPasswordWindow& w = show();
    for (QLineEdit* box : {w.TxtUserName, w.TxtUserPassword}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setText("OPERATOR");
        // Deselecting and dropping focus keeps a selection highlight or the text cursor from
        // adding dark pixels to either grab.
        box->deselect();
        box->clearFocus();
        // The bold grab is taken first, while the box still has its design font. Only then is the
        // font made regular, and the bold count must exceed the regular count by more than a
        // fifth.
        const int bold = darkPixels(box->grab().toImage());
        QFont regular = box->font();
        regular.setBold(false);
        box->setFont(regular);
        EXPECT_GT(bold, darkPixels(box->grab().toImage()) * 1.2);
    }
}

// With no provider setting, start-up shows the path of the database file and its button. The
// provider check box, the drop-down list and the hybrid controls stay hidden.
TEST_F(FormTest, StartUpShowsTheFilesProviderAndHidesTheRest) {
    FrmPasswordWindow& w = show();
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w.chkProvider, w.cmbDatabase, w.lblMessage2, w.chkHybrid, w.lblEnableHyblid, w.Label2, w.Label3})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    for (QWidget* shown : std::initializer_list<QWidget*>{w.LblSysLogin, w.ChildPicture, w.TxtUserName,
                                                          w.TxtUserPassword, w.BtnOK, w.BtnExit,
                                                          w.cmdDatabase, w.lblDatabasePath, w.lblCopyright})
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    EXPECT_EQ(w.lblDatabasePath->text(), "c:\\varnel\\database\\Download.mdb");
    EXPECT_EQ(w.cmdDatabase->text(), "Select &Database");
    // Focus starts in the user name box once the window is active.
    EXPECT_EQ(w.TxtUserName, QApplication::focusWidget());
}

TEST_F(FormTest, TheHybridControlsStayHiddenWithTheServerProvider) {
    // serverProvider sets the DBProvider registry value to 1 and installs the list double with one
    // row. Start-up then takes the server path: the drop-down replaces the path label and the
    // button asks for a DSN.
    serverProvider({"Download"});
    FrmPasswordWindow& w = show();
    EXPECT_EQ(steps->connection().state().gODBC, 1);
    EXPECT_TRUE(w.cmbDatabase->isVisible());
    EXPECT_FALSE(w.lblDatabasePath->isVisible());
    EXPECT_EQ(w.cmdDatabase->text(), "Select &DSN");
    for (QWidget* hidden : {static_cast<QWidget*>(w.chkHybrid), static_cast<QWidget*>(w.lblEnableHyblid),
                            static_cast<QWidget*>(w.Label2), static_cast<QWidget*>(w.Label3)})
        EXPECT_FALSE(hidden->isVisible());
}

TEST_F(FormTest, TabWalksTheFocusInTabIndexOrder) {
    FrmPasswordWindow& w = show();
    // The parameter is a count of focus readings, not the fixture's steps member. Focus is put
    // back on TxtUserName at each call, and each name is read before its Tab. So walk(6) records
    // the start and five moves, and the last name shows the wrap back to the first.
    auto walk = [&](int steps) {
        std::vector<std::string> names;
        w.TxtUserName->setFocus();
        for (int i = 0; i < steps; ++i) {
            names.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    };
    EXPECT_EQ(walk(6), (std::vector<std::string>{"TxtUserName", "TxtUserPassword", "BtnOK", "BtnExit",
                                                 "cmdDatabase", "TxtUserName"}));
    // Hidden controls are skipped by Tab. Showing these two puts them in the walk at their tab
    // places, after cmdDatabase and before the wrap.
    w.cmbDatabase->show();
    w.chkProvider->show();
    EXPECT_EQ(walk(8),
              (std::vector<std::string>{"TxtUserName", "TxtUserPassword", "BtnOK", "BtnExit", "cmdDatabase",
                                        "cmbDatabase", "chkProvider", "TxtUserName"}));
}

TEST_F(FormTest, ThePicturesHaveTheirSizesAndTheBandIsHidden) {
    // The pictures are checked before the form is shown. This is the panel as stored, with its
    // dark band in the top rows.
    const QImage panel = dialog::loginPanelPicture();
    EXPECT_EQ(panel.size(), QSize(423, 198));
    EXPECT_EQ(panel.pixelColor(200, 5), QColor(Qt::black)) << "the dark band along the top";
    EXPECT_EQ(dialog::emblemPicture().size(), QSize(129, 122));

    FrmPasswordWindow& w = show();
    const QImage shot = w.grab().toImage();
    // In the shown window, row 0 is 24 pixels down the container, so the band's rows are outside
    // the grab.
    EXPECT_NE(shot.pixelColor(200, 0), QColor(Qt::black)) << "the band lies in the hidden strip";
}

TEST_F(FormTest, TheLanguagePassTranslatesCaptionsAndTheEntryBoxesTags) {
    // The table is written before show(), so the language pass that runs at load reads it. Keys
    // are the form name alone for the caption, or the form name and control name.
    test::writeFile(sandbox.dir() / "lang/9/Shell32.Login.tbl", "[Strings]\n"
                                                                "FrmPassword=9>Anmeldung\"\n"
                                                                "FrmPassword.lblOperator=9>Bediener:\"\n"
                                                                "FrmPassword.TxtUserName=9>Bediener: \"\n"
                                                                "FrmPassword.BtnExit=9>&Beenden\"\n"
                                                                "FrmPassword.chkProvider=9>Anbieter\"\n");
    FrmPasswordWindow& w = show();
    EXPECT_EQ(w.windowTitle(), "Anmeldung");
    EXPECT_EQ(w.lblOperator->text(), "Bediener:");
    // The table's value for TxtUserName ends in a space that the tag does not keep.
    EXPECT_EQ(controlFacts(w.TxtUserName)->tag, "Bediener:") << "trimmed";
    EXPECT_EQ(w.TxtUserName->text(), "") << "the tag changes, not the box";
    EXPECT_EQ(w.BtnExit->text(), "&Beenden");
    EXPECT_EQ(w.chkProvider->text(), "Anbieter");
    EXPECT_EQ(w.lblPassword->text(), "Password:") << "no text: the design caption stays";
}

// This test runs without the dialog fixture. It makes its own sandbox and selects the
// Shell32/Login module, so LoadInitStrings reads the table file written just below.
TEST(QtFormTest, AMemberOfAControlArrayIsLookedUpUnderItsIndex) {
    test::ProductSandbox sandbox;
    support::resetLanguageModule();
    support::SetI8NModule("Shell32", "Login");
    test::writeFile(sandbox.dir() / "lang/9/Shell32.Login.tbl",
                    "[Strings]\nfrmArray.lblItem.3=9>Third\"\nfrmArray.lblItem=9>Wrong\"\n");
    QWidget form;
    form.setObjectName("frmArray");
    auto* item = new QLabel("design", &form);
    declareControl(item, "lblItem", "Label");
    // Giving the label an index makes it a control-array member. The pass then prefers the key
    // with ".3" over the plain control key, which the table also holds.
    controlFacts(item)->index = 3;
    QtForm qtForm(&form);
    EXPECT_TRUE(support::LoadInitStrings(qtForm, false));
    EXPECT_EQ(item->text(), "Third");
}

// The style takes what it drew of a control from its cache when another window has the same colours:
// a second showing is the first pixel for pixel, and a control of other colours keeps its own.
TEST_F(FormTest, AnotherShowingLooksTheSameAndControlsOfOtherColoursKeepTheirOwn) {
    const QImage first = show().grab().toImage();
    // Unloading and flushing deferred deletions takes the first window away before show() loads
    // the form again. The second grab is therefore of a fresh showing.
    dialog->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(show().grab().toImage(), first);

    // The second part tests the shared control style apart from the form: three buttons, of which
    // only the middle one gets a red Button colour.
    QWidget panel;
    panel.resize(200, 40);
    QPalette red = panel.palette();
    red.setColor(QPalette::Button, QColor(200, 0, 0));
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(&panel);
        button->setStyle(dialog::formControlStyle());
        button->setGeometry(i * 60, 0, 57, 26);
        if (i == 1)
            button->setPalette(red);
        buttons.push_back(button);
    }
    const QImage drawn = panel.grab().toImage();
    // Samples each button's centre: x = i * 60 + 28 and y = 13 is the middle of a 57 by 26 button
    // placed at i * 60.
    const auto face = [&drawn](int i) { return drawn.pixelColor(i * 60 + 28, 13); };
    // Buttons 0 and 2 share a palette, so their faces must match. Button 1 must differ from them
    // and be clearly red, so a cached drawing of another colour was not reused.
    EXPECT_EQ(face(0), face(2));
    EXPECT_NE(face(1), face(0));
    EXPECT_GT(face(1).red(), face(1).green() + 50) << "the red button is drawn red";
}
