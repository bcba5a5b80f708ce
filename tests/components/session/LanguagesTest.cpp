// The languages that ship besides English: complete, chosen by [Language] LanguageId, installed by
// login-admin init --language, and used by the language service, the message texts and the help.

#include "components/session/Languages.h"
#include "components/session/HelpComponents.h"
#include "components/session/MessageTexts.h"
#include "fixtures/ProductSandbox.h"
#include "fixtures/TempDir.h"
#include "outside/ProductSettings.h"
#include "platform/stores/ProfileStrings.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace varnel;
namespace fs = std::filesystem;

namespace {

// Every text a language must have: the dialog's captions and the two entry boxes' tags, the message
// texts and titles by number, the numbered messages and the help topics.
constexpr const char* kCaptionKeys[] = {"FrmPassword",
                                        "FrmPassword.LblSysLogin",
                                        "FrmPassword.lblOperator",
                                        "FrmPassword.TxtUserName",
                                        "FrmPassword.lblPassword",
                                        "FrmPassword.TxtUserPassword",
                                        "FrmPassword.BtnOK",
                                        "FrmPassword.BtnExit",
                                        "FrmPassword.chkProvider",
                                        "FrmPassword.lblSelectDB",
                                        "FrmPassword.cmdDatabase",
                                        "FrmPassword.lblCopyright",
                                        "FrmPassword.lblEnableHyblid",
                                        "FrmPassword.Label2",
                                        "FrmPassword.Label3"};
// Keys of the [Common] section of texts.ini; I18N_10 to I18N_12 live here, which is why the
// Shell32.Login loop below skips them.
constexpr const char* kCommonKeys[] = {"I18N_10", "I18N_11", "I18N_12", "I18N_CopyRight"};
// Help topics 54 to 65, each a section of help.ini that needs both a Title and a Text.
constexpr const char* kHelpKeys[] = {"c54", "c55", "c56", "c57", "c58", "c59",
                                     "c60", "c61", "c62", "c63", "c64", "c65"};

// Writes [Language] LanguageId into the product ini and saves at once, so texts, messages and help
// read afterwards follow the change.
void useLanguage(std::int32_t id) {
    platform::IniDocument ini(outside::productIniPath());
    ini.set("Language", "LanguageId", std::to_string(id));
    ini.save();
}

} // namespace

TEST(Languages, GermanAndFrenchShipAndEachHasEveryTextInStoredForm) {
    // Exactly German (7) and French (12), in that order; English, the built-in default, is not
    // listed.
    ASSERT_EQ(components::shippedLanguages(), (std::vector<std::int32_t>{7, 12}));
    for (const std::int32_t id : components::shippedLanguages()) {
        SCOPED_TRACE(id);
        // Each language's files sit in a folder named by its number, such as .../7.
        const fs::path folder = components::shippedLanguagesFolder() / std::to_string(id);
        // Stored form of a text: it starts with the number and '>' and ends with a closing quote.
        // For German the prefix is "7>", so a value must start with it, be longer than 3
        // characters and end in '"'.
        const std::string prefix = std::to_string(id) + ">";
        auto expectStored = [&](const platform::IniDocument& file, const std::string& section,
                                const std::string& key) {
            const auto value = file.get(section, key);
            ASSERT_TRUE(value.has_value()) << section << " " << key;
            EXPECT_EQ(value->rfind(prefix, 0), 0u) << key << ": the language's prefix";
            EXPECT_TRUE(value->size() > prefix.size() + 1 && value->back() == '"')
                << key << ": closing quote";
        };
        const platform::IniDocument captions(folder / "Shell32.Login.tbl");
        for (const char* key : kCaptionKeys)
            expectStored(captions, "Strings", key);
        const platform::IniDocument texts(folder / "texts.ini");
        for (const char* key : kCommonKeys)
            expectStored(texts, "Common", key);
        // Numbers 1 to 26 other than 10, 11 and 12: 23 keys I18N_n in [Shell32.Login].
        for (int number = 1; number <= 26; ++number) {
            if (number < 10 || number > 12)
                expectStored(texts, "Shell32.Login", "I18N_" + std::to_string(number));
        }
        const platform::IniDocument messages(folder / "messages.ini");
        for (const int number : {616, 1005}) {
            const auto text = messages.get("Messages", std::to_string(number));
            // Each message must be present, non-empty and different from the English default, that
            // is, actually translated.
            EXPECT_TRUE(text && !text->empty() && *text != components::defaultMessageText(number)) << number;
        }
        const platform::IniDocument help(folder / "help.ini");
        for (const char* key : kHelpKeys) {
            EXPECT_TRUE(help.get(key, "Title").has_value()) << key;
            EXPECT_TRUE(help.get(key, "Text").has_value()) << key;
        }
    }
}

