#pragma once
// Makes the components creatable by class id, as installing them would on the original platform.

#include "platform/ComponentRegistry.h"

namespace varnel::components {

void registerAll();

// The components of the dialog (message texts, help, F1 key) and of the data sources (database
// subscriber, ...), each kept with its own kind.
void registerDialogComponents(platform::ComponentRegistry& registry);
void registerDataComponents(platform::ComponentRegistry& registry);

} // namespace varnel::components
