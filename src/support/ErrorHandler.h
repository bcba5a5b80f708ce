#pragma once
// A procedure's error handler: run the body; on an error trace it and let the procedure end its own way.

#include "platform/vb/Error.h"
#include "support/Trace.h"

#include <exception>
#include <string>
#include <utility>

namespace varnel::support {

// Runs body. An error from it is traced with WriteErrorTrace(0, handlerSource, description, number), the
// description being tracedDescription when one is given (not null), and then handed to onError. Returns
// true when the body ran to its end.
template <class Body, class OnError>
bool guardedTracing(const std::string& handlerSource, const char* tracedDescription, Body&& body,
                    OnError&& onError) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception& e) {
        const platform::Error err = platform::toError(e);
        WriteErrorTrace(0, handlerSource,
                        tracedDescription ? std::string(tracedDescription) : err.description(), err.number());
        try {
            std::forward<OnError>(onError)(err);
        } catch (...) {
            // An error inside a handler is lost, as it would be with no handler left to catch it.
        }
    } catch (...) {
        WriteErrorTrace(0, handlerSource, "Unknown error", platform::errnum::Automation);
    }
    return false;
}

// What OK's handler traces in place of an error's description.
inline constexpr const char* kOkErrorTrace = "************************ERROR*****************";

// guardedTracing with the error's own description.
template <class Body, class OnError>
bool guarded(const std::string& handlerSource, Body&& body, OnError&& onError) noexcept {
    return guardedTracing(handlerSource, nullptr, std::forward<Body>(body), std::forward<OnError>(onError));
}

// The common case: trace and end the procedure with whatever result it has set so far.
template <class Body> bool guarded(const std::string& handlerSource, Body&& body) noexcept {
    return guarded(handlerSource, std::forward<Body>(body), [](const platform::Error&) {});
}

// The text of a critical error box: the number, a carriage return, the description.
std::string errorBoxText(const platform::Error& err);

} // namespace varnel::support
