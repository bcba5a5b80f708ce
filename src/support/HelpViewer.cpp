/*
 * Gives a form and its controls help context ids and registers them with the form's F1 key trap,
 * keeping its objects in per-thread module state. HelpViewer_Initialize creates a help object and
 * then an INI reader; only when both exist does GetFilePath set the help file from the folder and
 * file settings. GenerateHelpIds names a section after the form and suffix, takes each tag's key
 * between "#" signs with ParseTag, and looks it up in the help ids profile file through
 * GenerateHelpFromTextFile, falling back to the form's own id. SubClassingControlsKeyDown reads
 * the ids back from the controls, so it belongs after GenerateHelpIds. Each procedure runs its
 * body under guarded with a handler that tells a HelpFailed notice.
 */
#include "support/HelpViewer.h"

#include "outside/Help.h"
#include "outside/Language.h"
#include "outside/ProductSettings.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "support/ErrorHandler.h"
#include "support/Notice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace varnel::support {

namespace {

// Both references are null until HelpViewer_Initialize creates them, and null again after
// HelpViewer_ShutDown or resetHelpModule.
struct HelpModule {
    std::shared_ptr<outside::IHelpObject> helpObject;
    std::shared_ptr<outside::IIniReader> ini;
};

// One instance per thread, so each thread that runs the control creates and releases its own
// objects.
thread_local HelpModule gHelp;

// The number of the error raised when a control cannot hold a help id, or when the trap, a window
// handle or an id is missing.
constexpr std::int32_t kObjectDoesNotSupport = 438;

// The handler of each procedure: the error's description in an information box titled after the operation.
auto helpBox(const std::string& operation) {
    // The operation name is captured by copy, so the handler stays usable after helpBox has
    // returned.
    return [operation](const platform::Error& err) {
        tell(Notice::of(NoticeKind::HelpFailed, err.description()).titled(operation));
    };
}

platform::Error notSupported() {
    return platform::Error(kObjectDoesNotSupport, "Object doesn't support this property or method");
}

// CLng of a text: numeric texts rounded half to even; anything else is a type mismatch.
std::int32_t toLong(const std::string& text) {
    const auto value = platform::numericValue(text);
    // An empty optional means the text is not numeric.
    if (!value)
        throw platform::Error(platform::errnum::TypeMismatch, "Type mismatch");
    return platform::toInt32(*value);
}

std::string readHelpSetting(const outside::Setting& setting) {
    // Needs gHelp.ini; every caller checks it first. The setting's own default is passed through
    // to the reader.
    return gHelp.ini->ReadValue(setting.section, setting.key, setting.defaultValue);
}

void setHelpContextId(FormControl& control, std::int32_t id) {
    // A false answer becomes error 438. The throw leaves the caller's guarded body, so the
    // controls after this one in a pass get no id.
    if (!control.setHelpContextId(id))
        throw notSupported();
}

} // namespace

void resetHelpModule() noexcept {
    // Assigning a fresh module releases both object references.
    gHelp = HelpModule{};
}

bool takesPartInHelp(const std::string& typeName) {
    static constexpr std::array<const char*, 8> kTypes = {
        "commandbutton", "listview", "form", "frame", "vscrollbar", "listbox", "vselastic", "tdbgrid"};
    // The list holds lower-case names, so "CommandButton" and "ListBox" match as well.
    const std::string type = platform::asciiLower(typeName);
    return std::any_of(kTypes.begin(), kTypes.end(), [&](const char* t) { return type == t; });
}

platform::VBBool HelpViewer_Initialize() {
    platform::VBBool result = platform::vbFalse;
    guarded(
        "HelpViewer_Initialize",
        [&] {
            // A null result means the object could not be made; the reader is then not created at
            // all.
            gHelp.helpObject = platform::createObject<outside::IHelpObject>(outside::CLSID_HelpObject);
            // The first object that cannot be made ends the creation, so no help ids are read without both.
            if (gHelp.helpObject)
                gHelp.ini = platform::createObject<outside::IIniReader>(outside::CLSID_IniReader);
            if (gHelp.helpObject && gHelp.ini) {
                // Runs only with both objects. GetFilePath is guarded on its own, so its failure
                // is told by its own handler and does not change the result here.
                GetFilePath();
                result = platform::vbTrue;
            }
        },
        helpBox("Initialize"));
    return result;
}

platform::VBBool HelpViewer_ShutDown() {
    platform::VBBool result = platform::vbFalse;
    guarded(
        "HelpViewer_ShutDown",
        [&] {
            // After both resets every later help call finds no objects and does nothing.
            gHelp.helpObject.reset();
            gHelp.ini.reset();
            result = platform::vbTrue;
        },
        helpBox("ShutDown"));
    return result;
}

void GetFilePath() {
    guarded(
        "GetFilePath",
        [&] {
            if (!gHelp.helpObject || !gHelp.ini)
                return;
            // Both settings are read even when the folder turns out to be empty.
            const std::string folder = readHelpSetting(outside::settings::HelpFilePath);
            const std::string file = readHelpSetting(outside::settings::HelpFile);
            // An empty folder leaves the help file unset. Otherwise the two are joined with a
            // backslash: folder "Help" and file "main.hlp" give "Help\main.hlp".
            if (!folder.empty())
                gHelp.helpObject->SetHelpFile(folder + "\\" + file);
        },
        helpBox("GetFilePath"));
}

