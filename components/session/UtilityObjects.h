#pragma once
// The registry and INI objects over the platform stores.

#include "outside/Utility.h"

namespace varnel::components {

class CRegistry final : public outside::IRegistry {
public:
    std::string GetValue(const std::string& valueName) override;
    void SetValue(const std::string& valueName, const std::string& data) override;
    void SetValues(const std::vector<Value>& values) override;
    void put_Key(const std::string& keyPath) override { key_ = keyPath; }
    std::string get_Key() override { return key_; }

private:
    std::string key_;
};

// The product INI (varnel.ini in the product root).
class ClsIniFile final : public outside::IIniFile {
public:
    void ini_put(const std::string& section, const std::string& key, const std::string& value) override;
    std::string ini_get(const std::string& section, const std::string& key,
                        const std::string& defaultValue) override;
};

} // namespace varnel::components
