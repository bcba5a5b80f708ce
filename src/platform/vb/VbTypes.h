#pragma once
// Value types the host interface and the stored settings use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace varnel::platform {

// Flags are 16-bit with -1 for true and 0 for false.
using VBBool = std::int16_t;
inline constexpr VBBool vbTrue = -1;
inline constexpr VBBool vbFalse = 0;
constexpr VBBool toVB(bool b) noexcept {
    return b ? vbTrue : vbFalse;
}

// A variant as the host hands it in; Empty is what Show returns.
using Variant = std::variant<std::monostate, bool, std::int32_t, double, std::string>;

// String conversion of a variant: True/False, decimal numbers, text as it is, empty for Empty.
std::string variantToString(const Variant& v);

// The numeric test and conversions of the original runtime.
bool isNumeric(std::string_view text);
// Parses a numeric text (as isNumeric accepts it) to a double; nullopt when not numeric.
std::optional<double> numericValue(std::string_view text);
// Rounds half to even and range-checks; throws Error(Overflow) when out of range.
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

} // namespace varnel::platform
