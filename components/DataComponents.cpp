// Registration of the data-source components.

#include "components/DatabaseSubscriber.h"
#include "components/Registration.h"

namespace varnel::components {

// Registers a factory under CLSID_DBSubscriber; each call makes a new DatabaseSubscriber and hands
// it out as a platform::Object pointer.
void registerDataComponents(platform::ComponentRegistry& registry) {
    registry.registerClass(outside::CLSID_DBSubscriber, [] {
        return std::static_pointer_cast<platform::Object>(std::make_shared<DatabaseSubscriber>());
    });
}

} // namespace varnel::components
