#pragma once
// The registry and INI objects of the system utility library.

#include "platform/com/Object.h"

#include <string>
#include <vector>

namespace varnel::outside {

inline constexpr const char* CLSID_CRegistry = "{C286CDCF-513C-476C-B977-082B0085AF50}";
inline constexpr const char* CLSID_clsIniFile = "{1E68F527-D8EE-4932-9675-F29F616C48D9}";

struct IRegistry : virtual platform::Object {
    // Empty text for a value or key that does not exist.
    virtual std::string GetValue(const std::string& valueName) = 0;
    virtual void SetValue(const std::string& valueName, const std::string& data) = 0;
    virtual void put_Key(const std::string& keyPath) = 0;
    virtual std::string get_Key() = 0;

    // Several values of several keys, written as one: all of them or, on a failure, none. An object
    // that cannot do so writes them one by one.
    struct Value {
        std::string keyPath;
        std::string valueName;
        std::string data;
    };
    virtual void SetValues(const std::vector<Value>& values) {
        const std::string key = get_Key();
        for (const Value& value : values) {
            put_Key(value.keyPath);
            SetValue(value.valueName, value.data);
        }
        put_Key(key);
    }
};

struct IIniFile : virtual platform::Object {
    virtual void ini_put(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual std::string ini_get(const std::string& section, const std::string& key,
                                const std::string& defaultValue) = 0;
};

} // namespace varnel::outside
