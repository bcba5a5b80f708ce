/*
 * Tests the language module on a product sandbox. Lookups read `lang/9/texts.ini`, strip the
 * stored wrapping and fall back to the caller's text. Module sections win once a module is chosen.
 * A form pass reads a per-module table and rewrites the captions, tags and tool tips of a form.
 * All of this degrades to the designed texts when the language service class is not registered.
 * The module keeps global state (chosen module, loaded table, title), so each test resets it on
 * both sides.
 */
#include "support/Internationalization.h"
#include "fixtures/ProductSandbox.h"
#include "outside/Language.h"
#include "platform/com/ComponentRegistry.h"
#include "support/Internationalization.h"

#include <gtest/gtest.h>

#include <map>

using namespace varnel;

namespace {

// A form of plain controls, enough to watch the language pass.
struct FakeControl : support::FormControl {
    FakeControl(std::string type, std::string name, std::optional<std::string> caption, std::string tag = {},
                std::optional<int> idx = std::nullopt)
        : type_(std::move(type)), name_(std::move(name)), caption_(std::move(caption)), tag_(std::move(tag)),
          index_(idx) {}
    std::string typeName() const override { return type_; }
    std::string name() const override { return name_; }
    std::optional<int> index() const override { return index_; }
    std::optional<std::string> caption() const override { return caption_; }
    // Mirrors a control without a Caption property: when it was built with no caption, setting one
    // is refused and the control keeps none.
    bool setCaption(const std::string& text) override {
        if (!caption_)
            return false;
        caption_ = text;
        return true;
    }
    std::optional<std::string> tag() const override { return tag_; }
    bool setTag(const std::string& text) override {
        tag_ = text;
        return true;
    }
    std::optional<std::string> toolTipText() const override { return tip_; }
    bool setToolTipText(const std::string& text) override {
        tip_ = text;
        return true;
    }
    std::string type_, name_;
    std::optional<std::string> caption_;
    std::string tag_, tip_;
    std::optional<int> index_;
};

struct FakeForm : support::Form {
    std::string name() const override { return "FrmTest"; }
    std::optional<std::string> caption() const override { return caption_; }
    bool setCaption(const std::string& text) override {
        caption_ = text;
        return true;
    }
    // The pointers point into `items`, so adding items after this call would leave them dangling;
    // tests fill `items` first and then run the pass.
    std::vector<support::FormControl*> controls() override {
        std::vector<support::FormControl*> result;
        for (auto& c : items)
            result.push_back(&c);
        return result;
    }
    std::string caption_ = "Design caption";
    std::vector<FakeControl> items;
};

class LanguageTest : public ::testing::Test {
protected:
    // The module's state would otherwise leak from one test into the next, for example a module
    // chosen by `SetI8NModule` or a table already loaded.
    void SetUp() override { support::resetLanguageModule(); }
    void TearDown() override { support::resetLanguageModule(); }

    void writeTexts(const std::string& body) { test::writeFile(sandbox.dir() / "lang/9/texts.ini", body); }
    void writeTable(const std::string& body) {
        // The table's file name is the module pair later passed to `SetI8NModule`, and its entries
        // sit under `[Strings]`.
        test::writeFile(sandbox.dir() / "lang/9/Shell32.Login.tbl", "[Strings]\n" + body);
    }

    test::ProductSandbox sandbox;
};

} // namespace

