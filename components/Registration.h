#pragma once
// Makes the components creatable by class id, as installing them would on the original platform.

namespace varnel::components {

void registerAll();

} // namespace varnel::components
