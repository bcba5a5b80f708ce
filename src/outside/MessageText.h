#pragma once
// The message-text object: numbered texts shown by the dialog.

#include "platform/com/Object.h"

#include <cstdint>
#include <string>

namespace varnel::outside {

inline constexpr const char* CLSID_MessageText = "{55C25085-95E9-4217-AAC8-BCCB7D60CAC2}";

struct IMessageText : virtual platform::Object {
    virtual std::string GetMessageText(std::int32_t number) = 0;
};

} // namespace varnel::outside
