#pragma once
// The process's own arguments, what every local user reads of it (/proc/PID/cmdline, ps): a host that
// hands the control a command line with a password hands it its own arguments as a rule.

namespace varnel::platform {

// Overwrites the value of every "/Password=" option in the process's arguments with 'x' (see
// maskPasswordOptions). The C library hands them to this library when it is loaded; nothing when it did
// not.
void maskPasswordArguments() noexcept;

} // namespace varnel::platform
