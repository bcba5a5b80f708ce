// The host's command line: options "/Name=value" separated by blanks, and two flags found anywhere.

#include "control/CommandLine.h"

#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Redaction.h"

#include <limits>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;

namespace {

// Positions are kept in 16-bit integers: a larger one overflows.
std::int16_t position16(std::int64_t position) {
    // This is used both for InStr's 1-based start and for the blank's position. Anything above
    // 32767 throws Overflow instead of wrapping around to a negative start.
    if (position > std::numeric_limits<std::int16_t>::max())
        throw platform::Error(platform::errnum::Overflow, "Overflow");
    return static_cast<std::int16_t>(position);
}

bool isPasswordOption(const std::string& option) {
    // This runs after the option has been normalised, so "password", "Password=" and "/PASSWORD="
    // all match here.
    return platform::asciiLower(option) == "/password=";
}

} // namespace

platform::Variant command_line_get(std::string option, const platform::Variant& defaultValue,
                                   const std::string& commandLine) {
    // The result starts as the default and is replaced only on the paths below that assign it.
    platform::Variant result = defaultValue;
    support::guarded("Login.ocx->command_line_get", [&] {
        const support::Tracer trace("command_line_get");
        trace("within command_line_get");
        // Blanks separate the options, so a name that contains one can never be found. It gives an
        // empty string, not the default.
        if (option.find(' ') != std::string::npos) {
            result = std::string{};
            return;
        }
        // The name is normalised to "/Name=". "UserName" becomes "/UserName=", and "/UserName=" is
        // left as it is. After this step the option is never empty, so front() is valid.
        if (option.empty() || option.back() != '=') {
            option += '=';
            trace("command_option = " + option);
        }
        if (option.front() != '/')
            option.insert(option.begin(), '/');

        // The search ignores case and the first occurrence wins. InStr gives a 1-based position,
        // or 0 when the option is absent.
        const std::int16_t start = position16(platform::vb::InStr(1, commandLine, option, true));
        if (start == 0) {
            trace("command_line_get = " + platform::variantToString(defaultValue));
            return;
        }
        // The value runs from just after "=" to the first blank at or after the option's start, or
        // to the end of the text. In "/A=1 /B=2", /A= starts at 1, the blank is at index 4 and the
        // value is "1". /B= starts at 6, no blank follows, and the value is "2".
        const std::size_t blank = commandLine.find(' ', static_cast<std::size_t>(start) - 1);
        const std::size_t valueStart = static_cast<std::size_t>(start) - 1 + option.size();
        std::string value;
        if (blank == std::string::npos) {
            value = commandLine.substr(valueStart);
        } else {
            // The blank's 1-based position is checked for overflow in the same way as the start
            // was.
            position16(static_cast<std::int64_t>(blank) + 1);
            value = commandLine.substr(valueStart, blank - valueStart);
        }
        // The password option's value is the password itself: it never reaches the trace.
        trace("command_line_get = " +
              (isPasswordOption(option) && !value.empty() ? std::string(support::kRedacted) : value));
        result = value;
    });
    return result;
}

void parseCommandline(CommandLineOptions& options, const std::string& InputCommandLIne) {
    support::guarded("Login.ocx->Let Commandline", [&] {
        const std::string hybrid = platform::variantToString(
            command_line_get("DisableSelectHybrid", std::string("0"), InputCommandLIne));
        // The flag is reset first, and only a value whose number is exactly 1 sets it. So "0", "2"
        // or non-numeric text all leave it false.
        options.mDisableSelectHybrid = vbFalse;
        if (const auto number = platform::numericValue(hybrid); number && platform::toInt16(*number) == 1)
            options.mDisableSelectHybrid = vbTrue;

        const std::string noLoginScreen =
            platform::variantToString(command_line_get("NoLoginScreen", std::string("0"), InputCommandLIne));
        // A value that is not numeric leaves mNoLoginScreen and the credentials as they were. Any
        // number above 0 turns the flag on, and 0 or less turns it off.
        if (const auto number = platform::numericValue(noLoginScreen)) {
            options.mNoLoginScreen = platform::toInt32(*number) > 0 ? vbTrue : vbFalse;
            if (options.mNoLoginScreen) {
                // The password and user name are read only when the login screen is to be skipped.
                // Otherwise both fields keep their earlier values.
                options.mCmdPassword =
                    platform::variantToString(command_line_get("Password", {}, InputCommandLIne));
                options.mCmdUserName =
                    platform::variantToString(command_line_get("UserName", {}, InputCommandLIne));
            }
        }

        // This is a case-sensitive substring test anywhere in the text, and no "/" is needed. It
        // can set mChangeDatabase but never clears it. mDoNotShowUI, by contrast, needs
        // "/DoNotShowUI" and is set on or off each time.
        if (InputCommandLIne.find("ChangeDatabase") != std::string::npos)
            options.mChangeDatabase = vbTrue;
        options.mDoNotShowUI = InputCommandLIne.find("/DoNotShowUI") != std::string::npos ? vbTrue : vbFalse;
        options.mCommandLine = InputCommandLIne;
    });
}

} // namespace varnel