TEST(Languages, TheChosenLanguageGivesTheTextsTheMessagesAndTheHelpTopics) {
    test::ProductSandbox sandbox;
    // Selects the Shell32 module's Login texts for the lookups below.
    support::SetI8NModule("Shell32", "Login");
    components::MessageText messages;
    const std::string helpFile = "c:\\varnel\\Help\\Varnel.chm";

    // With no language chosen the lookup gives back its own default text.
    EXPECT_EQ(support::GetI8NString("13", "Invalid Logon Attempt.  Try Again."),
              "Invalid Logon Attempt.  Try Again.");
    EXPECT_EQ(messages.GetMessageText(1005), components::defaultMessageText(1005));
    // Topic 54 becomes 54.html in a folder named after the .chm's stem, Varnel.
    EXPECT_EQ(components::helpTopicFile(helpFile, 54).filename(), "54.html");
    EXPECT_EQ(components::helpTopicFile(helpFile, 54).parent_path().filename(), "Varnel");

    // The module data is reset and the module selected again so the strings are read anew from the
    // German files.
    useLanguage(7);
    support::resetModuleData();
    support::SetI8NModule("Shell32", "Login");
    EXPECT_EQ(support::GetI8NString("13", "Invalid Logon Attempt.  Try Again."),
              "Anmeldung ungültig. Bitte erneut.");
    EXPECT_EQ(support::GetI8NString("10", "Varnel 2.0 Zirovaz Ozarozurod"), "Varnel 2.0 Zirovaz Ozarozurod");
    // The MessageText made before the change already gives German, so it follows the chosen
    // language without being remade.
    EXPECT_EQ(messages.GetMessageText(1005), "Bitte geben Sie Ihren Bedienernamen ein.");
    const fs::path topic = components::helpTopicFile(helpFile, 54);
    // With a language chosen the topic comes from that language's numbered subfolder instead.
    EXPECT_EQ(topic.parent_path().filename(), "7");
    EXPECT_NE(test::readFile(topic).find("Anmelden"), std::string::npos);

    // French is taken up by the messages and the help without any reset in between.
    useLanguage(12);
    EXPECT_EQ(messages.GetMessageText(616).rfind("Le fichier choisi", 0), 0u);
    EXPECT_NE(test::readFile(components::helpTopicFile(helpFile, 64)).find("Mot de passe"),
              std::string::npos);
}

TEST(Languages, InitTakesTheLanguageAndRefusesOneThatDoesNotShip) {
    test::TempDir dir;
    const std::string admin = test::binDir().string() + "/login-admin";
    const std::string env = (dir.path() / "env").string();
    // init makes a fresh environment folder and exits 0 when the language ships.
    ASSERT_EQ(test::runCommand(admin + " init " + env + " --language 12").status, 0);
    EXPECT_EQ(platform::IniDocument(fs::path(env) / "varnel.ini").get("Language", "LanguageId"), "12");
    // Every shipped language is installed, not just the chosen one: the German texts and help
    // appear beside the French.
    for (const char* file :
         {"lang/7/texts.ini", "lang/12/Shell32.Login.tbl", "lang/12/messages.ini",
          "drive_c/varnel/Help/Varnel/12/index.html", "drive_c/varnel/Help/Varnel/7/57.html"})
        EXPECT_TRUE(fs::exists(fs::path(env) / file)) << file;

    const std::string other = (dir.path() / "other").string();
    // 5 is not shipped: exit 1, with the available ones listed, English as 9.
    const auto refused = test::runCommand(admin + " init " + other + " --language 5");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("available: 9 English, 7, 12"), std::string::npos) << refused.output;
    // The refusal comes before anything is created.
    EXPECT_FALSE(fs::exists(other)) << "nothing made";
    // A name instead of a number exits with 2, apart from the 1 of an unshipped number.
    EXPECT_EQ(test::runCommand(admin + " init " + other + " --language German").status, 2);
}
