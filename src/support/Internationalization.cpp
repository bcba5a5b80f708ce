/*
 * Looks up language texts and translates a form's captions, tags and tool tips, keeping all state
 * per thread in gI18N. A text is taken first from the string table, which is loaded from the
 * source the language service names, and otherwise from the language service by key, application
 * and module. Those two names come from SetI8NModule, so it belongs before any lookup. Every step
 * that throws is swallowed by passOver, and the caller's default or the control's own text is used
 * instead. LoadInitStrings creates the service, loads the table once unless asked to reload, and
 * then translates the form and each control under keys like "Main.cmdOK.2".
 */
#include "support/Internationalization.h"

#include "outside/Language.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbTypes.h"
#include "support/Trace.h"

#include <memory>

namespace varnel::support {

namespace {

struct LanguageModule {
    std::string application;
    std::string module;
    std::shared_ptr<outside::ILanguageService> language;
    std::shared_ptr<outside::IStringTable> stringTable;
    // Set only after the table's Load has returned; it lets later calls skip loading.
    bool stringsLoaded = false;
    // Used only by GetI8NIniString.
    std::shared_ptr<outside::IIniReader> ini;
    // Empty until InitLanguageStrings runs.
    std::string messageTitle;
};

thread_local LanguageModule gI18N;

std::string trimmed(const std::string& text) {
    return platform::trimBlanks(text, " ");
}

// Every step of a lookup that fails is passed over; this runs one such step.
template <class Step> void passOver(Step&& step) noexcept {
    // Catches everything, creation failures included, so a step keeps only what it assigned before
    // it threw.
    try {
        step();
    } catch (...) {
    }
}

outside::ILanguageService* language() {
    // A null result is not kept, so the next call tries to create the service again.
    if (!gI18N.language)
        gI18N.language = platform::createObject<outside::ILanguageService>(outside::CLSID_LanguageService);
    return gI18N.language.get();
}

std::string tableText(const std::string& key) {
    std::string text;
    passOver([&] {
        // An empty key or a missing table gives empty text, which every caller treats as not
        // found.
        if (!key.empty() && gI18N.stringTable)
            text = gI18N.stringTable->Item(key);
    });
    return text;
}

} // namespace

// "T>Hello\"" gives "Hello". With anyClosing set, "T>Hello." gives "Hello" as well. Text without
// ">" is taken whole, and an empty remainder stays empty.
std::string unwrapStoredText(const std::string& stored, bool anyClosing) {
    const auto marker = stored.find('>');
    std::string text = marker == std::string::npos ? stored : stored.substr(marker + 1);
    if (!text.empty() && (anyClosing || text.back() == '"'))
        text.pop_back();
    return text;
}

void SetI8NModule(const std::string& application, const std::string& module) {
    gI18N.application = application;
    gI18N.module = module;
}

std::string GetI8NString(const std::string& key, const std::string& defaultText) {
    // A default of "_R" (blanks trimmed) switches the key to "R" + key and makes the fallback
    // empty: key "10" looks up "R10" rather than "I18N_10".
    const bool resourceDefault = trimmed(defaultText) == "_R";
    const std::string lookupKey = (resourceDefault ? "R" : "I18N_") + key;

    std::string text = tableText(lookupKey);
    if (text.empty()) {
        // language() can throw; the check that follows reads the member, so a failed creation
        // counts as no service.
        passOver([] { language(); });
        if (!gI18N.language) {
            // Without a language service the caller's own text still has to be shown.
            return resourceDefault ? std::string{} : defaultText;
        }
        passOver([&] { text = gI18N.language->GetText(lookupKey, gI18N.application, gI18N.module); });
        if (text.empty()) {
            // The control ships no string-table resources, so a resource lookup finds nothing.
            return resourceDefault ? std::string{} : defaultText;
        }
    }
    // Only a closing double quote is removed here, unlike the form pass, which removes any closing
    // character.
    return unwrapStoredText(text, false);
}

bool LoadStringTable(bool reload) {
    // Without reload, a table already loaded is kept and the call reports success.
    if (!reload && gI18N.stringsLoaded)
        return true;
    bool loaded = false;
    passOver([&] {
        if (!gI18N.stringTable)
            gI18N.stringTable = platform::createObject<outside::IStringTable>(outside::CLSID_StringTable);
        if (!gI18N.stringTable || !language())
            return;
        const std::string source = gI18N.language->GetSource(gI18N.module, gI18N.application);
        if (source.empty())
            return;
        gI18N.stringTable->Load(source);
        // Reached only when Load has not thrown, so a failed load leaves the flag false and the
        // next call tries again.
        gI18N.stringsLoaded = true;
        loaded = true;
    });
    return loaded;
}

namespace {

bool isTextBoxLike(const std::string& type) {
    return type == "TextBox" || type == "ComboBox";
}

void translateControl(FormControl& control, const std::string& formName) {
    const std::string type = control.typeName();
    // Form "Main", control "cmdOK" with index 2 give "Main.cmdOK.2".
    std::string key = formName + "." + control.name();
    if (const auto index = control.index())
        key += "." + std::to_string(*index);
    key = trimmed(key);

    const std::string caption = control.caption().value_or("");
    const std::string tag = control.tag().value_or("");
    // Treated are controls with a caption other than a menu separator "-", text and combo boxes
    // with a tag, and every VideoSoftElastic.
    const bool treated = (!caption.empty() && !(type == "Menu" && caption == "-") && !key.empty()) ||
                         (isTextBoxLike(type) && !tag.empty()) || type == "VideoSoftElastic";
    if (!treated)
        return;

    // Any closing character is dropped here, not only a double quote.
    std::string text = trimmed(unwrapStoredText(tableText(key), true));
    if (text.empty())
        text = isTextBoxLike(type) || (type == "VideoSoftElastic" && caption.empty()) ? tag : caption;

    if (type == "Label" || type == "Menu") {
        control.setCaption(text);
    } else if (isTextBoxLike(type)) {
        control.setTag(text);
    } else if (type == "VideoSoftElastic" && caption.empty()) {
        control.setTag(text);
    } else {
        control.setCaption(text);
        const std::string tip = control.toolTipText().value_or("");
        // Only a numeric tool tip is taken as a table key; other tool tips are left alone.
        if (!tip.empty() && platform::isNumeric(tip)) {
            const std::string tipText = tableText(tip);
            if (!trimmed(tipText).empty())
                control.setToolTipText(tipText);
        }
    }
}

} // namespace

bool LoadInitStrings(Form& form, bool reload) {
    bool created = false;
    // A service that cannot be made returns false before the form is touched.
    passOver([&] { created = language() != nullptr; });
    if (!created)
        return false;
    // The result is not checked: without a table every lookup comes back empty and each control
    // keeps its own text.
    LoadStringTable(reload);

    const std::string formName = form.name();
    if (!formName.empty()) {
        passOver([&] {
            std::string text = unwrapStoredText(tableText(formName), true);
            if (trimmed(text).empty())
                text = form.caption().value_or("");
            form.setCaption(text);
        });
    }
    for (FormControl* control : form.controls())
        passOver([&] { translateControl(*control, formName); });
    return true;
}

std::string GetI8NIniString(const std::string& section, const std::string& key,
                            const std::string& defaultText) {
    const std::string savedApplication = gI18N.application;
    const std::string savedModule = gI18N.module;
    // The lookup runs under application "INI" and module "Common". passOver catches everything, so
    // the saved names are always put back below.
    gI18N.application = "INI";
    gI18N.module = "Common";
    std::string result = defaultText;
    passOver([&] {
        if (!gI18N.ini)
            gI18N.ini = platform::createObject<outside::IIniReader>(outside::CLSID_IniReader);
        if (!gI18N.ini || !language())
            return;
        if (gI18N.language->LanguageId() != 9) {
            // A language-specific section name is formed here but not used by the lookup below.
            [[maybe_unused]] const std::string languageSection =
                section + "_I18N_" + std::to_string(gI18N.language->LanguageId());
        }
        result = GetI8NString(key, defaultText);
    });
    gI18N.application = savedApplication;
    gI18N.module = savedModule;
    return result;
}

void InitLanguageStrings() {
    // Language text "10", falling back to kDefaultMessageTitle.
    gI18N.messageTitle = GetI8NString("10", kDefaultMessageTitle);
}

std::int32_t languageId() {
    // 9 stays when there is no service or its answer throws.
    std::int32_t id = 9;
    passOver([&] {
        if (auto* service = language())
            id = service->LanguageId();
    });
    return id;
}

const std::string& messageTitle() {
    return gI18N.messageTitle;
}

void resetLanguageModule() {
    gI18N = LanguageModule{};
}

} // namespace varnel::support
