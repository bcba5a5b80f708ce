/*
 * Filters for trace text. redactSecrets first looks for a "pa" or "pw" pair in any case and
 * returns text without one unchanged. Otherwise it walks the text, and at each word start where
 * "password" or "pwd" is followed by optional blanks and "=", it keeps everything up to the "="
 * and replaces the value, whose end valueEnd finds. escapeControlCharacters copies the text up to
 * the first byte that needs escaping and rewrites the rest byte by byte.
 */
#include "support/Redaction.h"

#include "platform/vb/Text.h"

namespace varnel::support {

namespace {

bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    return platform::asciiStartsWithIgnoringCase(text.substr(pos), word);
}

// Where the value that starts at pos ends.
std::size_t valueEnd(std::string_view text, std::size_t pos, bool endsAtBlank) {
    // A braced value ends just after its closing brace, and "}}" inside stands for one brace:
    // "{a}}b};" ends before the ";". An unclosed brace runs to the end of the text.
    if (pos < text.size() && text[pos] == '{') {
        for (std::size_t i = pos + 1; i < text.size(); ++i) {
            if (text[i] == '}') {
                if (i + 1 < text.size() && text[i + 1] == '}') {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return text.size();
    }
    std::size_t i = pos;
    // An unbraced value ends at ";", a line end or the end of the text, and also at a blank when
    // endsAtBlank is set.
    while (i < text.size() && text[i] != ';' && text[i] != '\n' && text[i] != '\r' &&
           !(endsAtBlank && text[i] == ' '))
        ++i;
    return i;
}

} // namespace

std::string redactSecrets(std::string_view text) {
    static constexpr std::string_view keywords[] = {"password", "pwd"};
    // Most lines name no secret at all: both keywords start with a "p" followed by an "a" or a "w".
    bool mayHoldOne = false;
    for (std::size_t i = 0; i + 1 < text.size() && !mayHoldOne; ++i) {
        // OR-ing 0x20 lower-cases ASCII letters: 'P' (0x50) becomes 'p' (0x70). Other bytes can
        // match by chance, but this only decides whether to look closer.
        const char c = static_cast<char>(text[i] | 0x20);
        const char next = static_cast<char>(text[i + 1] | 0x20);
        mayHoldOne = c == 'p' && (next == 'a' || next == 'w');
    }
    if (!mayHoldOne)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Only at a word start, so "xpwd=" is left as it is.
        const bool atWordStart = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
        bool replaced = false;
        if (atWordStart) {
            for (auto word : keywords) {
                if (!startsWithNoCase(text, i, word))
                    continue;
                std::size_t eq = i + word.size();
                while (eq < text.size() && text[eq] == ' ')
                    ++eq;
                // Without "=" this is no assignment, and the next keyword is tried.
                if (eq >= text.size() || text[eq] != '=')
                    continue;
                const bool commandLineOption = i > 0 && text[i - 1] == '/';
                const std::size_t start = eq + 1;
                const std::size_t end = valueEnd(text, start, commandLineOption);
                // The keyword, any blanks and the "=" are kept: "Pwd=abc;X=1" becomes
                // "Pwd=****;X=1".
                out.append(text.substr(i, start - i));
                // An empty value, as in "PWD=;", stays empty.
                if (end > start)
                    out.append(kRedacted);
                // Copying goes on at the value's end, so the ";" that ends it is kept.
                i = end;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

std::string escapeControlCharacters(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Most lines hold nothing to escape: they are taken whole, and only what follows the first control
    // character goes byte by byte.
    const auto escapes = [&text](std::size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // 0xC2 followed by 0x80 to 0x9F is the UTF-8 form of U+0080 to U+009F.
        return platform::isAsciiControl(byte) || (byte == 0xC2 && next >= 0x80 && next <= 0x9F);
    };
    std::size_t first = 0;
    while (first < text.size() && !escapes(first))
        ++first;
    std::string out(text.substr(0, first));
    if (first == text.size())
        return out;
    out.reserve(text.size() + 8);
    for (std::size_t i = first; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (platform::isAsciiControl(byte)) {
            // The escape byte 0x1B becomes "\x1B".
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += {'\\', 'u', '0', '0', kHex[next >> 4], kHex[next & 0xF]};
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace varnel::support
