#include "support/ErrorHandler.h"

namespace varnel::support {

std::string errorBoxText(const platform::Error& err) {
    return std::to_string(err.number()) + "\r" + err.description();
}

} // namespace varnel::support
