/*
 * Implements the 1-based string functions over bytes. One helper raises error 5 for arguments out
 * of range; positions past the end give 0 or empty text instead. Case-insensitive comparison and
 * case changes follow ASCII rules only.
 */
#include "platform/vb/VbStrings.h"

#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <cctype>

namespace varnel::platform::vb {

namespace {

[[noreturn]] void invalidCall() {
    throw platform::Error(platform::errnum::InvalidProcedureCall, "Invalid procedure call or argument");
}

} // namespace

std::int64_t InStr(std::int64_t start, std::string_view text, std::string_view find, bool textCompare) {
    if (start < 1)
        invalidCall();
    // A start just past the end is still searched, so InStr(4, "abc", "") returns 4; a larger
    // start returns 0.
    const auto from = static_cast<std::size_t>(start - 1);
    if (from > text.size())
        return 0;
    std::size_t found = std::string_view::npos;
    if (!textCompare) {
        found = text.find(find, from);
    } else {
        const auto it =
            std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), find.begin(),
                        find.end(), [](char a, char b) { return asciiLower(a) == asciiLower(b); });
        // search returns end both when nothing matches and when an empty find sits at the very
        // end, so an empty find is counted as found at from.
        if (it != text.end() || find.empty())
            found = static_cast<std::size_t>(it - text.begin());
    }
    return found == std::string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

std::string Mid(std::string_view text, std::int64_t start, std::optional<std::int64_t> length) {
    if (start < 1 || (length && *length < 0))
        invalidCall();
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= text.size())
        return {};
    const std::size_t count = length ? static_cast<std::size_t>(*length) : std::string_view::npos;
    return std::string(text.substr(from, count));
}

std::string Trim(std::string_view text) {
    return trimBlanks(text, " ");
}

std::string UCase(std::string_view text) {
    return asciiUpper(std::string(text));
}

std::string LCase(std::string_view text) {
    return asciiLower(std::string(text));
}

std::string Replace(std::string_view text, std::string_view find, std::string_view with) {
    if (find.empty())
        return std::string(text);
    std::string result;
    std::size_t pos = 0;
    // The search resumes after each replaced hit, so matches never overlap: Replace("aaa", "aa",
    // "b") gives "ba".
    for (std::size_t hit = text.find(find); hit != std::string_view::npos; hit = text.find(find, pos)) {
        result.append(text.substr(pos, hit - pos)).append(with);
        pos = hit + find.size();
    }
    return result.append(text.substr(pos));
}

std::string BoolText(std::int16_t flag) {
    return flag ? "True" : "False";
}

} // namespace varnel::platform::vb
