#include "global/Globals.h"

#include "support/Internationalization.h"

namespace varnel::global {

thread_local platform::VBBool gContinueLogin = platform::vbFalse;
thread_local platform::VBBool gDoNotShowUI = platform::vbFalse;
thread_local std::string gMessageTitle;

void InitLanguageStrings() { gMessageTitle = support::GetI8NString("10", kDefaultMessageTitle); }

} // namespace varnel::global
