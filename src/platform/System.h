#pragma once
// Version, computer name and own folder of the running component.

#include <cstdint>
#include <optional>
#include <string>

namespace varnel::platform {

// GetVersionExA's platform id: 2, the family that shows the dialog modeless.
std::int32_t GetVersionExA_PlatformId();

// GetComputerNameA: fills name and returns true, or returns false with the error in lastError.
bool GetComputerNameA(std::string& name, std::uint32_t size, std::uint32_t& lastError);

// Test double seam: forces GetComputerNameA to fail with the given error (nullopt restores it).
// The host name call cannot be made to fail on a real machine.
void forceComputerNameFailureForTest(std::optional<std::uint32_t> error);

// Folder that holds the control's own library file (App.Path), as a host path.
std::string componentFolder();

// Lets the user interface's event loop process pending events once (DoEvents); nothing without one.
void DoEvents();

} // namespace varnel::platform
