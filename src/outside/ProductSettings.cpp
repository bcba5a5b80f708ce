/*
 * Reads settings of the product INI (varnel.ini under the product root), falling back to each
 * setting's own default. The whole-number readers parse and bound the stored text, and the local
 * database driver's busy wait is derived from the login timeout setting.
 */
#include "outside/ProductSettings.h"

#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "platform/vb/Text.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace varnel::outside {

std::filesystem::path productIniPath() {
    return platform::productRoot() / "varnel.ini";
}

std::string readSetting(const Setting& setting) {
    return platform::IniDocument::snapshot(productIniPath())
        ->get(setting.section, setting.key)
        .value_or(setting.defaultValue);
}

std::uint64_t readWholeNumber(const Setting& setting, std::uint64_t least, std::uint64_t most) {
    const auto parse = [&](std::string_view text) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole trimmed text must be a number from least to most: "12s", an empty value or an
        // overflowing number all fail, since from_chars reports an error or stops early.
        if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
            return std::nullopt;
        return value;
    };
    // The fallback runs from the stored value to the default to least. For example, "abc" stored
    // with default "5" gives 5, and a default that is itself out of range gives least.
    return parse(platform::trimBlanks(readSetting(setting)))
        .value_or(parse(setting.defaultValue).value_or(least));
}

std::uint32_t readSeconds(const Setting& setting) {
    // The bound of 3600 keeps the cast to 32 bits from truncating.
    return static_cast<std::uint32_t>(readWholeNumber(setting, 1, 3600));
}

// With the default of 5 seconds, Timeout is "5000". The 3600-second ceiling gives 3600000, and the
// value is widened to 64 bits before the product.
std::vector<std::pair<std::string, std::string>> localDatabaseDriverSettings() {
    // The driver waits this long for another process's lock while it connects; the statements' wait is
    // the query timeout's, set on each connection.
    return {{"NoCreat", "1"},
            {"Timeout", std::to_string(std::uint64_t{readSeconds(settings::LoginTimeout)} * 1000)}};
}

} // namespace varnel::outside
