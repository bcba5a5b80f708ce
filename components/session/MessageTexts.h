#pragma once
// The message-text object: numbered texts (section [Messages], the number as key) from messages.ini of
// the chosen language (lang/<LanguageId>/), else from messages.ini in the product root. Texts 616 and
// 1005 have built-in wordings for a missing file or entry.

#include "outside/MessageText.h"

namespace varnel::components {

class MessageText final : public outside::IMessageText {
public:
    // Empty for a number with neither an entry nor a built-in wording.
    std::string GetMessageText(std::int32_t number) override;
};

// The built-in wording of a message number; empty when there is none.
std::string defaultMessageText(std::int32_t number);

} // namespace varnel::components