// Takes the text between the first two "#" signs: "x#Main#y" gives "Main" and "##" an empty key.
// With fewer than two signs the key keeps its previous value. The result is true whenever the body
// completes.
platform::VBBool ParseTag(const std::string& text, std::string& key) {
    platform::VBBool result = platform::vbFalse;
    guarded(
        "ParseTag",
        [&] {
            const auto open = text.find('#');
            if (open != std::string::npos) {
                const auto close = text.find('#', open + 1);
                if (close != std::string::npos)
                    key = text.substr(open + 1, close - open - 1);
            }
            result = platform::vbTrue;
        },
        helpBox("Parse Tag"));
    return result;
}

namespace {

// The help ids file as the help settings name it, found on the host once for a pass over a form's
// controls.
thread_local const std::filesystem::path* gIdsFileOfPass = nullptr;

} // namespace

// Reads key from section in the help ids profile file and turns the trimmed value into a number.
// An empty value gives 0. A non-numeric value raises a type mismatch, which the guard reports, and
// the id stays 0.
std::int32_t GenerateHelpFromTextFile(const std::string& key, const std::string& defaultValue,
                                      const std::string& section) {
    std::int32_t id = 0;
    guarded(
        "GenerateHelpFromTextFile",
        [&] {
            // Without an INI reader the default itself is converted, so in a pass every control
            // falls back to the form's id.
            std::string value = defaultValue;
            if (gHelp.ini) {
                // Inside a GenerateHelpIds pass the file found once for the pass is used; a direct
                // call reads the setting and finds the file again.
                const std::filesystem::path idsFile =
                    gIdsFileOfPass ? *gIdsFileOfPass
                                   : platform::profileFilePath(readHelpSetting(outside::settings::HelpIds));
                // The buffer holds at most 255 characters; the returned length says how many were
                // written.
                std::string buffer(255, '\0');
                const auto length =
                    platform::GetPrivateProfileStringOf(section, key, defaultValue, buffer, 255, idsFile);
                // A zero length means the call found nothing, and the default is used.
                value = length > 0 ? buffer.substr(0, length) : defaultValue;
            }
            const std::string text = platform::trimBlanks(value, " ");
            if (!text.empty())
                id = toLong(text);
        },
        helpBox("Generate Help From Text File"));
    return id;
}

void GenerateHelpIds(Form& form, std::int16_t suffix) {
    guarded(
        "GenerateHelpIds",
        [&] {
            // Form "Main" with suffix 2 gives section "Main2"; suffix 0 gives "Main".
            const std::string section = form.name() + (suffix != 0 ? std::to_string(suffix) : std::string());
            // The setting is read, and its file found, once for the whole pass.
            const std::filesystem::path idsFile =
                gHelp.ini ? platform::profileFilePath(readHelpSetting(outside::settings::HelpIds))
                          : std::filesystem::path();
            // Points at this body's local path. PassEnd clears the pointer on every way out of the
            // body, a throw included, so no later call sees a path that no longer exists.
            gIdsFileOfPass = &idsFile;
            struct PassEnd {
                ~PassEnd() { gIdsFileOfPass = nullptr; }
            } passEnd;
            // One key serves the whole pass: a tag without a pair of "#" looks up the key found last.
            std::string key;
            // Stays empty when the form has no tag, and then controls without an id of their own
            // get none.
            std::string formIdText;
            const std::string formTag = form.tag().value_or("");
            if (!formTag.empty()) {
                ParseTag(formTag, key);
                // An empty default means a missing key gives the form id 0, and formIdText becomes
                // "0".
                const std::int32_t formId = GenerateHelpFromTextFile(key, "", section);
                formIdText = std::to_string(formId);
                setHelpContextId(form, formId);
            }
            for (FormControl* control : form.controls()) {
                if (!takesPartInHelp(control->typeName()))
                    continue;
                // Cleared first, so a control whose tag yields nothing does not keep an id from an
                // earlier pass.
                setHelpContextId(*control, 0);
                std::int32_t id = 0;
                const std::string tag = control->tag().value_or("");
                if (!tag.empty()) {
                    ParseTag(tag, key);
                    // The form's id text is the default, so a key missing from the section gives
                    // the control the form's id.
                    id = GenerateHelpFromTextFile(key, formIdText, section);
                    setHelpContextId(*control, id);
                }
                // Covers an empty tag, a value of "0" and a failed conversion. With form id 500,
                // such a control gets 500.
                if (!formIdText.empty() && id == 0)
                    setHelpContextId(*control, toLong(formIdText));
            }
        },
        helpBox("Generate Help Ids"));
}

void SubClassingControlsKeyDown(Form& form) {
    guarded(
        "SubClassingControlsKeyDown",
        [&] {
            // Late bound, as the call on the form's control "F1KeyTrap1" was; the form's controls stay
            // the same for the whole pass, so it is looked up once.
            const std::vector<FormControl*> controls = form.controls();
            std::shared_ptr<outside::IF1KeyTrap> trap;
            // The loop does not stop at a match, so the last control with that name wins. The cast
            // yields null when that control's object is no trap.
            for (FormControl* candidate : controls) {
                if (candidate->name() == "F1KeyTrap1")
                    trap = std::dynamic_pointer_cast<outside::IF1KeyTrap>(candidate->object());
            }
            for (FormControl* control : controls) {
                if (!takesPartInHelp(control->typeName()))
                    continue;
                const auto hWnd = control->windowHandle();
                const auto helpContextId = control->helpContextId();
                // One missing piece ends the whole pass with error 438. The controls before it are
                // already registered.
                if (!trap || !hWnd || !helpContextId)
                    throw notSupported();
                trap->TrapTheKey(*hWnd, *helpContextId);
            }
        },
        helpBox("Subclassing Controls"));
}

} // namespace varnel::support
