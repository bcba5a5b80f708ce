#pragma once
// Makes the components creatable by class id, as installing them would on the original platform.

#include "platform/com/ComponentRegistry.h"

namespace varnel::components {

void registerAll();
// registerAll, unless some class is registered already: a host that registers components of its own
// keeps them, and so does a test that took one away.
void registerAllWhenNoneAre();

} // namespace varnel::components
