/*
 * Reads and writes registry export files. parseRegFile picks the encoding from the leading bytes
 * and converts the file to UTF-8 text. It then checks the header line and walks the lines,
 * collecting bracketed keys and the values under each into a RegFile; hex lists may run over
 * continuation lines. writeRegFile renders keys back as text with CR LF endings, encoded as
 * UTF-16LE with its mark for version 5 or as Windows-1252 for REGEDIT4. Malformed input throws
 * Error(InvalidProcedureCall), naming the line where one is known.
 */
#include "platform/stores/RegFile.h"

#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

namespace varnel::platform {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";

// A line of 0 or less leaves the number out, for faults of the file as a whole such as its
// encoding.
[[noreturn]] void fault(int line, const std::string& what) {
    throw Error(errnum::InvalidProcedureCall,
                "Not a registry file" + (line > 0 ? " (line " + std::to_string(line) + ")" : std::string()) +
                    ": " + what);
}

// --- text encodings ------------------------------------------------------------------------------------

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes stand for the control characters of the
// same number, as Windows converts them.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    out += utf8Text(std::u32string_view(&c, 1));
}

// Throws instead of returning nullopt, so every caller either gets the characters or stops the
// parse or the write.
std::u32string decodeUtf8(std::string_view text) {
    std::optional<std::u32string> characters = utf8Characters(text);
    if (!characters)
        fault(0, "a text is not UTF-8");
    return std::move(*characters);
}

// Two bytes per unit, low byte first. A high surrogate followed by a low one makes one character:
// units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string fromUtf16le(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        fault(0, "a UTF-16 file of an odd number of bytes");
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // i + 3 < size makes sure a low half is present; a high half in the last unit falls
        // through to the check below and is refused.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A half of a surrogate pair is no character: the text could not be held or written again.
        if (unit >= 0xD800 && unit < 0xE000)
            fault(0, "a UTF-16 text with half a surrogate pair");
        appendUtf8(out, unit);
    }
    return out;
}

// Every byte becomes one character: bytes 0x80 to 0x9F go through the table, and all others keep
// their own value as the code point.
std::string fromCp1252(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
    }
    return out;
}

// Characters above 0xFFFF become a surrogate pair, the reverse of fromUtf16le; text that is not
// UTF-8 throws from decodeUtf8.
std::string toUtf16le(std::string_view text) {
    std::string out;
    const auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (const char32_t c : decodeUtf8(text)) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// Characters below 0x80 and from 0xA0 to 0xFF are written as their own byte. Any other character
// is searched for in the table and written as 0x80 plus its index, so only the table's characters
// fill that range.
std::string toCp1252(std::string_view text) {
    std::string out;
    for (const char32_t c : decodeUtf8(text)) {
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += static_cast<char>(c);
            continue;
        }
        std::size_t index = 0;
        while (index < kCp1252High.size() && kCp1252High[index] != c)
            ++index;
        if (index == kCp1252High.size())
            throw Error(errnum::InvalidProcedureCall,
                        "A text holds a character that REGEDIT4's code page (Windows-1252) cannot hold: "
                        "write the file in the version 5 form");
        out += static_cast<char>(0x80 + index);
    }
    return out;
}

// --- reading -----------------------------------------------------------------------------------------

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Empty text is not hex, so a missing byte or number fails the callers' checks.
bool isHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// What may end a value's line: nothing, blanks, or a ";" comment ("#" is no comment after a value).
bool endsCleanly(std::string_view rest) {
    rest = skipBlanks(rest);
    return rest.empty() || rest.front() == ';';
}

