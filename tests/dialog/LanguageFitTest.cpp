// The form in each shipped language: every caption the operator may see fits its control, with either
// provider and with the retry hint, and assistive tools name the controls in that language.

#include "CaptionFit.h"
#include "DialogFixture.h"

#include "components/Languages.h"
#include "outside/ProductSettings.h"
#include "platform/ProfileStrings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using namespace varnel;

namespace {

class LanguageFitTest : public test::DialogTest {
protected:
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
        support::resetModuleData();
        support::InitLanguageStrings();
        return show();
    }
};

} // namespace

TEST_F(LanguageFitTest, EveryCaptionFitsItsControlInEachShippedLanguage) {
    for (const std::int32_t language : components::shippedLanguages()) {
        for (const char* provider : {"0", "1"}) {
            SCOPED_TRACE("language " + std::to_string(language) + ", provider " + provider);
            FrmPasswordWindow& w = showIn(language, provider);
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
            EXPECT_EQ(QAccessible::queryAccessibleInterface(w.TxtUserName)->text(QAccessible::Name),
                      w.lblOperator->text());
        }
    }
}