TEST_F(LanguageTest, LookupUnwrapsStoredTextsAndFallsBackToTheDefault) {
    writeTexts("[Common]\n"
               "I18N_1=9>Word\"\n"
               "I18N_2=No marker\"\n"
               "I18N_3=9>Closed by x\n"
               "R4=9>Resource text\"\n");
    struct Case {
        const char* key;
        const char* defaultText;
        const char* expected;
    };
    // Each case traces the stored form to the result. `9>Word"` loses both marker and closing
    // quote. A text without the marker still loses its quote. A text without a closing quote keeps
    // its last character. The default `_R` reads the `R`-prefixed key instead of `I18N_`. A
    // missing key returns the default unless the default is `_R`, which gives empty text even with
    // spaces around it.
    const Case cases[] = {
        {"1", "default", "Word"},     {"2", "default", "No marker"},          {"3", "default", "Closed by x"},
        {"4", "_R", "Resource text"}, {"99", "English text", "English text"}, {"99", " _R ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(support::GetI8NString(c.key, c.defaultText), c.expected) << c.key;
}

TEST_F(LanguageTest, WithoutLanguageServiceTheCallersTextIsShown) {
    // Removing the class means the service cannot be created, so every lookup must fall back
    // without throwing.
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_LanguageService);
    EXPECT_EQ(support::GetI8NString("11", "The maximum amount"), "The maximum amount");
    EXPECT_EQ(support::GetI8NString("11", "_R"), "");
    support::InitLanguageStrings();
    // Without a language file the title keeps its built-in text.
    EXPECT_EQ(support::messageTitle(), "Varnel 2.0 Zirovaz Ozarozurod");
}

TEST_F(LanguageTest, LanguageFileReplacesTheMessageTitle) {
    writeTexts("[Common]\nI18N_10=9>Anmeldung Varnel\"\n");
    support::InitLanguageStrings();
    EXPECT_EQ(support::messageTitle(), "Anmeldung Varnel");
}

TEST_F(LanguageTest, ModuleTextsComeBeforeCommonOnes) {
    writeTexts("[Common]\nI18N_13=9>common\"\n[Shell32.Login]\nI18N_13=9>module\"\n");
    // Before a module is chosen only `[Common]` is read.
    EXPECT_EQ(support::GetI8NString("13", "d"), "common");
    support::SetI8NModule("Shell32", "Login");
    EXPECT_EQ(support::GetI8NString("13", "d"), "module");
}

TEST_F(LanguageTest, FormPassTranslatesCaptionsTagsAndArrayMembers) {
    // Keys are the form name for the form's caption and `form.control` for a control. A control
    // array member takes `form.control.index`. A tool tip's key is the tool tip text itself, here
    // 77.
    writeTable("FrmTest=9>Translated form\"\n"
               "FrmTest.lblName=9>Name:\"\n"
               "FrmTest.TxtName=9>Operator hint\"\n"
               "FrmTest.cmdPick.2=9>Pick two\"\n"
               "FrmTest.mnuSep=9>not used\"\n"
               "FrmTest.cmdTip=9>Button\"\n"
               "77=9>Tip text\"\n");
    support::SetI8NModule("Shell32", "Login");
    FakeForm form;
    form.items.emplace_back("Label", "lblName", "Name");
    // This control has no caption, so the pass writes its translation into the tag instead.
    form.items.emplace_back("TextBox", "TxtName", std::nullopt, "Operator: ");
    form.items.emplace_back("CommandButton", "cmdPick", "Pick", "", 2);
    form.items.emplace_back("Menu", "mnuSep", "-");
    form.items.emplace_back("CommandButton", "cmdTip", "Tip");
    form.items.back().tip_ = "77";
    form.items.emplace_back("Label", "lblUntranslated", "Stays");

    EXPECT_TRUE(support::LoadInitStrings(form, false));
    EXPECT_EQ(form.caption_, "Translated form");
    EXPECT_EQ(*form.items[0].caption_, "Name:");
    EXPECT_EQ(form.items[1].tag_, "Operator hint");
    EXPECT_FALSE(form.items[1].caption_.has_value());
    EXPECT_EQ(*form.items[2].caption_, "Pick two");
    // The separator `-` stays as designed even though the table has an entry for it.
    EXPECT_EQ(*form.items[3].caption_, "-");
    EXPECT_EQ(*form.items[4].caption_, "Button");
    // A tool tip is replaced by the table's raw entry, marker and quote included.
    EXPECT_EQ(form.items[4].tip_, "9>Tip text\"") << "tool tips take the table's text as stored";
    EXPECT_EQ(*form.items[5].caption_, "Stays");
}

TEST_F(LanguageTest, SecondPassWithoutReloadKeepsTheLoadedTable) {
    support::SetI8NModule("Shell32", "Login");
    writeTable("FrmTest.lblName=9>First\"\n");
    FakeForm form;
    form.items.emplace_back("Label", "lblName", "Name");
    support::LoadInitStrings(form, false);
    EXPECT_EQ(*form.items[0].caption_, "First");

    writeTable("FrmTest.lblName=9>Second\"\n");
    // A second pass with reload false reuses the table read the first time, so the file changed on
    // disk is ignored. Only reload true reads it again.
    support::LoadInitStrings(form, false);
    EXPECT_EQ(*form.items[0].caption_, "First");
    support::LoadInitStrings(form, true);
    EXPECT_EQ(*form.items[0].caption_, "Second");
}

TEST_F(LanguageTest, FormPassWithoutLanguageServiceLeavesTheFormAsDesigned) {
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_LanguageService);
    FakeForm form;
    form.items.emplace_back("Label", "lblName", "Name");
    // The pass reports false and leaves the form and its controls untouched.
    EXPECT_FALSE(support::LoadInitStrings(form, false));
    EXPECT_EQ(form.caption_, "Design caption");
    EXPECT_EQ(*form.items[0].caption_, "Name");
}
