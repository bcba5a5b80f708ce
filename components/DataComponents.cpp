// Registration of the data-source components.

#include "components/Registration.h"

namespace varnel::components {

void registerDataComponents(platform::ComponentRegistry& /*registry*/) {}

} // namespace varnel::components
