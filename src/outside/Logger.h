#pragma once
// The logging component that receives every trace line.

#include "platform/com/Object.h"

#include <cstdint>
#include <string>

namespace varnel::outside {

inline constexpr const char* CLSID_Logger = "{9CC92C39-8336-11D5-942D-00B0D0ACD5B6}";

struct ILogger : virtual platform::Object {
    virtual void TraceMessage(std::int32_t level, const std::string& source, const std::string& message) = 0;
    virtual void TraceError(std::int32_t level, const std::string& source, const std::string& description,
                            std::int32_t number) = 0;
    // Whether a line of this level would be written; a value made only for such a line is then
    // worth computing.
    virtual bool Traces(std::int32_t /*level*/) const { return true; }
};

} // namespace varnel::outside
