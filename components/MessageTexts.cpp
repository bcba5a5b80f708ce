/*
 * Looks up a message text by its number in the Messages section of messages.ini under the product
 * root, with the number as the key (616 reads key "616"). When the key is missing it falls back to
 * the built-in text, which is empty for any number but 616 and 1005.
 */
#include "components/MessageTexts.h"

#include "platform/Paths.h"
#include "platform/ProfileStrings.h"

namespace varnel::components {

std::string defaultMessageText(std::int32_t number) {
    switch (number) {
    case 616:
        return "The file you selected is not the Varnel database. Please select the file Download.mdb.";
    case 1005:
        return "Please enter your operator name.";
    default:
        return {};
    }
}

std::string MessageText::GetMessageText(std::int32_t number) {
    const platform::IniDocument texts(platform::productRoot() / "messages.ini");
    return texts.get("Messages", std::to_string(number)).value_or(defaultMessageText(number));
}

} // namespace varnel::components
