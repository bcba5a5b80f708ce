/*
 * Sends trace lines to a logger created on first use, one per thread. Each message and error
 * description passes through redactSecrets first. Any exception drops the logger, so the next call
 * creates a fresh one, and nothing reaches the caller.
 */
#include "support/Trace.h"

#include "outside/Logger.h"
#include "platform/com/ComponentRegistry.h"
#include "support/Redaction.h"

#include <memory>

namespace varnel::support {

namespace {
thread_local std::shared_ptr<outside::ILogger> gLogger;

outside::ILogger* logger() {
    // A null result is not kept, so each call tries to create the logger again.
    if (!gLogger)
        gLogger = platform::createObject<outside::ILogger>(outside::CLSID_Logger);
    return gLogger.get();
}
} // namespace

void WriteTrace(std::int32_t level, const std::string& source, const std::string& message) noexcept {
    try {
        if (auto* log = logger())
            log->TraceMessage(level, source, redactSecrets(message));
    } catch (...) {
        // The reference is dropped, so the next call starts over with a new logger.
        gLogger.reset();
    }
}

void WriteErrorTrace(std::int32_t level, const std::string& source, const std::string& description,
                     std::int32_t number) noexcept {
    // The caller's error is the exception it is handling; nothing here can change it.
    try {
        if (auto* log = logger())
            log->TraceError(level, source, redactSecrets(description), number);
    } catch (...) {
        gLogger.reset();
    }
}

bool Traces(std::int32_t level) noexcept {
    try {
        const auto* log = logger();
        // With no logger this answers true, so lazily still builds its line.
        return !log || log->Traces(level);
    } catch (...) {
        gLogger.reset();
        return true;
    }
}

void releaseLogger() noexcept {
    gLogger.reset();
}

} // namespace varnel::support
