#include "outside/ProductSettings.h"

#include "platform/Paths.h"
#include "platform/ProfileStrings.h"

namespace varnel::outside {

std::filesystem::path productIniPath() {
    return platform::productRoot() / "varnel.ini";
}

std::string readSetting(const Setting& setting) {
    return platform::IniDocument::snapshot(productIniPath())
        ->get(setting.section, setting.key)
        .value_or(setting.defaultValue);
}

} // namespace varnel::outside
