#include "support/ErrorHandler.h"

#include "platform/interaction/MessageBox.h"

namespace varnel::support {

std::string errorBoxText(const platform::Error& err) {
    return std::to_string(err.number()) + "\r" + err.description();
}

void criticalBox(const platform::Error& err, const std::string& title) {
    platform::MsgBox(errorBoxText(err), platform::MsgButtons::OK, platform::MsgIcon::Critical, title);
}

} // namespace varnel::support
