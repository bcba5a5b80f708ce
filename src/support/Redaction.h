#pragma once
// Keeps secrets out of the trace: connection-string passwords and the command line's password option.

#include <string>
#include <string_view>

namespace varnel::support {

inline constexpr std::string_view kRedacted = "****";

// Replaces the value of every PWD=, Password= (any case) and /Password= by kRedacted. A value ends at
// ";" (in braces: at the closing brace); after "/Password=" it also ends at a blank.
std::string redactSecrets(std::string_view text);

} // namespace varnel::support
