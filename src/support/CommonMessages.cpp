/*
 * Shows the shared message boxes through the platform's MsgBox, each with a single OK button. The
 * attempts message and its title come from language texts with English fallbacks; the other two
 * use fixed English text under the common message title.
 */
#include "support/CommonMessages.h"

#include "platform/interaction/MessageBox.h"
#include "support/Internationalization.h"

namespace varnel::support {

void ShowMaximumAttemptsMessage() {
    platform::MsgBox(GetI8NString("11", "The maximum amount of signon attempts has been exceeded! Please "
                                        "contact your system administrator if you are having trouble with "
                                        "your password."),
                     platform::MsgButtons::OK, platform::MsgIcon::Critical,
                     GetI8NString("12", "Varnel 2.0 Downloader"));
}

void ShowMsdeRefusal(const std::string& server) {
    // The server name is spliced into the fixed text exactly as given.
    platform::MsgBox(" You are trying to Connect to the MSDE Server -  " + server +
                         " where Varnel is not supported.Please use Ulmaren to change the Server.",
                     platform::MsgButtons::OK, platform::MsgIcon::Critical, messageTitle());
}

void SuggestSwitchingTool() {
    platform::MsgBox("It is suggested to use Ulmaren to switch between databases.", platform::MsgButtons::OK,
                     platform::MsgIcon::Information, messageTitle());
}

} // namespace varnel::support
