// Registration of the dialog's outside components.

#include "components/HelpComponents.h"
#include "components/MessageTexts.h"
#include "components/Registration.h"

namespace varnel::components {

namespace {
// Each call of the returned factory makes a fresh T and upcasts it to platform::Object, so one
// template serves every class registered here.
template <class T> platform::Factory factoryOf() {
    return [] { return std::static_pointer_cast<platform::Object>(std::make_shared<T>()); };
}
} // namespace

// The message text and help object are bound to class ids, while the F1 key trap is bound to its
// program id.
void registerDialogComponents(platform::ComponentRegistry& registry) {
    registry.registerClass(outside::CLSID_MessageText, factoryOf<MessageText>());
    registry.registerClass(outside::CLSID_HelpObject, factoryOf<HelpObject>());
    registry.registerClass(outside::PROGID_F1KeyTrap, factoryOf<F1KeyTrap>());
}

} // namespace varnel::components
