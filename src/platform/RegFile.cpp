/*
 * Reads and writes the text files regedit exports and imports. parseRegFile picks the encoding
 * from the byte-order mark (UTF-16LE, UTF-8, otherwise Windows-1252) and converts the text to
 * UTF-8. It then joins continued lines, checks the header and builds a list of keys, each holding
 * the values that follow it. writeRegFile goes the other way: it emits the header, keys and values
 * with CRLF line ends, then encodes the text as UTF-16LE with a mark for the version 5 form, or as
 * Windows-1252 for REGEDIT4. Malformed input throws Error through fault, naming the line when it
 * is known.
 */
#include "platform/RegFile.h"

#include "platform/Error.h"
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace varnel::platform {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";

// Line numbers count physical lines from 1; 0 is used for a problem of the whole file or its
// encoding and leaves out the "(line n)" part.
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

std::u32string decodeUtf8(std::string_view text) {
    std::optional<std::u32string> characters = utf8Characters(text);
    if (!characters)
        fault(0, "a text is not UTF-8");
    return std::move(*characters);
}

std::string fromUtf16le(std::string_view bytes) {
    // Each UTF-16 unit takes two bytes, so an odd count cannot be decoded; the caller has already
    // removed the two-byte mark.
    if (bytes.size() % 2 != 0)
        fault(0, "a UTF-16 file of an odd number of bytes");
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // A high surrogate followed by a low one is joined into one code point: bytes 3D D8 00 DE
        // give 0xD83D and 0xDE00, so 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low
        // unit. A lone surrogate, or a high one in the last unit, is handed to appendUtf8
        // unchanged.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::string fromCp1252(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Only 0x80 to 0x9F need the table; every other byte is the code point of the same number.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
    }
    return out;
}

std::string toUtf16le(std::string_view text) {
    std::string out;
    const auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (const char32_t c : decodeUtf8(text)) {
        // Code points above 0xFFFF become a surrogate pair: 0x1F600 - 0x10000 = 0xF600, giving
        // 0xD800 + 0x3D and 0xDC00 + 0x200. Each unit is written low byte first.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::string toCp1252(std::string_view text) {
    std::string out;
    for (const char32_t c : decodeUtf8(text)) {
        // These ranges are the same single byte in Windows-1252. Any other character is looked up
        // in the table and written as 0x80 plus its index. A character that is not in the table
        // throws, so the write stops instead of dropping text.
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

// A quoted text from text[pos] (the opening quote); pos ends after the closing quote.
std::string quoted(std::string_view text, std::size_t& pos, int line) {
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return value;
        }
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
            ++pos;
        value += text[pos];
    }
    // Reached when the text ends before a closing quote is found.
    fault(line, "a text without its closing quote");
}

bool isHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

RegValue parseValue(std::string_view text, int line) {
    RegValue value;
    value.line = line;
    std::size_t pos = 0;
    // @ names the default value, which is kept with an empty name; otherwise the name must be a
    // quoted text.
    if (text.front() == '@')
        pos = 1;
    else if (text.front() == '"')
        value.name = quoted(text, pos, line);
    else
        fault(line, "neither a key in brackets nor a value");
    const std::string_view rest = trimmedView(text.substr(pos));
    if (rest.empty() || rest.front() != '=')
        fault(line, "a value name without \"=\"");
    const std::string_view data = trimmedView(rest.substr(1));
    // The data decides the kind: "-" removes the value, a leading quote makes a string, dword:
    // makes a number, and any hex form such as hex(2): is kept as raw text.
    if (data == "-") {
        value.kind = RegValueKind::Remove;
    } else if (!data.empty() && data.front() == '"') {
        std::size_t at = 0;
        value.data = quoted(data, at, line);
        if (!trimmedView(data.substr(at)).empty())
            fault(line, "text after the closing quote");
    } else if (asciiStartsWithIgnoringCase(data, "dword:")) {
        // The dword is stored in decimal: "dword:0000001f" becomes "31", and writeRegFile turns it
        // back into eight hexadecimal digits. The limit of eight digits keeps the number within 32
        // bits for from_chars.
        const std::string_view digits = data.substr(6);
        std::uint32_t number = 0;
        if (!isHex(digits) || digits.size() > 8 ||
            std::from_chars(digits.data(), digits.data() + digits.size(), number, 16).ec != std::errc())
            fault(line, "a dword that is not 1 to 8 hexadecimal digits");
        value.kind = RegValueKind::Dword;
        value.data = std::to_string(number);
    } else if (asciiStartsWithIgnoringCase(data, "hex")) {
        const auto colon = data.find(':');
        if (colon == std::string_view::npos)
            fault(line, "hex data without \":\"");
        // The bytes are only checked, item by item between commas: each must be one or two hex
        // digits, so "01,,02" or "100" fault. The whole text, prefix included, goes into data and
        // is written back unchanged.
        std::string bytes(data.substr(colon + 1));
        for (std::size_t start = 0; start < bytes.size();) {
            const auto comma = bytes.find(',', start);
            const std::string_view byte = trimmedView(std::string_view(bytes).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!isHex(byte) || byte.size() > 2)
                fault(line, "hex data that is not bytes separated by commas");
            start = comma == std::string::npos ? bytes.size() : comma + 1;
        }
        value.kind = RegValueKind::Other;
        value.data = std::string(data);
    } else {
        fault(line, "a value of no kind regedit writes");
    }
    return value;
}

// Joins regedit's continued lines. A line that ends in a backslash, and is not a key or a comment,
// loses the backslash and gets the next physical line appended, trimmed: "hex:01,\" followed by "
// 02" gives "hex:01,02", numbered by its first physical line. start runs to size + 1 so that a
// last line without a line break is still read.
std::vector<std::pair<int, std::string>> logicalLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    std::size_t start = 0;
    int number = 0;
    bool continued = false;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (continued)
            lines.back().second += trimmedView(line);
        else
            lines.emplace_back(number, std::string(trimmedView(line)));
        std::string& current = lines.back().second;
        continued =
            !current.empty() && current.front() != '[' && current.front() != ';' && current.back() == '\\';
        if (continued)
            current.pop_back();
    }
    return lines;
}

