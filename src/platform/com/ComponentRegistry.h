#pragma once
// Creation of outside objects by class id, as COM does it: a class that is not registered yields nothing.

#include "platform/com/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varnel::platform {

using Factory = std::function<std::shared_ptr<Object>()>;

class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    void registerClass(std::string_view classId, Factory factory);
    void unregisterClass(std::string_view classId);
    bool isRegistered(std::string_view classId) const;
    bool empty() const;

    // Empty when the class is absent; a factory that throws lets the error through to the caller.
    std::shared_ptr<Object> create(std::string_view classId) const;

private:
    ComponentRegistry() = default;
    struct State;
    static State& state();
};

// CreateObject: the new object asked for interface I; empty when the class is absent or lacks I.
template <class I> std::shared_ptr<I> createObject(std::string_view classId) {
    return std::dynamic_pointer_cast<I>(ComponentRegistry::instance().create(classId));
}

// New: like createObject, but an absent class is an error (429), as the runtime raised it.
template <class I> std::shared_ptr<I> newObject(std::string_view classId);

} // namespace varnel::platform

#include "platform/vb/Error.h"

namespace varnel::platform {
template <class I> std::shared_ptr<I> newObject(std::string_view classId) {
    auto object = createObject<I>(classId);
    if (!object)
        throw Error(errnum::CannotCreateObject, "ActiveX component can't create object");
    return object;
}
} // namespace varnel::platform
