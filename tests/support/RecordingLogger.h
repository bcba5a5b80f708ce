#pragma once
// Test double of the logging component: records every line in memory, and can be told to fail.

#include "outside/Logger.h"
#include "platform/Error.h"

#include <memory>
#include <string>
#include <vector>

namespace varnel::test {

struct TraceLine {
    std::int32_t level;
    std::string source;
    std::string message;
    std::int32_t number; // error lines only; -1 for a message line
};

class RecordingLogger final : public outside::ILogger {
public:
    // Lines of every RecordingLogger of the test, in order.
    static std::vector<TraceLine>& lines() {
        static std::vector<TraceLine> all;
        return all;
    }
    // Objects created so far; failNextCalls makes that many calls fail across objects.
    static int& created() {
        static int count = 0;
        return count;
    }
    static int& failNextCalls() {
        static int count = 0;
        return count;
    }
    // Registers the double as the logging component and forgets earlier lines.
    static void install() {
        lines().clear();
        created() = 0;
        failNextCalls() = 0;
        platform::ComponentRegistry::instance().registerClass(outside::CLSID_Logger, [] {
            ++created();
            return std::static_pointer_cast<platform::Object>(std::make_shared<RecordingLogger>());
        });
    }

    void TraceMessage(std::int32_t level, const std::string& source, const std::string& message) override {
        failIfTold();
        lines().push_back({level, source, message, -1});
    }
    void TraceError(std::int32_t level, const std::string& source, const std::string& description,
                    std::int32_t number) override {
        failIfTold();
        lines().push_back({level, source, description, number});
    }

private:
    static void failIfTold() {
        if (failNextCalls() > 0) {
            --failNextCalls();
            throw platform::Error(platform::errnum::Automation, "logging failed");
        }
    }
};

} // namespace varnel::test
