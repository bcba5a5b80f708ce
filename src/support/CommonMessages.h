#pragma once
// Messages that several procedures show in the same words.

#include <string>

namespace varnel::support {

// The critical box of language texts 11 and 12: the operator has used up the sign-on attempts.
void ShowMaximumAttemptsMessage();

// The critical box that refuses an MSDE server, titled with the message title.
void ShowMsdeRefusal(const std::string& server);

// The box that steers the operator to the product's own tool for switching databases.
void SuggestSwitchingTool();

} // namespace varnel::support
