/*
 * Tests the computer name lookup and the folder of the core library. ComputerNameTest removes any
 * installed name source in TearDown, so a replaced source never reaches another test.
 * GetComputerNameA fills in the name only when the given size leaves room for the terminator;
 * otherwise it sets lastError and leaves the name as it was.
 */
#include "platform/system/System.h"

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace {

using namespace varnel::platform;

std::string hostName() {
    // The buffer starts zeroed and one byte is held back, so the result stays terminated even if
    // gethostname truncates.
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

class ComputerNameTest : public ::testing::Test {
protected:
    void TearDown() override { installComputerNameSource(nullptr); }
};

TEST_F(ComputerNameTest, NeedsRoomForTheNameAndItsTerminator) {
    const std::string host = hostName();
    ASSERT_FALSE(host.empty());
    const auto length = static_cast<std::uint32_t>(host.size());
    struct Case {
        std::uint32_t size;
        bool ok;
    };
    // length + 1 is the smallest size that fits; length alone falls one short.
    for (const Case c : {Case{256, true}, Case{length + 1, true}, Case{length, false}, Case{0, false}}) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        std::string name = "unchanged";
        std::uint32_t lastError = 0;
        EXPECT_EQ(GetComputerNameA(name, c.size, lastError), c.ok);
        if (c.ok) {
            EXPECT_EQ(name, host);
        } else {
            EXPECT_EQ(name, "unchanged");
            EXPECT_EQ(lastError, 111u); // ERROR_BUFFER_OVERFLOW
        }
    }
}

TEST_F(ComputerNameTest, AnInstalledSourceAnswersUntilTheHostsNameIsPutBack) {
    std::string name = "unchanged";
    std::uint32_t lastError = 0;
    // Test double of the system's name service: it fails.
    installComputerNameSource([](std::string&, std::uint32_t, std::uint32_t& error) {
        error = 1326u;
        return false;
    });
    EXPECT_FALSE(GetComputerNameA(name, 256, lastError));
    EXPECT_EQ(lastError, 1326u);
    EXPECT_EQ(name, "unchanged");

    // Installing nullptr brings back the host's own name.
    installComputerNameSource(nullptr);
    EXPECT_TRUE(GetComputerNameA(name, 256, lastError));
    EXPECT_EQ(name, hostName());
}

TEST(ComponentFolderTest, IsTheFolderOfTheCoreLibrary) {
    const std::filesystem::path folder = componentFolder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder / "libvarnel-core.so")) << folder;
    // canonical resolves the .. so that the comparison is between real paths.
    EXPECT_EQ(folder, std::filesystem::canonical(varnel::test::binDir() / ".." / "lib"));
}

} // namespace
