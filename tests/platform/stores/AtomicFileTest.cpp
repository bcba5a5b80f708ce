/*
 * Tests writeFileAtomically, existingModeOr and createFolders against a fresh TempDir per test.
 * writeFileAtomically must leave the exact bytes and the exact requested mode whatever the umask,
 * leave no temporary file beside the target, throw Error naming the target on failure with the
 * folder unchanged, and remove temporary files of its target left by processes that have ended.
 * Temporary files follow the name pattern the last test builds by hand: a dot, the file name,
 * .tmp-, the writer's pid and a suffix.
 */
#include "platform/stores/AtomicFile.h"

#include "fixtures/TempDir.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace varnel::platform;
using varnel::test::readFile;
using varnel::test::writeFile;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type,
    // so a regular file of 0100640 gives 0640.
    return info.st_mode & 07777;
}

// Counts every direct entry, dot-files included, so a leftover temporary file would show.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class AtomicFileTest : public ::testing::Test {
protected:
    varnel::test::TempDir dir;
};

TEST_F(AtomicFileTest, ReplacesTheFileWithTheRequestedModeAndLeavesNoTemporaryFile) {
    const fs::path file = dir.path() / "settings.ini";
    writeFile(file, "old contents that are longer than the new ones");
    ::chmod(file.c_str(), 0644);

    // The length 9 keeps the NUL at index 3 that a plain char pointer would end at, and the longer
    // old contents would show any tail left by a write that does not truncate.
    writeFileAtomically(file, std::string("new\0bytes", 9), 0640);

    EXPECT_EQ(readFile(file), std::string("new\0bytes", 9));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(AtomicFileTest, ModeIsExactWhateverTheUmask) {
    // A umask of 0077 would turn a created 0664 into 0600, so getting 0664 shows the mode does not
    // depend on the umask.
    const mode_t old = ::umask(0077);
    writeFileAtomically(dir.path() / "shared.ini", "x", 0664);
    ::umask(old);
    EXPECT_EQ(modeOf(dir.path() / "shared.ini"), 0664u);
}

struct FailureCase {
    const char* name;
    const char* target; // relative to the temporary folder
    std::int32_t expectedNumber;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileFailureTest : public AtomicFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AtomicFileFailureTest, FailsWithAClearErrorAndChangesNothing) {
    writeFile(dir.path() / "plain-file", "keep me");
    fs::create_directories(dir.path() / "a-folder" / "inside");
    const fs::path target = dir.path() / GetParam().target;

    try {
        writeFileAtomically(target, "new", 0600);
        FAIL() << "no error for " << target;
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), GetParam().expectedNumber);
        EXPECT_NE(e.description().find(target.string()), std::string::npos) << e.description();
    }
    EXPECT_EQ(readFile(dir.path() / "plain-file"), "keep me");
    EXPECT_TRUE(fs::is_directory(dir.path() / "a-folder" / "inside"));
    // Only plain-file and a-folder at the top and inside under a-folder: no temporary file is left
    // after a failure.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_EQ(entriesIn(dir.path() / "a-folder"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Atomic, AtomicFileFailureTest,
    ::testing::Values(FailureCase{"FolderMissing", "missing/file.ini", errnum::PathNotFound},
                      FailureCase{"ParentIsAFile", "plain-file/file.ini", errnum::PathNotFound},
                      FailureCase{"TargetIsAFolder", "a-folder", errnum::PathFileAccess}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, ExistingModeOrFallsBackForNewFiles) {
    const fs::path file = dir.path() / "x";
    EXPECT_EQ(existingModeOr(file, 0600), 0600u);
    writeFile(file, "x");
    ::chmod(file.c_str(), 0604);
    EXPECT_EQ(existingModeOr(file, 0600), 0604u);
}

TEST_F(AtomicFileTest, CreateFoldersMakesMissingFoldersOwnerOnly) {
    fs::create_directories(dir.path() / "existing");
    ::chmod((dir.path() / "existing").c_str(), 0755);

    createFolders(dir.path() / "existing" / "new" / "deeper", 0700);

    EXPECT_EQ(modeOf(dir.path() / "existing"), 0755u);
    EXPECT_EQ(modeOf(dir.path() / "existing" / "new"), 0700u);
    EXPECT_EQ(modeOf(dir.path() / "existing" / "new" / "deeper"), 0700u);

    writeFile(dir.path() / "file", "x");
    EXPECT_THROW(createFolders(dir.path() / "file" / "sub", 0700), Error);
}

} // namespace

TEST_F(AtomicFileTest, TemporaryFilesOfDeadWritersAreRemovedByTheNextWriter) {
    // A writer killed between creating its temporary file and renaming it leaves the file behind.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    // Reaping the child first means its pid no longer names any process, not even a zombie; live
    // uses the parent's pid, which is still running while the test runs.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);

    const fs::path file = dir.path() / "app.ini";
    const fs::path stale = dir.path() / (".app.ini.tmp-" + std::to_string(dead) + "-AbCdEf");
    const fs::path live = dir.path() / (".app.ini.tmp-" + std::to_string(::getppid()) + "-AbCdEf");
    const fs::path other = dir.path() / (".other.ini.tmp-" + std::to_string(dead) + "-AbCdEf");
    for (const fs::path& path : {stale, live, other})
        writeFile(path, "half");

    writeFileAtomically(file, "[S]\n", 0600);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a writer still running keeps its file";
    EXPECT_TRUE(fs::exists(other)) << "another file's writer cleans up after itself";
    EXPECT_EQ(readFile(file), "[S]\n");
}
