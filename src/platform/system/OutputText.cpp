/*
 * Three functions rebuild a text byte by byte into a new string. jsonEscape and terminalText map
 * each byte either to itself or to an escape, and both use hexEscape for bytes below 0x20 and for
 * 0x7f. csvField works on the whole field: it first adds an apostrophe where needed, then quotes
 * the field only if it must. No function touches bytes from 0x80 up, so UTF-8 sequences pass
 * through unchanged.
 */
#include "platform/system/OutputText.h"

#include <cstdio>
#include <string_view>

namespace varnel::platform {

namespace {

std::string hexEscape(const char* form, unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, form, c);
    return buffer;
}

} // namespace

std::string jsonEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += hexEscape("\\u%04x", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out;
}

std::string csvField(const std::string& text) {
    std::string field = text;
    // The apostrophe goes in before the quoting test, so =a,b comes out as "'=a,b".
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
        field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string terminalText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            out += hexEscape("\\x%02x", byte);
        else
            out += c;
    }
    return out;
}

} // namespace varnel::platform
