/*
 * Builds the error type, whose what() text is its description, and turns exceptions into it.
 */
#include "platform/vb/Error.h"

namespace varnel::platform {

Error::Error(std::int32_t number, std::string description, std::string source, std::string helpFile,
             std::int32_t helpContext)
    : std::runtime_error(description), number_(number), description_(std::move(description)),
      source_(std::move(source)), helpFile_(std::move(helpFile)), helpContext_(helpContext) {}

Error objectVariableNotSet() {
    return Error(errnum::ObjectVariableNotSet, "Object variable or With block variable not set");
}

// An Error comes back as a copy with its number kept. Anything else becomes error 440 carrying its
// what() text.
Error toError(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e))
        return *err;
    return Error(errnum::Automation, e.what());
}

} // namespace varnel::platform
