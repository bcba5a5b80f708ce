// The form in each shipped language: every caption the operator may see fits its control, with either
// provider and with the retry hint, and assistive tools name the controls in that language.

#include "CaptionFit.h"
#include "DialogFixture.h"

#include "components/session/Languages.h"
#include "outside/ProductSettings.h"
#include "platform/stores/ProfileStrings.h"

#include "platform/interaction/FileDialog.h"
#include "platform/ui/QtUserInterface.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace varnel;

namespace {

// Each check reopens the form under a new language and provider through showIn.
class LanguageFitTest : public test::DialogTest {
protected:
    // Unloads and destroys any earlier form and delivers its pending deferred deletes, so the old
    // widgets are gone before the new form is built. It then saves LanguageId in the product INI.
    // Provider "1" installs a server provider offering one database, "Download"; any other value
    // is written as DBProvider. Finally it resets module data and reloads the language strings so
    // the new language is read.
    FrmPasswordWindow& showIn(std::int32_t language, const char* provider) {
        if (dialog) {
            dialog->Unload();
            dialog.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        platform::IniDocument ini(outside::productIniPath());
        ini.set("Language", "LanguageId", std::to_string(language));
        ini.save();
        if (std::string(provider) == "1")
            serverProvider({std::string("Download")});
        else
            platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\Shell", "DBProvider", provider);
        // This must come after ini.save(); otherwise the strings would be read from the previous
        // language setting.
        support::resetModuleData();
        support::InitLanguageStrings();
        return show();
    }
};

} // namespace

// Every shipped language is checked with both providers, with the retry hint shown, since that is
// the longest state the operator may see. The four hybrid widgets are skipped, and captionFit
// gives no result for widgets without a caption.
TEST_F(LanguageFitTest, EveryCaptionFitsItsControlInEachShippedLanguage) {
    for (const std::int32_t language : components::shippedLanguages()) {
        for (const char* provider : {"0", "1"}) {
            SCOPED_TRACE("language " + std::to_string(language) + ", provider " + provider);
            FrmPasswordWindow& w = showIn(language, provider);
            // Fails if the form stayed in English.
            EXPECT_NE(w.lblOperator->text(), "Operator:") << "translated";
            w.showRetryHint(
                QString::fromStdString(support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
            const std::vector<QWidget*> neverShown{w.chkHybrid, w.lblEnableHyblid, w.Label2, w.Label3};
            for (QWidget* widget : w.findChildren<QWidget*>()) {
                if (std::find(neverShown.begin(), neverShown.end(), widget) != neverShown.end())
                    continue;
                if (const auto fit = test::captionFit(widget)) {
                    EXPECT_TRUE(fit->fits()) << widget->objectName().toStdString() << " " << fit->describe();
                }
            }
            // The name box's accessible name must be the translated operator label, so assistive
            // tools read it in the chosen language.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(w.TxtUserName)->text(QAccessible::Name),
                      w.lblOperator->text());
        }
    }
}

namespace {

// The texts of the buttons and labels of the modal window that shows while open runs; it is then
// closed.
std::vector<QString> textsOfTheModalWindow(const std::function<void()>& open) {
    std::vector<QString> texts;
    // The zero-delay timer fires only once open() runs the modal window's event loop. It gathers
    // the texts and then rejects the dialog, which lets open() return. If no modal widget is
    // active at that moment, texts stays empty, and the callers' ASSERT_FALSE catches that.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (const QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            texts.push_back(button->text().remove('&'));
        for (const QLabel* label : modal->findChildren<QLabel*>())
            texts.push_back(label->text().remove('&'));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    open();
    return texts;
}

} // namespace

// For languages 7 and 12, neither a message box nor the file dialog may show any of Qt's English
// captions, and each must show the expected translated Cancel and Open words.
TEST_F(LanguageFitTest, QtsOwnTextsOfMessageBoxesAndTheFileDialogAreInTheChosenLanguage) {
    struct Case {
        std::int32_t language;
        const char* cancel;
        const char* open;
    };
    for (const Case& c : {Case{7, "Abbrechen", "Öffnen"}, Case{12, "Annuler", "Ouvrir"}}) {
        SCOPED_TRACE(c.language);
        FrmPasswordWindow& w = showIn(c.language, "0");
        const auto box = textsOfTheModalWindow([] {
            platform::ui::QtMessageBox().show(
                {"?", platform::MsgButtons::OKCancel, platform::MsgIcon::Question, "t"});
        });
        const auto files = textsOfTheModalWindow([&] {
            platform::FileOpenRequest request;
            request.title = "t";
            request.fileName = "Download.mdb";
            platform::ui::QtFileDialog().showOpen(request, &w);
        });
        for (const auto* texts : {&box, &files}) {
            ASSERT_FALSE(texts->empty());
            for (const QString& text : *texts)
                for (const char* english : {"Cancel", "Open", "File name:", "Files of type:", "Look in:"})
                    EXPECT_NE(text, english);
        }
        EXPECT_NE(std::find(box.begin(), box.end(), c.cancel), box.end());
        EXPECT_NE(std::find(files.begin(), files.end(), c.open), files.end());
        EXPECT_NE(std::find(files.begin(), files.end(), c.cancel), files.end());
    }
    // Back in English, Qt's own texts again.
    showIn(9, "0");
    const auto english = textsOfTheModalWindow([] {
        platform::ui::QtMessageBox().show(
            {"?", platform::MsgButtons::OKCancel, platform::MsgIcon::Question, "t"});
    });
    EXPECT_NE(std::find(english.begin(), english.end(), "Cancel"), english.end());
}

// F1 on a focused button opens a child window named VarnelHelpWindow, whose title must be the
// chosen language's help title.
TEST_F(LanguageFitTest, TheHelpWindowTakesItsTitleFromTheLanguagesHelp) {
    for (const auto& [language, title] : {std::pair{7, "Varnel 2.0 Hilfe"}, {12, "Aide de Varnel 2.0"}}) {
        FrmPasswordWindow& w = showIn(language, "0");
        w.BtnOK->setFocus();
        QTest::keyClick(w.BtnOK, Qt::Key_F1);
        auto* help = w.findChild<QWidget*>("VarnelHelpWindow");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->windowTitle(), title);
    }
}
