/*
 * Converts the host's variant values to text and implements the runtime's numeric test and integer
 * conversions. numericValue first checks the whole trimmed text against a hand-written grammar (a
 * sign, digits with an optional point, an optional exponent, or &H and &O literals) and only then
 * hands it to strtod. strtod therefore never sees forms such as inf or 0x1 that the grammar rules
 * out. isNumeric is whether that parse succeeds, and both integer conversions share one rounding
 * and range check.
 */
#include "platform/vb/VbTypes.h"

#include "platform/vb/Error.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace varnel::platform {

namespace {

std::string formatNumber(double value) {
    char buffer[64];
    // %.15g drops trailing zeros and switches to an exponent for large values, so 0.5 reads 0.5
    // and 1e20 reads 1e+20.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string_view trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string variantToString(const Variant& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return formatNumber(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<double> numericValue(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty())
        return std::nullopt;
    // Hexadecimal and octal literals as the runtime reads them: &H1F, &O17.
    if (text.size() > 2 && text[0] == '&' &&
        (text[1] == 'H' || text[1] == 'h' || text[1] == 'O' || text[1] == 'o')) {
        const int base = (text[1] == 'H' || text[1] == 'h') ? 16 : 8;
        long long value = 0;
        for (char c : text.substr(2)) {
            // Other characters map to 99 so they fail the base check; for &O, the digits 8 and 9
            // fail too.
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : 99;
            // The bound is checked before the multiply, so the value stays far inside long long.
            // &H10 gives 16 and &O17 gives 15.
            if (digit >= base || value > (1LL << 40))
                return std::nullopt;
            value = value * base + digit;
        }
        return static_cast<double>(value);
    }
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or a point with no digits is not a number, while "5." and ".5" are.
    if (!digits)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t expStart = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j == expStart)
            return std::nullopt;
        i = j;
    }
    // Anything left after the number, as in "12abc", rejects the whole text.
    if (i != text.size())
        return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    // A text such as 1e999 overflows to infinity and is rejected.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isNumeric(std::string_view text) {
    return numericValue(text).has_value();
}

namespace {
template <class Int> Int roundToInt(double value) {
    const double rounded = std::nearbyint(value); // the default rounding mode rounds halves to even
    // Written as a negated in-range test so that a NaN, which fails every comparison, also raises
    // Overflow. For example, 2.5 rounds to 2, and 32767.5 rounds to 32768 and overflows an int16.
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max())))
        throw Error(errnum::Overflow, "Overflow");
    return static_cast<Int>(rounded);
}
} // namespace

std::int16_t toInt16(double value) {
    return roundToInt<std::int16_t>(value);
}
std::int32_t toInt32(double value) {
    return roundToInt<std::int32_t>(value);
}

} // namespace varnel::platform