// A quoted text from text[0] (the opening quote): \\ and \" are the escapes; \0 is refused, as regedit
// refuses it; any other backslash stands for itself. The rest of text after the closing quote goes to
// rest; nullopt for a text without its closing quote.
std::optional<std::string> quoted(std::string_view text, std::string_view& rest, int line) {
    std::string value;
    // Starts at 1 to skip the opening quote the caller has already checked.
    for (std::size_t pos = 1; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            rest = text.substr(pos + 1);
            return value;
        }
        // A backslash as the last character is kept as itself; the closing quote is then missing
        // and nullopt follows.
        if (c == '\\' && pos + 1 < text.size()) {
            const char next = text[pos + 1];
            if (next == '\\' || next == '"') {
                value += next;
                ++pos;
                continue;
            }
            if (next == '0')
                fault(line, "\"\\0\" in a text, which regedit does not take");
        }
        value += c;
    }
    return std::nullopt;
}

// The lines of the file, each without its ending (CR LF, LF or CR alone).
std::vector<std::string_view> physicalLines(std::string_view text) {
    // Always gives at least one line: empty text yields one empty line, and text ending in a line
    // break yields a final empty line, so lines.front() is always valid in parseRegFile.
    std::vector<std::string_view> lines;
    while (true) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // Skips two characters for CR LF, one for LF or a lone CR.
        text.remove_prefix(end +
                           (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1));
    }
    return lines;
}

// The bytes of a hex list, continued over the lines that follow while a line ends in ",\" (or the list
// starts with ":\"). Between continued lines blank lines and ";" comments are skipped; a "#" line or
// anything else that is no list of bytes is refused. next is the line after the value.
std::vector<std::uint8_t> hexBytes(std::string_view list, const std::vector<std::string_view>& lines,
                                   std::size_t& next, int line) {
    std::vector<std::uint8_t> bytes;
    while (true) {
        list = skipBlanks(list);
        bool continues = false;
        // A list may start with its continuation (hex(2):\) or end with ",\", a comment after either.
        while (!list.empty()) {
            // A ';' ends the list without continuing it; the rest of the line is a comment.
            if (list.front() == ';')
                break;
            if (list.front() == '\\') {
                continues = true;
                list.remove_prefix(1);
                if (!endsCleanly(list))
                    fault(line, "text after the backslash that continues hex data");
                list = {};
                break;
            }
            // Each byte runs up to the next comma, comment or backslash. Trailing blanks are
            // dropped, but a blank inside, as in "0 1", fails isHex.
            const auto comma = list.find_first_of(",;\\");
            std::string_view byte = list.substr(0, comma);
            while (!byte.empty() && isBlank(byte.back()))
                byte.remove_suffix(1);
            // One or two hex digits per byte: "1" gives 0x01 and "123" is refused.
            if (!isHex(byte) || byte.size() > 2)
                fault(line, "hex data that is not bytes separated by commas");
            unsigned value = 0;
            std::from_chars(byte.data(), byte.data() + byte.size(), value, 16);
            bytes.push_back(static_cast<std::uint8_t>(value));
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma);
            if (list.empty() || list.front() == ';')
                break;
            if (list.front() == '\\')
                fault(line, "a backslash that continues hex data without a comma before it");
            list.remove_prefix(1); // the comma
            list = skipBlanks(list);
            // Example: "01,,02" is refused here, while "01," at the end of a line ends the list
            // with one byte and does not continue it.
            if (!list.empty() && list.front() == ',')
                fault(line, "two commas in hex data");
        }
        // continues is set only by a backslash, after which the rest of the line may hold only
        // blanks or a comment.
        if (!continues)
            return bytes;
        // The next line that counts goes on with the list; blank lines and ";" comments do not count.
        while (next < lines.size()) {
            const std::string_view text = skipBlanks(lines[next]);
            if (text.empty() || text.front() == ';') {
                ++next;
                continue;
            }
            if (text.front() == '#')
                fault(static_cast<int>(next) + 1, "a \"#\" line inside continued hex data");
            break;
        }
        if (next == lines.size())
            return bytes; // the file ends: the bytes so far
        list = skipBlanks(lines[next]);
        // line now names the continued line, so later faults point to it.
        line = static_cast<int>(next) + 1;
        ++next;
        // A continued line must begin with a byte; an empty one ends the list on the next round.
        if (!list.empty() && (list.front() == ',' || list.front() == '\\'))
            fault(line, "a continued line of hex data that starts with no byte");
    }
}

