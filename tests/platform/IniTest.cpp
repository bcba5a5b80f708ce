#include "platform/ProfileStrings.h"

#include "fixtures/TempDir.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace varnel::platform;
using ::testing::ElementsAre;
using varnel::test::readFile;
using varnel::test::writeFile;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A file as people and older versions leave it: a file comment, comments before sections and keys,
// a key before the first section, sections and keys this program does not know, and a last comment.
constexpr const char* kKeptFile = "; Written by the installer\n"
                                  "; do not edit while the program runs\n"
                                  "\n"
                                  "\n"
                                  "Loose=before any section\n"
                                  "\n"
                                  "\n"
                                  "; login settings\n"
                                  "[Settings]\n"
                                  "\n"
                                  "; the server used last\n"
                                  "Server=alpha\n"
                                  "Unknown=kept\n"
                                  "\n"
                                  "\n"
                                  "[Other Program]\n"
                                  "Colour=blue\n"
                                  "; end of file\n";

class IniTest : public ::testing::Test {
protected:
    varnel::test::TempDir dir;
    fs::path file = dir.path() / "app.ini";
};

TEST_F(IniTest, WritingAValueKeepsEverythingElse) {
    writeFile(file, kKeptFile);
    IniDocument document(file);
    document.set("Settings", "Server", "beta");
    document.save();

    std::string expected = kKeptFile;
    expected.replace(expected.find("Server=alpha"), 12, "Server=beta");
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(IniTest, NewKeysAndSectionsGoAfterExistingOnes) {
    writeFile(file, kKeptFile);
    IniDocument document(file);
    document.set("settings", "Port", "1433");
    document.set("New", "Key", "v");
    document.save();

    const std::string text = readFile(file);
    EXPECT_NE(text.find("Unknown=kept\nPort=1433\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[New]\nKey=v\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; end of file\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; Written by the installer\n; do not edit"), std::string::npos) << text;

    IniDocument reread(file);
    EXPECT_EQ(reread.get("Other Program", "Colour"), "blue");
    EXPECT_EQ(reread.get("", "Loose"), "before any section");
    EXPECT_THAT(reread.sections(), ElementsAre("Settings", "Other Program", "New"));
    EXPECT_THAT(reread.keys("SETTINGS"), ElementsAre("Server", "Unknown", "Port"));
}

TEST_F(IniTest, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling) {
    writeFile(file, "[Settings]\nServer=alpha\n");
    IniDocument document(file);
    EXPECT_EQ(document.get("SETTINGS", "server"), "alpha");
    EXPECT_TRUE(document.hasSection("settings"));

    document.set("SETTINGS", "SERVER", "beta");
    document.save();
    EXPECT_EQ(readFile(file), "[Settings]\nServer=beta\n");
}

struct RawValueCase {
    const char* line;
    const char* value;
};

void PrintTo(const RawValueCase& c, std::ostream* os) {
    *os << c.line;
}

class IniRawValueTest : public IniTest, public ::testing::WithParamInterface<RawValueCase> {};

TEST_P(IniRawValueTest, ValuesAreRawButTrimmed) {
    writeFile(file, std::string("[S]\n") + GetParam().line + "\n");
    EXPECT_EQ(IniDocument(file).get("S", "K"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniRawValueTest,
                         ::testing::Values(RawValueCase{"K=plain", "plain"},
                                           RawValueCase{"  K  =  padded value \t", "padded value"},
                                           RawValueCase{"K=\"quoted\"", "\"quoted\""},
                                           RawValueCase{"K=' single '", "' single '"},
                                           RawValueCase{"K=a ; not a comment", "a ; not a comment"},
                                           RawValueCase{"K=a=b", "a=b"}, RawValueCase{"K=", ""},
                                           RawValueCase{"K=dos line\r", "dos line"}));

TEST_F(IniTest, DuplicateKeysReadTheFirstAndSurviveASave) {
    writeFile(file, "[S]\nK=first\nK=second\nOther=x\n");
    IniDocument document(file);
    EXPECT_EQ(document.get("S", "k"), "first");
    document.set("S", "Other", "y");
    document.save();
    EXPECT_EQ(IniDocument(file).get("S", "K"), "first");
    EXPECT_NE(readFile(file).find("K=second"), std::string::npos);
}

TEST_F(IniTest, MissingFileIsEmptyAndSaveUsesTheNewFileMode) {
    IniDocument document(file);
    EXPECT_FALSE(document.get("S", "K"));
    EXPECT_TRUE(document.sections().empty());
    EXPECT_FALSE(fs::exists(file));

    document.set("S", "K", "  v  ");
    EXPECT_EQ(document.get("S", "K"), "v");
    document.save(0600);
    EXPECT_EQ(readFile(file), "[S]\nK=v\n");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(IniTest, SaveKeepsTheModeOfAnExistingFile) {
    writeFile(file, "[S]\nK=v\n");
    ::chmod(file.c_str(), 0640);
    IniDocument document(file);
    document.set("S", "K", "w");
    document.save(0600);
    EXPECT_EQ(modeOf(file), 0640u);
}

TEST_F(IniTest, RemovingKeysAndSections) {
    writeFile(file, "[A]\nK=1\nL=2\n\n\n[B]\nM=3\n");
    IniDocument document(file);
    document.removeKey("a", "k");
    document.removeSection("b");
    document.removeKey("Missing", "K");
    document.save();
    EXPECT_EQ(readFile(file), "[A]\nL=2\n");
}

TEST_F(IniTest, RefusesWhatWouldChangeOtherLinesOfTheFile) {
    IniDocument document(file);
    EXPECT_THROW(document.set("S", "K", "line\n[Injected]\nX=1"), Error);
    EXPECT_THROW(document.set("S", "A=B", "v"), Error);
    EXPECT_THROW(document.set("S", "", "v"), Error);
    EXPECT_THROW(document.set("S", ";K", "v"), Error);
    EXPECT_THROW(document.set("S]x", "K", "v"), Error);
    EXPECT_TRUE(document.sections().empty());
}

TEST_F(IniTest, AnUnreadableFileIsAnErrorNotAnEmptyDocument) {
    // Taking it as empty would let a later save wipe it.
    fs::create_directories(file);
    EXPECT_THROW(IniDocument{file}, Error);
}

// --- Profile strings ---------------------------------------------------------------------------------

class ProfileStringsTest : public ::testing::Test {
protected:
    varnel::test::SandboxEnv sandbox;
};

struct CutCase {
    std::uint32_t size;
    const char* expected;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << "size " << c.size;
}

class ProfileStringsCutTest : public ProfileStringsTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ProfileStringsCutTest, ValueAndDefaultAreCutToTheBuffer) {
    writeFile(windowsFolder() / "download.ini", "[Files]\nName=abcdef\n");
    std::string buffer = "garbage";
    const std::uint32_t copied =
        GetPrivateProfileStringA("files", "NAME", "x", buffer, GetParam().size, "download.ini");
    EXPECT_EQ(buffer, GetParam().expected);
    EXPECT_EQ(copied, buffer.size());

    const std::uint32_t copiedDefault =
        GetPrivateProfileStringA("Files", "Missing", "abcdef   ", buffer, GetParam().size, "download.ini");
    EXPECT_EQ(buffer, GetParam().expected);
    EXPECT_EQ(copiedDefault, buffer.size());
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileStringsCutTest,
                         ::testing::Values(CutCase{0, ""}, CutCase{1, ""}, CutCase{4, "abc"},
                                           CutCase{6, "abcde"}, CutCase{7, "abcdef"},
                                           CutCase{255, "abcdef"}));

TEST_F(ProfileStringsTest, BareNamesAreInTheWindowsFolderWhichIsCreatedOwnerOnly) {
    ASSERT_FALSE(fs::exists(productRoot() / "drive_c"));
    ASSERT_TRUE(WritePrivateProfileStringA("Files", "Name", "value", "download32.ini"));

    EXPECT_EQ(readFile(windowsFolder() / "download32.ini"), "[Files]\nName=value\n");
    EXPECT_EQ(modeOf(productRoot() / "drive_c"), 0700u);
    EXPECT_EQ(modeOf(windowsFolder()), 0700u);

    std::string buffer;
    EXPECT_EQ(GetPrivateProfileStringA("FILES", "name", "", buffer, 255, "DOWNLOAD32.INI"), 5u);
    EXPECT_EQ(buffer, "value");
    EXPECT_EQ(GetPrivateProfileStringA("FILES", "name", "", buffer, 255, "c:\\Windows\\Download32.ini"), 5u);
}

TEST_F(ProfileStringsTest, WriteKeepsTheRestOfTheFileAndReportsFailureWithoutThrowing) {
    const fs::path file = sandbox.base() / "app.ini";
    writeFile(file, kKeptFile);
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Server", "beta", toWindowsPath(file)));
    std::string expected = kKeptFile;
    expected.replace(expected.find("Server=alpha"), 12, "Server=beta");
    EXPECT_EQ(readFile(file), expected);

    writeFile(sandbox.base() / "a-file", "x");
    EXPECT_FALSE(
        WritePrivateProfileStringA("S", "K", "v", toWindowsPath(sandbox.base() / "a-file" / "x.ini")));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "two\nlines", "download.ini"));
    EXPECT_FALSE(fs::exists(windowsFolder() / "download.ini"));

    std::string buffer;
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, 255,
                                       toWindowsPath(sandbox.base() / "a-file" / "x.ini")),
              4u);
    EXPECT_EQ(buffer, "dflt");
}

} // namespace

TEST(IniSnapshot, IsSharedUntilTheFileChanges) {
    varnel::test::TempDir dir;
    const fs::path file = dir.path() / "shared.ini";
    EXPECT_FALSE(IniDocument::snapshot(file)->get("s", "k")) << "a missing file reads empty";

    writeFile(file, "[s]\nk=1\n");
    const auto first = IniDocument::snapshot(file);
    EXPECT_EQ(first->get("S", "K"), "1");
    EXPECT_EQ(IniDocument::snapshot(file), first) << "an unchanged file is not parsed again";

    IniDocument writer(file);
    writer.set("s", "k", "2");
    writer.save();
    EXPECT_EQ(IniDocument::snapshot(file)->get("s", "k"), "2") << "an atomic rewrite is seen";

    writeFile(file, "[s]\nk=three\n");
    EXPECT_EQ(IniDocument::snapshot(file)->get("s", "k"), "three") << "a rewrite in place is seen";
}
