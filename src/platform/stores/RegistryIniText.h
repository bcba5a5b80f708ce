#pragma once
// Registry key paths, value names and data kept exactly in the lines of an INI file. What a plain INI line
// would change or misread (blanks or tabs at either end, "=" or a leading comment sign, bracket or quote
// in a name, "]" in a key path, data that starts and ends with a double quote) is written between double
// quotes; inside a quoted key path or name \\ stands for a backslash, \q for a double quote, \e for "=" and
// \b for "]". Read back, the quoted form is decoded and everything else is taken as written. The default
// value's name is "@" (a value named "@" is quoted).

#include <string>

namespace varnel::platform {

std::string iniSectionOfKey(const std::string& keyPath);
std::string keyOfIniSection(const std::string& section);

std::string iniKeyOfValueName(const std::string& valueName);
std::string valueNameOfIniKey(const std::string& key);

std::string iniValueOfData(const std::string& data);
std::string dataOfIniValue(const std::string& value);

} // namespace varnel::platform