// lines[next - 1] is the value's line, which the caller has already passed; next moves further
// only when hex data runs over continuation lines. '@' names the default value and leaves name
// empty.
RegValue parseValue(const std::vector<std::string_view>& lines, std::size_t& next, int line) {
    std::string_view text = skipBlanks(lines[next - 1]);
    RegValue value;
    value.line = line;
    std::string_view rest;
    // text is never empty: the caller skips blank lines before calling.
    if (text.front() == '@') {
        rest = text.substr(1);
    } else if (text.front() == '"') {
        const auto name = quoted(text, rest, line);
        if (!name)
            fault(line, "a value name without its closing quote");
        value.name = *name;
    } else {
        fault(line, "neither a key in brackets nor a value");
    }
    rest = skipBlanks(rest);
    if (rest.empty() || rest.front() != '=')
        fault(line, "a value name without \"=\"");
    const std::string_view data = skipBlanks(rest.substr(1));
    // '-' marks the value for removal only when nothing but blanks or a comment follows it.
    if (!data.empty() && data.front() == '-' && endsCleanly(data.substr(1))) {
        value.kind = RegValueKind::Remove;
    } else if (!data.empty() && data.front() == '"') {
        std::string_view after;
        const auto textValue = quoted(data, after, line);
        if (!textValue)
            fault(line, "a text without its closing quote");
        if (!endsCleanly(after))
            fault(line, "text after the closing quote");
        value.data = *textValue;
    } else if (asciiStartsWithIgnoringCase(data, "dword:")) {
        std::string_view digits = skipBlanks(data.substr(6));
        const auto end = digits.find_first_not_of("0123456789abcdefABCDEF");
        // The digits run up to the first non-hex character, and what follows must end the line
        // cleanly, so "dword:1x" is refused here and an empty "dword:" below.
        if (!endsCleanly(digits.substr(end == std::string_view::npos ? digits.size() : end)))
            fault(line, "a dword that is not 1 to 8 hexadecimal digits");
        digits = digits.substr(0, end);
        std::uint32_t number = 0;
        if (digits.empty() || digits.size() > 8 ||
            std::from_chars(digits.data(), digits.data() + digits.size(), number, 16).ec != std::errc())
            fault(line, "a dword that is not 1 to 8 hexadecimal digits");
        value.kind = RegValueKind::Dword;
        // Held as decimal text: dword:0000000a becomes "10", and writeRegFile turns it back into
        // eight hex digits.
        value.data = std::to_string(number);
    } else if (asciiStartsWithIgnoringCase(data, "hex")) {
        std::string_view afterHex = data.substr(3);
        std::uint32_t type = 3; // REG_BINARY
        // hex(...) gives the kind as up to eight hex digits, so "hex(7):" sets type 7.
        if (!afterHex.empty() && afterHex.front() == '(') {
            const auto close = afterHex.find(')');
            const std::string_view number =
                afterHex.substr(1, close == std::string_view::npos ? 0 : close - 1);
            if (close == std::string_view::npos || !isHex(number) || number.size() > 8 ||
                std::from_chars(number.data(), number.data() + number.size(), type, 16).ec != std::errc())
                fault(line, "a hex(...) kind that is not 1 to 8 hexadecimal digits");
            afterHex.remove_prefix(close + 1);
        }
        if (afterHex.empty() || afterHex.front() != ':')
            fault(line, "hex data without \":\"");
        value.kind = RegValueKind::Other;
        value.hexType = type;
        value.bytes = hexBytes(afterHex.substr(1), lines, next, line);
        // data is rebuilt in one form: lower-case hex, two digits per byte, no blanks or
        // continuations, and "hex(" kept only when the file wrote it; "HEX(2):A,  0b" becomes
        // "hex(2):0a,0b".
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, data[3] == '(' ? "hex(%x):" : "hex:", type);
        value.data = prefix;
        for (std::size_t i = 0; i < value.bytes.size(); ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", value.bytes[i]);
            value.data += byte;
        }
    } else {
        fault(line, "a value of no kind regedit writes");
    }
    return value;
}

