#pragma once
// The trace log: every procedure hands its lines to the logging component through these two calls.
// Nothing that goes wrong in them reaches the caller.

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel::support {

void WriteTrace(std::int32_t level, const std::string& source, const std::string& message) noexcept;
void WriteErrorTrace(std::int32_t level, const std::string& source, const std::string& description,
                     std::int32_t number) noexcept;

// Whether a line of this level would reach the trace (true when that cannot be told).
bool Traces(std::int32_t level) noexcept;

// Drops this thread's logger reference; the next trace creates a new one.
void releaseLogger() noexcept;

// Trace source of the login form's procedures: this prefix and the procedure's name.
inline const std::string kFormSource = "Login.ocx->frmPassword->";

// One procedure's trace lines under one source label.
class Tracer {
public:
    explicit Tracer(std::string source) : source_(std::move(source)) {}
    void operator()(const std::string& message, std::int32_t level = 0) const {
        WriteTrace(level, source_, message);
    }
    void entry(std::string_view text = "Function Entry") const { (*this)(std::string(text)); }
    void exit(std::string_view text = "Function EXIT") const { (*this)(std::string(text)); }
    // A line whose text costs a lookup: the lookup runs only when the line would be written.
    template <class MakeMessage> void lazily(MakeMessage&& makeMessage, std::int32_t level = 0) const {
        if (Traces(level))
            (*this)(makeMessage(), level);
    }
    // Entry and exit of the button and list handlers go to the trace twice: at level 0 and at level 7.
    void twice(const std::string& message) const {
        (*this)(message, 0);
        (*this)(message, 7);
    }
    const std::string& source() const { return source_; }

private:
    std::string source_;
};

} // namespace varnel::support
