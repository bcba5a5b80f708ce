// libFuzzer target: the host's command line. command_line_get finds the first occurrence of "/Name="
// without regard to case and returns the text up to the next blank; parseCommandline sets the flags found
// anywhere in the text. Positions beyond 16 bits end in the overflow error, which the error handler
// takes: the value is then the default.

#include "control/CommandLine.h"
#include "fuzz/FuzzSupport.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbTypes.h"

#include <cstdint>
#include <string>

namespace {

using namespace varnel;
using fuzz::require;

// The value the rules give. A position beyond 16 bits is the overflow error, after which the caller
// gets the default.
std::string expectedValue(const std::string& line, const std::string& option, const std::string& fallback) {
    const std::size_t at = platform::asciiLower(line).find(platform::asciiLower(option));
    if (at == std::string::npos || at + 1 > 32767)
        return fallback;
    const std::size_t blank = line.find(' ', at);
    if (blank == std::string::npos)
        return line.substr(at + option.size());
    if (blank + 1 > 32767)
        return fallback;
    return line.substr(at + option.size(), blank - at - option.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);

    for (const char* name : {"UserName", "/Password=", "NoLoginScreen"}) {
        std::string option = name;
        if (option.back() != '=')
            option += '=';
        if (option.front() != '/')
            option.insert(option.begin(), '/');
        const std::string value =
            platform::variantToString(command_line_get(name, std::string("<default>"), line));
        require(value == expectedValue(line, option, "<default>"));
        require(value.find(' ') == std::string::npos);
    }

    CommandLineOptions options;
    parseCommandline(options, line);
    // An error (an overflowing position or number) ends the parsing: the text is kept last, so it tells
    // whether the flags were reached.
    if (options.mCommandLine == line) {
        require((options.mChangeDatabase != platform::vbFalse) ==
                (line.find("ChangeDatabase") != std::string::npos));
        require((options.gDoNotShowUI != platform::vbFalse) ==
                (line.find("/DoNotShowUI") != std::string::npos));
    } else {
        require(options.mCommandLine.empty() && options.mChangeDatabase == platform::vbFalse &&
                options.gDoNotShowUI == platform::vbFalse);
    }
    if (options.mNoLoginScreen == platform::vbFalse)
        require(options.mCmdPassword.empty() && options.mCmdUserName.empty());
    return 0;
}
