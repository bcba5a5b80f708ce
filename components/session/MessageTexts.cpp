/*
 * Looks a message number up in the chosen language's messages.ini, then in the product root's,
 * then in the built-in wordings.
 */
#include "components/session/MessageTexts.h"

#include "components/session/Languages.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"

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
    const std::string key = std::to_string(number);
    for (const auto& file :
         {languageFolder(chosenLanguage()) / "messages.ini", platform::productRoot() / "messages.ini"}) {
        // The first file holding the key wins, even over a built-in wording. For example, 1005
        // missing from both files gives the built-in prompt for the operator name.
        if (auto text = platform::IniDocument::snapshot(file)->get("Messages", key))
            return *text;
    }
    return defaultMessageText(number);
}

} // namespace varnel::components
