/*
 * Serves the chosen language's texts. GetText and GetSource look in the language folder picked by
 * chosenLanguage, StringTable holds the strings of one table file loaded by path, and IniReader
 * reads the product INI.
 */
#include "components/session/LanguageService.h"

#include "components/session/Languages.h"
#include "outside/ProductSettings.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbTypes.h"

#include <filesystem>

namespace varnel::components {

std::int32_t LanguageService::LanguageId() {
    return chosenLanguage();
}

std::string LanguageService::GetText(const std::string& key, const std::string& application,
                                     const std::string& module) {
    const auto texts = platform::IniDocument::snapshot(languageFolder(LanguageId()) / "texts.ini");
    // A module's own section wins over Common, and a key found in neither gives an empty string.
    if (auto text = texts->get(application + "." + module, key))
        return *text;
    return texts->get("Common", key).value_or("");
}

std::string LanguageService::GetSource(const std::string& module, const std::string& application) {
    const auto table = languageFolder(LanguageId()) / (application + "." + module + ".tbl");
    // The path is given out only when the table file exists; otherwise the result is empty.
    return std::filesystem::exists(table) ? table.string() : std::string{};
}

std::string StringTable::Item(const std::string& key) {
    const auto it = items_.find(key);
    return it == items_.end() ? std::string{} : it->second;
}

void StringTable::Load(const std::string& source) {
    // Checked before clearing, so a failed load keeps the previous strings, while a successful one
    // replaces them all.
    if (!std::filesystem::exists(source))
        throw platform::Error(platform::errnum::FileNotFound, "File not found: " + source);
    const platform::IniDocument table(source);
    items_.clear();
    for (const auto& key : table.keys("Strings"))
        items_[key] = table.get("Strings", key).value_or("");
}

std::string IniReader::ReadValue(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
    return platform::IniDocument::snapshot(outside::productIniPath())
        ->get(section, key)
        .value_or(defaultValue);
}

} // namespace varnel::components
