/*
 * Defines the per-thread flags and message title that the control and the dialog share. Also
 * defines two helpers that take their texts from the language table.
 */
#include "global/Globals.h"

#include "platform/MessageBox.h"
#include "support/Internationalization.h"

namespace varnel::global {

thread_local platform::VBBool gContinueLogin = platform::vbFalse;
thread_local platform::VBBool gDoNotShowUI = platform::vbFalse;
thread_local std::string gMessageTitle;

// gMessageTitle stays empty, as its definition leaves it, until this runs.
void InitLanguageStrings() { gMessageTitle = support::GetI8NString("10", kDefaultMessageTitle); }

void ShowMaximumAttemptsMessage() {
    // This box takes its title from text 12 rather than gMessageTitle, so it does not depend on
    // InitLanguageStrings having run.
    platform::MsgBox(support::GetI8NString("11", "The maximum amount of signon attempts has been exceeded! Please "
                                                 "contact your system administrator if you are having trouble "
                                                 "with your password."),
                     platform::MsgButtons::OK, platform::MsgIcon::Critical,
                     support::GetI8NString("12", "Varnel 2.0 Downloader"));
}

} // namespace varnel::global
