#pragma once
// Texts written for another program or a terminal to read, whatever they hold: a value from a database or
// another machine (a computer's name, an operator's) must not end a JSON string or a CSV field early,
// start a spreadsheet formula or move a terminal's cursor.

#include <string>

namespace varnel::platform {

// The text as the inside of a JSON string (quotes, backslashes and control characters escaped).
std::string jsonEscape(const std::string& text);

// The text as one CSV field: quoted when it holds a comma, a quote or a line break (quotes doubled); a
// text a spreadsheet would take for a formula (beginning with =, +, -, @, a tab or a carriage return) is
// given a leading apostrophe, which spreadsheets show as text.
std::string csvField(const std::string& text);

// The text with its control characters (and backslashes) written as escapes (\n, \t, \xNN, \\), for a
// line of a terminal.
std::string terminalText(const std::string& text);

} // namespace varnel::platform