// --- writing -----------------------------------------------------------------------------------------

std::string quote(const std::string& text) {
    // Escapes backslash and quote so that quoted reads back the same text: a"b becomes "a\"b".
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
    // FF FE marks UTF-16LE. A UTF-8 mark is dropped and the rest is taken as it is. Text with no
    // mark is read as Windows-1252, as REGEDIT4 files are.
    if (bytes.substr(0, 2) == "\xFF\xFE")
        text = fromUtf16le(bytes.substr(2));
    else if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        text = std::string(bytes.substr(3));
    else
        text = fromCp1252(bytes);

    bool headerSeen = false;
    // Blank lines and ; comments are skipped everywhere, even before the header; the first other
    // line must equal one of the two headers exactly.
    for (const auto& [number, line] : logicalLines(text)) {
        if (line.empty() || line.front() == ';')
            continue;
        if (!headerSeen) {
            if (line == kVersion5Header)
                file.format = RegFormat::Version5;
            else if (line == kRegedit4Header)
                file.format = RegFormat::Regedit4;
            else
                fault(number,
                      "it does not start with \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // A key line must end in ] and hold something inside: "[]" fails the size check, and
            // "[-]" removes the key but leaves an empty path.
            if (line.back() != ']' || line.size() < 3)
                fault(number, "a key without its closing bracket");
            RegKey key;
            key.line = number;
            key.remove = line[1] == '-';
            key.path = line.substr(key.remove ? 2 : 1, line.size() - (key.remove ? 3 : 2));
            if (key.path.empty())
                fault(number, "a key without a name");
            file.keys.push_back(std::move(key));
            continue;
        }
        // Values belong to the last key seen, so a value before any key cannot be placed.
        if (file.keys.empty())
            fault(number, "a value before the first key");
        file.keys.back().values.push_back(parseValue(line, number));
    }
    // A file with nothing but blank lines or comments never reaches the header.
    if (!headerSeen)
        fault(0, "the file is empty");
    return file;
}

std::string writeRegFile(const std::vector<RegKey>& keys, RegFormat format) {
    // Every line ends in CRLF and each key block is followed by a blank line, as regedit writes
    // them.
    std::string text =
        std::string(format == RegFormat::Version5 ? kVersion5Header : kRegedit4Header) + "\r\n\r\n";
    for (const RegKey& key : keys) {
        text += (key.remove ? "[-" : "[") + key.path + "]\r\n";
        for (const RegValue& value : key.values) {
            // An empty name is the default value, written as @ and read back as an empty name.
            text += value.name.empty() ? std::string("@") : quote(value.name);
            text += '=';
            switch (value.kind) {
            case RegValueKind::String:
                text += quote(value.data);
                break;
            case RegValueKind::Dword: {
                std::uint32_t number = 0;
                // data holds the decimal text parseValue made; "%08x" writes 31 as 0000001f.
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
    // The version 5 form gets the FF FE mark and UTF-16LE; REGEDIT4 output is Windows-1252, and
    // toCp1252 throws on characters that code page cannot hold.
    return format == RegFormat::Version5 ? "\xFF\xFE" + toUtf16le(text) : toCp1252(text);
}

} // namespace varnel::platform
