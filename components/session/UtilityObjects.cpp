/*
 * Adapts the registry and INI objects to the platform stores. CRegistry reads and writes values
 * under the key path set through put_Key, and ClsIniFile reads and writes the product INI file;
 * each call goes straight to the store.
 */
#include "components/session/UtilityObjects.h"

#include "outside/ProductSettings.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"

namespace varnel::components {

std::string CRegistry::GetValue(const std::string& valueName) {
    // A value missing from the key reads as an empty string, so callers cannot tell it from a
    // stored empty value.
    return platform::RegistryStore::getValue(key_, valueName).value_or("");
}

void CRegistry::SetValue(const std::string& valueName, const std::string& data) {
    platform::RegistryStore::setValue(key_, valueName, data);
}

// Each write uses the value's own key path, not key_, and all writes go to the store in one call.
void CRegistry::SetValues(const std::vector<Value>& values) {
    std::vector<platform::RegistryStore::Value> writes;
    for (const Value& value : values)
        writes.push_back({value.keyPath, value.valueName, value.data});
    platform::RegistryStore::setValues(writes);
}

void ClsIniFile::ini_put(const std::string& section, const std::string& key, const std::string& value) {
    // Under the folder's lock, as every writer of INI files: concurrent writers lose no value.
    platform::IniDocument::update(outside::productIniPath(), 0600,
                                  [&](platform::IniDocument& ini) { ini.set(section, key, value); });
}

std::string ClsIniFile::ini_get(const std::string& section, const std::string& key,
                                const std::string& defaultValue) {
    // A key or section absent from the file's snapshot gives defaultValue.
    return platform::IniDocument::snapshot(outside::productIniPath())
        ->get(section, key)
        .value_or(defaultValue);
}

} // namespace varnel::components
