#pragma once
// Context help: finds the help file through the help settings, gives the controls of a form their help
// context ids from the help ids file, and registers them with the form's F1 key trap.

#include "platform/vb/VbTypes.h"
#include "support/FormControls.h"

#include <cstdint>
#include <string>

namespace varnel::support {

platform::VBBool HelpViewer_Initialize();
platform::VBBool HelpViewer_ShutDown();
void GenerateHelpIds(Form& form, std::int16_t suffix);
void SubClassingControlsKeyDown(Form& form);

// The module's helpers.
void GetFilePath();
platform::VBBool ParseTag(const std::string& text, std::string& key);
std::int32_t GenerateHelpFromTextFile(const std::string& key, const std::string& defaultValue,
                                      const std::string& section);

// Drops this thread's help objects.
void resetHelpModule() noexcept;

// Whether controls of this type name get help context ids and F1.
bool takesPartInHelp(const std::string& typeName);

} // namespace varnel::support
