#pragma once
// The host's command line: options "/Name=value" separated by blanks, and two flags found anywhere.

#include "platform/vb/VbTypes.h"

#include <string>

namespace varnel {

// What the command line sets. Fields keep their values when a later command line leaves them alone.
struct CommandLineOptions {
    platform::VBBool mDisableSelectHybrid = platform::vbFalse;
    platform::VBBool mNoLoginScreen = platform::vbFalse;
    std::string mCmdUserName;
    std::string mCmdPassword;
    platform::VBBool mChangeDatabase = platform::vbFalse;
    platform::VBBool mDoNotShowUI = platform::vbFalse;
    std::string mCommandLine;
};

// The value of one option ("Name" or "/Name="), the first occurrence, without regard to the case of its
// name; the default when it is absent. The password option's value never reaches the trace.
platform::Variant command_line_get(std::string option, const platform::Variant& defaultValue,
                                   const std::string& commandLine);

// Let Commandline: parses the options in their order into options and keeps the whole text. An error
// ends the parsing; the later fields keep their values.
void parseCommandline(CommandLineOptions& options, const std::string& InputCommandLIne);

} // namespace varnel
