/*
 * Shows an error's critical box and writes handler entry and exit to the trace at two levels.
 */
#include "dialog/DialogHelpers.h"

#include "platform/MessageBox.h"
#include "support/ErrorHandler.h"

namespace varnel::dialog {

void criticalBox(const platform::Error& err, const std::string& title) {
    platform::MsgBox(support::errorBoxText(err), platform::MsgButtons::OK, platform::MsgIcon::Critical, title);
}

void traceTwice(const support::Tracer& trace, const std::string& message) {
    trace(message, 0);
    trace(message, 7);
}

} // namespace varnel::dialog
