/*
 * Implements the Unicode side of the text helpers: a strict UTF-8 decoder and its encoder, simple
 * upper-casing through the C library's C.UTF-8 locale, and wiping of secrets. Upper-casing a text
 * decodes it, maps each character and re-encodes it, so invalid input comes back unchanged rather
 * than half converted.
 */
#include "platform/vb/Text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string.h>

namespace varnel::platform {

namespace {

// NOTE: the C library's Unicode tables (glibc's C.UTF-8 locale, always present) give the simple case
// mapping, as Qt's QChar::toUpper does.
locale_t unicodeLocale() {
    // Created on first use and kept for the process. newlocale returns null when the locale cannot
    // be loaded, and callers then leave characters unchanged.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

char32_t unicodeUpper(char32_t c) {
    if (c < 0x80)
        return static_cast<char32_t>(std::toupper(static_cast<int>(c)));
    const locale_t locale = unicodeLocale();
    if (!locale)
        return c;
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
}

std::string unicodeUpper(std::string_view utf8) {
    const auto characters = utf8Characters(utf8);
    if (!characters)
        return std::string(utf8);
    std::u32string upper = *characters;
    for (char32_t& c : upper)
        c = unicodeUpper(c);
    return utf8Text(upper);
}

std::optional<std::u32string> utf8Characters(std::string_view utf8) {
    std::u32string characters;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte fixes the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A continuation byte, or 0xF8 and above, gives 0 and fails.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size())
            return std::nullopt;
        // The mask keeps the lead's payload bits: for length 2, 0x7F >> 2 is 0x1F, so lead 0xC3
        // gives 3, and continuation 0xA9 then makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, which is below 0x80, so it is rejected.
        if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return std::nullopt;
        characters.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return characters;
}

std::string utf8Text(std::u32string_view characters) {
    std::string text;
    for (const char32_t c : characters) {
        // The inverse of the decoder: U+00E9 becomes C3 A9.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

void clearSecret(std::string& secret) noexcept {
    // The whole buffer is zeroed before clear, since clear only resets the length and leaves the
    // bytes where they lie.
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace varnel::platform
