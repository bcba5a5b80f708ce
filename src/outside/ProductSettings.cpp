#include "outside/ProductSettings.h"

#include "platform/Paths.h"
#include "platform/ProfileStrings.h"
#include "platform/Text.h"

#include <charconv>
#include <optional>

namespace varnel::outside {

std::filesystem::path productIniPath() {
    return platform::productRoot() / "varnel.ini";
}

std::string readSetting(const Setting& setting) {
    return platform::IniDocument::snapshot(productIniPath())
        ->get(setting.section, setting.key)
        .value_or(setting.defaultValue);
}

std::uint32_t readSeconds(const Setting& setting) {
    const auto parse = [](const std::string& text) -> std::optional<std::uint32_t> {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 3600)
            return std::nullopt;
        return value;
    };
    return parse(platform::trimBlanks(readSetting(setting)))
        .value_or(parse(setting.defaultValue).value_or(1));
}

} // namespace varnel::outside
