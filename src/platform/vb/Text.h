#pragma once
// The plain string helpers the stand-ins and components share (single-byte text, ASCII case rules).

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform {

inline char asciiLower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return asciiLower(c); });
    return text;
}

inline std::string asciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

inline bool asciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

inline bool asciiContainsIgnoringCase(std::string_view text, std::string_view part) {
    return asciiLower(std::string(text)).find(asciiLower(std::string(part))) != std::string::npos;
}

inline bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiStartsWithIgnoringCase(a, b);
}

// C0 controls and DEL: line breaks, tabs, escape sequences and the like.
inline bool isAsciiControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Unicode's control characters: the ASCII ones and C1 (U+0080 to U+009F).
inline bool isControlCharacter(char32_t c) {
    return isAsciiControl(c) || (c >= 0x80 && c < 0xA0);
}

// Without leading and trailing characters of blanks (by default spaces and tabs).
inline std::string_view trimmedView(std::string_view text, std::string_view blanks = " \t") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

inline std::string trimBlanks(std::string_view text, std::string_view blanks = " \t") {
    return std::string(trimmedView(text, blanks));
}

// Upper case by Unicode's simple case mapping, one character for one (characters without an upper-case
// form stay as they are): the one rule for operator names, as the dialog types them, as the admin tool
// stores them and as the session service looks them up.
char32_t unicodeUpper(char32_t c);
// The same for a UTF-8 text; bytes that are no valid UTF-8 stay as they are.
std::string unicodeUpper(std::string_view utf8);

// The characters of a UTF-8 text; nullopt when it is no valid UTF-8.
std::optional<std::u32string> utf8Characters(std::string_view utf8);
std::string utf8Text(std::u32string_view characters);

// Overwrites a secret's bytes where they lie (the compiler may not leave the write out) and empties it.
void clearSecret(std::string& secret) noexcept;

// Overwrites the value of every "/Password=" option in the texts (found without regard to case; the value
// runs to the next blank) with 'x' in place, as a process masks its own arguments once it has read them.
// Inline: the program that starts the sign-on masks them before it loads anything but the C library.
inline void maskPasswordOptions(char* text) noexcept {
    constexpr std::string_view option = "/password=";
    for (char* at = text; *at != '\0'; ++at) {
        if (!asciiStartsWithIgnoringCase(at, option))
            continue;
        at += option.size();
        for (; *at != '\0' && *at != ' '; ++at)
            *at = 'x';
        if (*at == '\0')
            break;
    }
}

} // namespace varnel::platform
