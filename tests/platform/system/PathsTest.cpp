/*
 * Tests the mapping between stored drive-letter paths and host paths under a product root.
 * PathsTest takes its root from a SandboxEnv; ScopedEnv and ScopedCurrentPath change an
 * environment variable or the working folder and put them back on destruction, in the reverse
 * order of construction. The tests cover how the root is picked from the environment, drive
 * mapping, case-insensitive matching of existing names and its cache, relative and rooted paths,
 * the reverse mapping, round trips, and where bare profile names go.
 */
#include "platform/system/Paths.h"

#include "fixtures/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace varnel::platform;

namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before the change; a missing variable is kept as an empty optional,
    // so the destructor unsets it.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // name_ is only a pointer, so the string it names must outlive the object; string literals are
    // used here.
    const char* name_;
    std::optional<std::string> old_;
};

class ScopedCurrentPath {
public:
    // old_ is captured before the change so the destructor can return to it; fs::current_path
    // throws if the folder is missing.
    explicit ScopedCurrentPath(const fs::path& path) : old_(fs::current_path()) { fs::current_path(path); }
    ~ScopedCurrentPath() { fs::current_path(old_); }
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

private:
    fs::path old_;
};

class PathsTest : public ::testing::Test {
protected:
    // sandbox is declared first, so it exists before root is read from it.
    varnel::test::SandboxEnv sandbox;
    fs::path root = sandbox.root();
};

TEST_F(PathsTest, ProductRootComesFromVarnelRootThenXdgDataHomeThenHome) {
    EXPECT_EQ(productRoot(), root);
    EXPECT_EQ(windowsFolder(), root / "drive_c" / "windows");

    // With VARNEL_ROOT cleared for the rest of the test, XDG_DATA_HOME decides: /srv/data gives
    // /srv/data/varnel.
    ScopedEnv noRoot("VARNEL_ROOT", std::nullopt);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(productRoot(), fs::path("/srv/data/varnel"));
    }
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        // When XDG_DATA_HOME is ignored, the root is the home folder's .local/share/varnel.
        EXPECT_EQ(productRoot(), sandbox.home() / ".local/share/varnel");
    }
    ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(productRoot(), sandbox.home() / ".local/share/varnel");
}

struct DriveCase {
    const char* windowsPath;
    const char* expectedUnderRoot; // relative to the product root, or absolute for z:
};

void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.windowsPath;
}

class DriveMapTest : public PathsTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveMapTest, MapsStoredPathsWhenNothingExists) {
    // Relative expectations are joined to root; absolute ones are z: paths.
    const fs::path expected = fs::path(GetParam().expectedUnderRoot).is_absolute()
                                  ? fs::path(GetParam().expectedUnderRoot)
                                  : root / GetParam().expectedUnderRoot;
    EXPECT_EQ(toHostPath(GetParam().windowsPath), expected);
}

// Letters become lowercase drive_<letter> folders, separators of either kind and doubled ones
// collapse, . and .. are resolved without climbing above the drive, and z: maps to the host's /.
INSTANTIATE_TEST_SUITE_P(
    Paths, DriveMapTest,
    ::testing::Values(DriveCase{"c:\\windows\\download.ini", "drive_c/windows/download.ini"},
                      DriveCase{"C:\\Varnel\\Cache", "drive_c/Varnel/Cache"},
                      DriveCase{"D:\\Data\\x.mdb", "drive_d/Data/x.mdb"},
                      DriveCase{"c:/mixed\\separators//x", "drive_c/mixed/separators/x"},
                      DriveCase{"c:\\a\\.\\b\\..\\c", "drive_c/a/c"}, DriveCase{"c:\\..\\..\\x", "drive_c/x"},
                      DriveCase{"c:", "drive_c"}, DriveCase{"z:\\tmp\\x y", "/tmp/x y"},
                      DriveCase{"Z:\\", "/"}));

TEST_F(PathsTest, ExistingNamesResolveWithoutRegardToCase) {
    const fs::path file = root / "drive_c" / "Varnel" / "Cache" / "Data.MDB";
    varnel::test::writeFile(file, "x");

    // Each existing component is matched regardless of case, giving the spelling found on disk.
    EXPECT_EQ(toHostPath("c:\\VARNEL\\cache\\data.mdb"), file);
    // Matching stops at the first missing name; the rest keeps the given spelling.
    EXPECT_EQ(toHostPath("C:\\varnel\\NewDir\\cache"), root / "drive_c" / "Varnel" / "NewDir" / "cache");

    // With names that differ only in case, an exact match wins; otherwise the choice is stable.
    fs::create_directories(root / "drive_c" / "Foo");
    // Both folders can exist only on a case-sensitive file system.
    fs::create_directories(root / "drive_c" / "foo");
    EXPECT_EQ(toHostPath("c:\\foo"), root / "drive_c" / "foo");
    EXPECT_EQ(toHostPath("c:\\Foo"), root / "drive_c" / "Foo");
    // FOO matches neither folder exactly, and Foo is the pick, the same one each time.
    EXPECT_EQ(toHostPath("c:\\FOO"), root / "drive_c" / "Foo");
}

