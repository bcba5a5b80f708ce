#pragma once
// Keeps secrets out of the trace: connection-string passwords and the command line's password option;
// and keeps traced values from forging trace lines of their own.

#include <string>
#include <string_view>

namespace varnel::support {

inline constexpr std::string_view kRedacted = "****";

// Replaces the value of every PWD=, Password= (any case) and /Password= by kRedacted. A value ends at
// ";" (in braces: at the closing brace); after "/Password=" it also ends at a blank.
std::string redactSecrets(std::string_view text);

// The text with every control character written out, so that a traced value stays on its line: line
// feed, carriage return and tab as \n, \r and \t, other control bytes and DEL as \xNN, and the
// UTF-8 C1 controls (U+0080 to U+009F, which some readers take for line ends) as \u00NN. Everything
// else, UTF-8 text and backslashes included, is kept as it is.
std::string escapeControlCharacters(std::string_view text);

} // namespace varnel::support
