#pragma once
// Small helpers the dialog's procedures share.

#include "platform/Error.h"
#include "support/Trace.h"

#include <string>

namespace varnel::dialog {

// Trace source of the dialog's procedures: this prefix and the procedure's name.
inline const std::string kSource = "Login.ocx->frmPassword->";

// The critical box of an error handler: number, carriage return, description.
void criticalBox(const platform::Error& err, const std::string& title);

// Entry and exit of the button and list handlers go to the trace twice: at level 0 and again at level 7.
void traceTwice(const support::Tracer& trace, const std::string& message);

} // namespace varnel::dialog
