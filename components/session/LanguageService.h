#pragma once
// The language service, the string table it fills and the INI reader.
//
// Texts live in the product root, one folder a language:
//   lang/<LanguageId>/texts.ini            sections "<application>.<module>" (and "Common" for all),
//                                          keys such as I18N_11, values in stored form: prefix>text"
//   lang/<LanguageId>/<application>.<module>.tbl   the string table of a module: section [Strings],
//                                          keys such as FrmPassword.lblOperator, values in stored form

#include "outside/Language.h"

#include <map>

namespace varnel::components {

class LanguageService final : public outside::ILanguageService {
public:
    std::string GetText(const std::string& key, const std::string& application,
                        const std::string& module) override;
    std::string GetSource(const std::string& module, const std::string& application) override;
    std::int32_t LanguageId() override;
};

class StringTable final : public outside::IStringTable {
public:
    std::string Item(const std::string& key) override;
    void Load(const std::string& source) override;

private:
    std::map<std::string, std::string> items_;
};

// Reads the product INI.
class IniReader final : public outside::IIniReader {
public:
    std::string ReadValue(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override;
};

} // namespace varnel::components
