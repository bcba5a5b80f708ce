// Registration of the dialog's outside components.

#include "components/Registration.h"

namespace varnel::components {

void registerDialogComponents(platform::ComponentRegistry& /*registry*/) {}

} // namespace varnel::components
