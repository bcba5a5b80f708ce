#pragma once
// Context help: the help object and the F1 key trap control. The INI reader is in outside/Language.h.

#include "platform/com/Object.h"

#include <cstdint>
#include <functional>
#include <string>

namespace varnel::outside {

inline constexpr const char* CLSID_HelpObject = "{2F19B9F6-5353-4924-B7F6-C67BAEA745C5}";
// The F1 key trap is an ActiveX control that sits on the form; it is made by its ProgID.
inline constexpr const char* PROGID_F1KeyTrap = "F1KeyTrapProj.F1KeyTrap";

struct IHelpObject : virtual platform::Object {
    // The full path of the help file whose topics F1 opens.
    virtual void SetHelpFile(const std::string& helpFile) = 0;
};

struct IF1KeyTrap : virtual platform::Object {
    // From now on F1 in the window hWnd opens the help topic helpContextId; a window trapped again
    // keeps the last id.
    virtual void TrapTheKey(std::int64_t hWnd, std::int32_t helpContextId) = 0;

    // The control's key event, raised for each F1 it traps (key code and shift state, by reference).
    using KeyDownHandler = std::function<void(std::int16_t& keyCode, std::int16_t& shift)>;
    virtual void put_KeyDown(KeyDownHandler handler) = 0;
};

} // namespace varnel::outside