// A lookup in a folder that has been quiet for a while is kept until the folder changes.
TEST_F(PathsTest, ANameThatAppearsInAnotherCaseIsFoundAtOnce) {
    const fs::path folder = root / "drive_c" / "windows";
    fs::create_directories(folder);
    // The sleep lets the folder count as quiet before the first lookups; the file is missing, so
    // the given spelling is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(profileFilePath("Download32.INI"), folder / "Download32.INI");
    EXPECT_EQ(profileFilePath("Download32.INI"), folder / "Download32.INI");

    // Writing download32.ini changes the folder, so the next lookup finds the new spelling at
    // once.
    varnel::test::writeFile(folder / "download32.ini", "[AboutBox]\n");
    EXPECT_EQ(profileFilePath("Download32.INI"), folder / "download32.ini");

    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(profileFilePath("Download32.INI"), folder / "download32.ini");
    // The rename also changes the folder, so the new spelling shows at once even after a second
    // quiet period.
    fs::rename(folder / "download32.ini", folder / "DOWNLOAD32.ini");
    EXPECT_EQ(profileFilePath("Download32.INI"), folder / "DOWNLOAD32.ini");
}

TEST_F(PathsTest, RelativeAndRootedPathsStartFromTheCurrentFolder) {
    const fs::path folder = root / "drive_c" / "Work";
    varnel::test::writeFile(folder / "Sub" / "File.txt", "x");
    ScopedCurrentPath cwd(folder);

    // Resolved against the current folder, taking the on-disk case of Sub and File.txt.
    EXPECT_EQ(toHostPath("sub\\file.txt"), folder / "Sub" / "File.txt");
    EXPECT_EQ(toHostPath("..\\work\\x"), folder / "x");
    // A path that starts with a backslash but has no drive starts at the current folder's drive,
    // here drive_c.
    EXPECT_EQ(toHostPath("\\windows\\x.ini"), root / "drive_c" / "windows" / "x.ini");
}

TEST_F(PathsTest, HostPathsBecomeStoredPaths) {
    EXPECT_EQ(toWindowsPath(root / "drive_c" / "windows" / "download.ini"), "c:\\windows\\download.ini");
    // A drive folder alone maps to its root with a trailing backslash; other trailing separators
    // are dropped.
    EXPECT_EQ(toWindowsPath(root / "drive_d"), "d:\\");
    EXPECT_EQ(toWindowsPath(root / "drive_c" / "Varnel" / ""), "c:\\Varnel");
    EXPECT_EQ(toWindowsPath(root / "drive_c" / "a" / ".." / "b"), "c:\\b");
    EXPECT_EQ(toWindowsPath("/tmp/a b/c"), "z:\\tmp\\a b\\c");
    EXPECT_EQ(toWindowsPath("/"), "z:\\");
    // Only drive folders map to their letter; other files in the product root are reached through z:.
    std::string registry = "z:" + (root / "registry.ini").string();
    // The expected z: path is the host path with each slash turned into a backslash.
    std::replace(registry.begin(), registry.end(), '/', '\\');
    EXPECT_EQ(toWindowsPath(root / "registry.ini"), registry);
}

TEST_F(PathsTest, StoredPathsSurviveARoundTrip) {
    varnel::test::writeFile(root / "drive_c" / "Varnel" / "Cache.ini", "x");
    // e: has no folder, yet the path still survives the round trip.
    for (const char* path :
         {"c:\\Varnel\\Cache.ini", "c:\\windows\\New Folder\\x.ini", "e:\\x", "z:\\tmp\\y"})
        EXPECT_EQ(toWindowsPath(toHostPath(path)), path);

    const fs::path host = root / "drive_c" / "Varnel" / "Cache.ini";
    EXPECT_EQ(toHostPath(toWindowsPath(host)), host);
    // The home folder lies outside the root, so its round trip goes through z:.
    EXPECT_EQ(toHostPath(toWindowsPath(sandbox.home() / "x")), sandbox.home() / "x");
}

TEST_F(PathsTest, BareProfileNamesLiveInTheWindowsFolder) {
    // A bare name lands in the windows folder; a full stored path goes through toHostPath and
    // keeps its spelling when nothing exists.
    EXPECT_EQ(profileFilePath("download.ini"), windowsFolder() / "download.ini");
    EXPECT_EQ(profileFilePath("c:\\varnel\\x.ini"), root / "drive_c" / "varnel" / "x.ini");

    varnel::test::writeFile(windowsFolder() / "Download32.ini", "x");
    EXPECT_EQ(profileFilePath("DOWNLOAD32.INI"), windowsFolder() / "Download32.ini");

    const fs::path outside = sandbox.base() / "other.ini";
    // A file outside the root, reached through z:, maps back to the same host file.
    EXPECT_EQ(profileFilePath(toWindowsPath(outside)), outside);
}

} // namespace
