#pragma once
// Version, computer name and own folder of the running component.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace varnel::platform {

// GetVersionExA's platform id: 2, the family that shows the dialog modeless.
std::int32_t GetVersionExA_PlatformId();

// GetComputerNameA: fills name and returns true, or returns false with the error in lastError.
bool GetComputerNameA(std::string& name, std::uint32_t size, std::uint32_t& lastError);

// Where GetComputerNameA takes the name from, for the process (a test double at this seam); an empty
// source puts the host's name back. It fills name and returns true, or returns false with the error.
using ComputerNameSource =
    std::function<bool(std::string& name, std::uint32_t size, std::uint32_t& lastError)>;
// The host name call cannot be made to fail on a real machine.
void installComputerNameSource(ComputerNameSource source);

// Folder that holds the control's own library file (App.Path), as a host path.
std::string componentFolder();

// Lets the user interface's event loop process pending events once (DoEvents); nothing without one.
void DoEvents();

} // namespace varnel::platform
