/*
 * Tests the process-wide class registry: a factory registered under a class id is called by
 * createObject, which yields an empty result for an unregistered id or for an object lacking the
 * requested interface, while newObject throws Error with CannotCreateObject instead. Because
 * instance() is shared by every test, each test unregisters what it registers.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

namespace {
struct IGreeter : virtual Object {
    virtual int answer() = 0;
};
struct IOther : virtual Object {};
struct Greeter final : IGreeter {
    int answer() override { return 42; }
};
constexpr const char* kClass = "{11111111-2222-3333-4444-555555555555}";
} // namespace

TEST(ComponentRegistry, CreatesByClassIdAndAbsentClassesYieldNothing) {
    auto& registry = ComponentRegistry::instance();
    // Unregistering first makes the absent case hold even if an earlier test left kClass
    // registered.
    registry.unregisterClass(kClass);
    EXPECT_FALSE(createObject<IGreeter>(kClass));
    try {
        newObject<IGreeter>(kClass);
        FAIL() << "an absent class was created";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errnum::CannotCreateObject);
    }

    registry.registerClass(kClass, [] { return std::make_shared<Greeter>(); });
    const auto greeter = createObject<IGreeter>("{11111111-2222-3333-4444-555555555555}");
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->answer(), 42);
    EXPECT_FALSE(createObject<IOther>(kClass)) << "an object without the interface asked for is no object";
    registry.unregisterClass(kClass);
}

TEST(ComponentRegistry, ClassIdsCompareWithoutRegardToCase) {
    auto& registry = ComponentRegistry::instance();
    registry.registerClass("{ABCDEF00-0000-0000-0000-00000000000A}",
                           [] { return std::make_shared<Greeter>(); });
    EXPECT_TRUE(createObject<IGreeter>("{abcdef00-0000-0000-0000-00000000000a}"));
    // Unregistering by the lower-case spelling removes the upper-case registration.
    registry.unregisterClass("{abcdef00-0000-0000-0000-00000000000a}");
    EXPECT_FALSE(registry.isRegistered("{ABCDEF00-0000-0000-0000-00000000000A}"));
}