// --- writing -----------------------------------------------------------------------------------------

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

RegFile parseRegFile(std::string_view bytes) {
    RegFile file;
    std::string text;
    // The UTF-16LE mark selects UTF-16 and the UTF-8 mark selects UTF-8. Anything else is read as
    // Windows-1252, where every byte decodes.
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        text = fromUtf16le(bytes.substr(2));
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = std::string(bytes.substr(3));
        // Held and written again as UTF-8: a file of other bytes is refused here.
        static_cast<void>(decodeUtf8(text));
    } else {
        text = fromCp1252(bytes);
    }

    const std::vector<std::string_view> lines = physicalLines(text);
    // The header is the first line, blanks before and after it allowed.
    const std::string_view header = trimmedView(lines.front());
    if (header == kVersion5Header)
        file.format = RegFormat::Version5;
    else if (header == kRegedit4Header)
        file.format = RegFormat::Regedit4;
    else if (lines.size() == 1 && header.empty())
        fault(0, "the file is empty");
    else
        fault(1, "it does not start with \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");

    // next is moved past the current line before parseValue, which may move it further over
    // continued hex lines.
    for (std::size_t next = 1; next < lines.size();) {
        const int number = static_cast<int>(next) + 1;
        const std::string_view line = skipBlanks(lines[next++]);
        // '#' starts a comment only at the start of a line; after a value, endsCleanly refuses it.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            std::string_view body = line;
            while (!body.empty() && isBlank(body.back()))
                body.remove_suffix(1);
            // "[]" is refused here, while "[-]" passes and fails below for want of a name; after
            // the closing bracket only blanks may follow.
            if (body.size() < 3 || body.back() != ']')
                fault(number, "a key without its closing bracket");
            RegKey key;
            key.line = number;
            // A '-' right after '[' marks the key for removal and is not part of the path.
            key.remove = body[1] == '-';
            std::string_view path = body.substr(key.remove ? 2 : 1, body.size() - (key.remove ? 3 : 2));
            // A key named with closing backslashes is the key itself.
            while (!path.empty() && path.back() == '\\')
                path.remove_suffix(1);
            if (path.empty())
                fault(number, "a key without a name");
            key.path = std::string(path);
            file.keys.push_back(std::move(key));
            continue;
        }
        // Values belong to the last key seen before them.
        if (file.keys.empty())
            fault(number, "a value before the first key");
        file.keys.back().values.push_back(parseValue(lines, next, number));
    }
    return file;
}

// Every line ends in CR LF, and a blank line follows the header and each key.
std::string writeRegFile(const std::vector<RegKey>& keys, RegFormat format) {
    std::string text =
        std::string(format == RegFormat::Version5 ? kVersion5Header : kRegedit4Header) + "\r\n\r\n";
    for (const RegKey& key : keys) {
        text += (key.remove ? "[-" : "[") + key.path + "]\r\n";
        for (const RegValue& value : key.values) {
            text += value.name.empty() ? std::string("@") : quote(value.name);
            text += '=';
            switch (value.kind) {
            case RegValueKind::String:
                text += quote(value.data);
                break;
            case RegValueKind::Dword: {
                std::uint32_t number = 0;
                // Dword data is read as decimal text; text that does not start with decimal digits
                // leaves number at 0.
                std::from_chars(value.data.data(), value.data.data() + value.data.size(), number);
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x", number);
                text += "dword:" + std::string(digits);
                break;
            }
            case RegValueKind::Other:
                text += value.data;
                break;
            case RegValueKind::Remove:
                text += '-';
                break;
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    // toCp1252 throws for any character outside Windows-1252, while the version 5 form holds every
    // character, after its UTF-16LE mark.
    return format == RegFormat::Version5 ? "\xFF\xFE" + toUtf16le(text) : toCp1252(text);
}

} // namespace varnel::platform
