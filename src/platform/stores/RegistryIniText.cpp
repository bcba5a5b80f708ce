/*
 * Turns registry key paths, value names and data into INI section names, keys and values, and
 * turns them back. Each kind of text has its own test for when the plain form would be misread,
 * and only then is it wrapped in quotes. Names and key paths also get backslash escapes, which
 * unquoteEscaped undoes. Data is quoted without escapes, and reading back drops only the outer
 * pair.
 */
#include "platform/stores/RegistryIniText.h"

#include <string_view>

namespace varnel::platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool blankAtAnEnd(std::string_view text) {
    return !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
}

bool quotedForm(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string quoteEscaped(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\q";
            break;
        case '=':
            out += "\\e";
            break;
        case ']':
            out += "\\b";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Callers pass only text that quotedForm accepted, so inner is the text between the two quotes.
std::string unquoteEscaped(std::string_view text) {
    std::string out;
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A lone backslash at the very end has no letter to pair with and is kept as it is.
        if (inner[i] != '\\' || i + 1 == inner.size()) {
            out += inner[i];
            continue;
        }
        switch (inner[i + 1]) {
        case '\\':
            out += '\\';
            break;
        case 'q':
            out += '"';
            break;
        case 'e':
            out += '=';
            break;
        case 'b':
            out += ']';
            break;
        default:
            // Not one of ours: kept as it stands.
            out += inner[i];
            continue;
        }
        // Skips the escape letter just decoded, so "\\q" yields one double quote.
        ++i;
    }
    return out;
}

} // namespace

std::string iniSectionOfKey(const std::string& keyPath) {
    // A path that starts with a quote is quoted even when it does not end with one. Otherwise a
    // path such as "x" would read back as x.
    if (blankAtAnEnd(keyPath) || keyPath.find(']') != std::string::npos ||
        (!keyPath.empty() && keyPath.front() == '"'))
        return quoteEscaped(keyPath);
    return keyPath;
}

std::string keyOfIniSection(const std::string& section) {
    return quotedForm(section) ? unquoteEscaped(section) : section;
}

std::string iniKeyOfValueName(const std::string& valueName) {
    if (valueName.empty())
        return "@";
    const char first = valueName.front();
    // "@" is quoted so it does not read back as the default value. A leading UTF-8 byte order mark
    // is quoted so it stays part of the name.
    if (valueName == "@" || blankAtAnEnd(valueName) || valueName.find('=') != std::string::npos ||
        first == ';' || first == '#' || first == '[' || first == '"' || valueName.starts_with("\xEF\xBB\xBF"))
        return quoteEscaped(valueName);
    return valueName;
}

std::string valueNameOfIniKey(const std::string& key) {
    if (key == "@")
        return {};
    return quotedForm(key) ? unquoteEscaped(key) : key;
}

std::string iniValueOfData(const std::string& data) {
    // Only the surrounding pair is dropped on reading: the data within needs no escapes.
    if (blankAtAnEnd(data) || quotedForm(data))
        return "\"" + data + "\"";
    return data;
}

std::string dataOfIniValue(const std::string& value) {
    return quotedForm(value) ? value.substr(1, value.size() - 2) : value;
}

} // namespace varnel::platform
