#pragma once
// The languages that ship with the product besides English, whose texts are built in. Each is a folder
// named by its language id (7 German, 12 French) below share/varnel/lang beside the product's
// libraries, holding the dialog's captions (Shell32.Login.tbl), the message texts (texts.ini), the
// numbered messages (messages.ini) and the help topics (help.ini); see the README's "Translating the texts".

#include <cstdint>
#include <filesystem>
#include <vector>

namespace varnel::components {

inline constexpr std::int32_t kEnglish = 9;

// The language the product INI chooses ([Language] LanguageId), English when none or no number.
std::int32_t chosenLanguage();

// A language's folder in the product root: lang/<id>/.
std::filesystem::path languageFolder(std::int32_t languageId);

// The folder of the shipped language folders (it may not exist).
std::filesystem::path shippedLanguagesFolder();

// The ids of the shipped languages, in ascending order.
std::vector<std::int32_t> shippedLanguages();

// True for English and for every shipped language.
bool isAvailableLanguage(std::int32_t languageId);

// Copies every shipped language folder into the product root's lang/ folder.
void installLanguages(const std::filesystem::path& productRoot);

} // namespace varnel::components
