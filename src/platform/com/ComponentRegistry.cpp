/*
 * Keeps one process-wide table from upper-cased class id to factory, guarded by a single mutex.
 * registerClass replaces whatever factory the id had, and unregisterClass drops it. create copies
 * the factory out under the lock and calls it after the lock is released.
 */
#include "platform/com/ComponentRegistry.h"

#include "platform/vb/Text.h"

#include <map>
#include <mutex>

namespace varnel::platform {

namespace {
// Class ids compare without regard to case, as GUID strings do.
std::string normalise(std::string_view classId) {
    return asciiUpper(std::string(classId));
}
} // namespace

struct ComponentRegistry::State {
    std::mutex mutex;
    std::map<std::string, Factory> factories;
};

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentRegistry::State& ComponentRegistry::state() {
    static State state;
    return state;
}

void ComponentRegistry::registerClass(std::string_view classId, Factory factory) {
    std::lock_guard lock(state().mutex);
    // Upper-casing makes "{ab-c}" and "{AB-C}" one entry; a second registration under either
    // spelling overwrites the first.
    state().factories[normalise(classId)] = std::move(factory);
}

void ComponentRegistry::unregisterClass(std::string_view classId) {
    std::lock_guard lock(state().mutex);
    state().factories.erase(normalise(classId));
}

bool ComponentRegistry::isRegistered(std::string_view classId) const {
    std::lock_guard lock(state().mutex);
    return state().factories.count(normalise(classId)) != 0;
}

bool ComponentRegistry::empty() const {
    std::lock_guard lock(state().mutex);
    return state().factories.empty();
}

std::shared_ptr<Object> ComponentRegistry::create(std::string_view classId) const {
    Factory factory;
    {
        std::lock_guard lock(state().mutex);
        const auto it = state().factories.find(normalise(classId));
        if (it == state().factories.end())
            return nullptr;
        // Copied so the factory runs unlocked: it may itself register or create classes, and an
        // unregister meanwhile leaves this copy intact.
        factory = it->second;
    }
    return factory();
}

} // namespace varnel::platform
