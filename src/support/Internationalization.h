#pragma once
// Language strings: a text by key from the language service, and the pass that translates a form.

#include "support/FormControls.h"

#include <cstdint>
#include <string>

namespace varnel::support {

void SetI8NModule(const std::string& application, const std::string& module);
std::string GetI8NString(const std::string& key, const std::string& defaultText);
bool LoadStringTable(bool reload);
bool LoadInitStrings(Form& form, bool reload);
std::string GetI8NIniString(const std::string& section, const std::string& key,
                            const std::string& defaultText);

// A stored text without its prefix up to the first ">" and without its closing character; the
// closing character goes only when it is a double quote unless anyClosing is set.
std::string unwrapStoredText(const std::string& stored, bool anyClosing);

// The title of every message box of the system (gMessageTitle): empty until InitLanguageStrings sets it
// from language text 10.
inline constexpr const char* kDefaultMessageTitle = "Varnel 2.0 Zirovaz Ozarozurod";
void InitLanguageStrings();

// The language of the texts (9 English, 7 German, 12 French): the language service's, 9 without one.
std::int32_t languageId();
const std::string& messageTitle();

// Drops this thread's language objects, names and title (a fresh module).
void resetLanguageModule();

} // namespace varnel::support
