#pragma once
// The one error type of the system: what a Windows-era caller read from its error object.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnel::platform {

class Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string description, std::string source = {}, std::string helpFile = {},
          std::int32_t helpContext = 0);

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& helpFile() const noexcept { return helpFile_; }
    std::int32_t helpContext() const noexcept { return helpContext_; }

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
    std::string helpFile_;
    std::int32_t helpContext_;
};

// Error numbers the stand-ins raise where the original runtime raised its own.
namespace errnum {
inline constexpr std::int32_t InvalidProcedureCall = 5;
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t ObjectVariableNotSet = 91;
inline constexpr std::int32_t PathFileAccess = 75;
inline constexpr std::int32_t PathNotFound = 76;
inline constexpr std::int32_t ObjectRequired = 424;
inline constexpr std::int32_t InvalidPropertyValue = 380;
inline constexpr std::int32_t CannotCreateObject = 429;
inline constexpr std::int32_t Automation = 440;
inline constexpr std::int32_t CommonDialogCancel = 32755;
inline constexpr std::int32_t ProviderError = -2147467259; // 0x80004005, what data access errors carry
} // namespace errnum

// Error 91: a reference used while it holds no object.
Error objectVariableNotSet();

// The object a reference (a pointer or a counted reference) holds; error 91 when it holds none, as the
// runtime raised it.
template <class Pointer> auto& required(const Pointer& reference) {
    if (!reference)
        throw objectVariableNotSet();
    return *reference;
}

// Turns any exception into the error a handler sees; unknown ones become an automation error.
Error toError(const std::exception& e);

} // namespace varnel::platform
