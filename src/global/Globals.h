#pragma once
// Module data the control and the dialog share, one copy per thread that runs the control.

#include "platform/VbTypes.h"

#include <string>

namespace varnel::global {

// While true, Show keeps offering the dialog; the dialog clears it when the operator gives up.
extern thread_local platform::VBBool gContinueLogin;
// Set by the command line's "/DoNotShowUI".
extern thread_local platform::VBBool gDoNotShowUI;
// Title of every message box of the system.
extern thread_local std::string gMessageTitle;

inline constexpr const char* kDefaultMessageTitle = "Varnel 2.0 Zirovaz Ozarozurod";

// Sets gMessageTitle from language text 10.
void InitLanguageStrings();

// The critical box of language texts 11 and 12: the operator has used up the sign-on attempts.
void ShowMaximumAttemptsMessage();

} // namespace varnel::global
