#pragma once
// The logging component: trace lines into a file in the product root, filtered by level.

#include "outside/Logger.h"

#include <memory>

namespace spdlog {
class logger;
}

namespace varnel::components {

class FileLogger final : public outside::ILogger {
public:
    // Throws when the log file cannot be opened; creation then yields nothing.
    FileLogger();
    void TraceMessage(std::int32_t level, const std::string& source, const std::string& message) override;
    void TraceError(std::int32_t level, const std::string& source, const std::string& description,
                    std::int32_t number) override;
    bool Traces(std::int32_t level) const override { return level <= maxLevel_; }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::int32_t maxLevel_;
};

} // namespace varnel::components
