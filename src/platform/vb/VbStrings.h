#pragma once
// The string functions of the original runtime that the procedures' steps are written in, with their
// 1-based positions and their errors, so that a step's edge cases come out as they did.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform::vb {

// Position (from 1) of the first find in text at or after start; 0 when absent. textCompare compares
// without regard to case. A start below 1 raises error 5.
std::int64_t InStr(std::int64_t start, std::string_view text, std::string_view find,
                   bool textCompare = false);

// length characters of text from start (all the rest without a length). A start below 1 or a negative
// length raises error 5.
std::string Mid(std::string_view text, std::int64_t start, std::optional<std::int64_t> length = std::nullopt);

// Without leading and trailing blanks (spaces only).
std::string Trim(std::string_view text);

std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// Every occurrence of find replaced by with, with regard to case, left to right.
std::string Replace(std::string_view text, std::string_view find, std::string_view with);

// "True" or "False", as a flag reads when it is joined to a text.
std::string BoolText(std::int16_t flag);

} // namespace varnel::platform::vb
