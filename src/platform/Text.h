#pragma once
// The plain string helpers the stand-ins and components share (single-byte text, ASCII case rules).

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace varnel::platform {

inline std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

inline std::string asciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Without leading and trailing characters of blanks (by default spaces and tabs).
inline std::string trimBlanks(std::string_view text, std::string_view blanks = " \t") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

} // namespace varnel::platform
