#pragma once
// The support modules' data (language objects and the message title, help objects, the logger) exists
// once per thread that runs the control, as module data did.

namespace varnel::support {

// Puts this thread's support modules back to their start: the next use creates fresh objects.
void resetModuleData() noexcept;

} // namespace varnel::support
