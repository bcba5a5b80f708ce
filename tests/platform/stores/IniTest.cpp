#include "platform/stores/ProfileStrings.h"

#include "fixtures/TempDir.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

TEST_P(IniRawValueTest, ValuesAreTrimmedWithOnePairOfSurroundingQuotesDropped) {
    writeFile(file, std::string("[S]\n") + GetParam().line + "\n");
    EXPECT_EQ(IniDocument(file).get("S", "K"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, IniRawValueTest,
    ::testing::Values(RawValueCase{"K=plain", "plain"},
                      RawValueCase{"  K  =  padded value \t", "padded value"},
                      RawValueCase{"K=\"quoted\"", "quoted"}, RawValueCase{"K=' single '", " single "},
                      RawValueCase{"K=\"\"twice\"\"", "\"twice\""}, RawValueCase{"K=\"open", "\"open"},
                      RawValueCase{"K=\"mixed'", "\"mixed'"}, RawValueCase{"K=\"", "\""},
                      RawValueCase{"K=a ; not a comment", "a ; not a comment"}, RawValueCase{"K=a=b", "a=b"},
                      RawValueCase{"K=", ""}, RawValueCase{"K=dos line\r", "dos line"}));

TEST_F(IniTest, TheRawValueKeepsItsQuotes) {
    writeFile(file, "[S]\nK=\"quoted\"\n");
    EXPECT_EQ(IniDocument(file).getRaw("s", "k"), "\"quoted\"");
}

// Files from Windows sites: CRLF endings, text before the first section, a key line without "=", a
// header missing its "]", blank lines, no ending on the last line.
constexpr const char* kWindowsFile = "Written by hand\r\n"
                                     "[Settings]\r\n"
                                     "Server = alpha\r\n"
                                     "NoEquals\r\n"
                                     "\r\n"
                                     "[Broken\r\n"
                                     "Port=1\r\n"
                                     "\r\n"
                                     "[Last]\r\n"
                                     "Key=end";

TEST_F(IniTest, AWriteChangesOnlyItsOwnLineAndKeepsTheLineEndings) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    const std::string original = kWindowsFile;
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = original;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const Case cases[] = {
        {"settings", "SERVER", "beta", replaced("Server = alpha", "Server=beta")},
        {"Settings", "Added", "1", replaced("Port=1\r\n", "Port=1\r\nAdded=1\r\n")},
        {"Last", "Key", "changed", replaced("Key=end", "Key=changed")},
        {"Last", "More", "x", original + "\r\nMore=x\r\n"},
        {"New", "K", "v", original + "\r\n\r\n[New]\r\nK=v\r\n"},
        {"Broken", "Port", "2", original + "\r\n\r\n[Broken]\r\nPort=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        writeFile(file, original);
        IniDocument document(file);
        document.set(c.section, c.key, c.value);
        document.save();
        EXPECT_EQ(readFile(file), c.expected);
    }
}

TEST_F(IniTest, AHeaderMissingItsBracketDoesNotMakeEveryWriteGrowTheFile) {
    writeFile(file, kWindowsFile);
    for (int i = 0; i < 100; ++i)
        IniDocument::update(file, 0644,
                            [&](IniDocument& d) { d.set("Broken", "Port", std::to_string(i % 3)); });
    const std::string text = readFile(file);
    EXPECT_EQ(text.size(),
              std::string(kWindowsFile).size() + std::string("\r\n\r\n[Broken]\r\nPort=0\r\n").size())
        << text;
    EXPECT_EQ(IniDocument(file).get("Broken", "Port"), "0");
}

TEST_F(IniTest, AWriteThatChangesNothingTouchesNoByte) {
    writeFile(file, kWindowsFile);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    IniDocument::update(file, 0644, [](IniDocument& d) { d.set("SETTINGS", "server", "  alpha "); });
    IniDocument document(file);
    document.removeKey("Settings", "Missing");
    document.removeSection("Missing");
    document.save();

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
    EXPECT_EQ(readFile(file), kWindowsFile);
}

TEST(IniText, AByteOrderMarkAndAFinalCarriageReturnKeepTheirMeaningAroundANewLine) {
    IniDocument marked = IniDocument::fromText("\xEF\xBB\xBF[S]\nK=v\n");
    marked.set("", "Top", "1");
    EXPECT_EQ(marked.text(), "\xEF\xBB\xBFTop=1\n[S]\nK=v\n");
    const IniDocument reread = IniDocument::fromText(marked.text());
    EXPECT_EQ(reread.get("S", "K"), "v");
    EXPECT_EQ(reread.get("", "Top"), "1");

    IniDocument cut = IniDocument::fromText("[S]\r\nK=v\r");
    EXPECT_EQ(cut.get("S", "K"), "v");
    cut.set("S", "L", "w");
    EXPECT_EQ(cut.text(), "[S]\r\nK=v\r\nL=w\r\n");
    EXPECT_EQ(IniDocument::fromText(cut.text()).get("S", "K"), "v");
}

TEST(IniText, AFileOfCarriageReturnLineEndsReadsAndGrowsWithThem) {
    IniDocument cr = IniDocument::fromText("; made on an old Mac\r[S]\rK=v\r\r[T]\rX=1\r");
    EXPECT_EQ(cr.get("S", "K"), "v");
    EXPECT_EQ(cr.get("T", "X"), "1");
    cr.set("S", "L", "w");
    cr.set("U", "Y", "2");
    EXPECT_EQ(cr.text(), "; made on an old Mac\r[S]\rK=v\rL=w\r\r[T]\rX=1\r\r[U]\rY=2\r");
    cr.removeKey("T", "X");
    EXPECT_EQ(IniDocument::fromText(cr.text()).get("U", "Y"), "2");
}

TEST(IniText, ManySetsAtOnceLeaveWhatSetsOneAfterAnotherWould) {
    const std::vector<IniDocument::Entry> entries = {
        {"S", "K", "changed"}, {"S", "New", "1"},       {"s", "new", "2"}, {"T", "A", "a"},
        {"Fresh", "F", "f"},   {"fresh", "G", "g"},     {"Only", "", ""},  {"S", "K", "again"},
        {"Dup", "X", "first"}, {"  S ", " Pad ", " v "}};
    for (const char* text : {"", "[S]\nK=v\n", "[S]\r\nK=v\r\n\r\n; note\r\n[T]\r\nA=0\r\n[s]\r\nZ=z\r\n",
                             "\xEF\xBB\xBF[Dup]\nX=1\nX=2\n[S]\nK=v", "Top=1\n[S]\rK=v\r"}) {
        SCOPED_TRACE(text);
        IniDocument oneByOne = IniDocument::fromText(text);
        for (const auto& entry : entries) {
            if (entry.key.empty()) {
                if (!oneByOne.hasSection(entry.section)) {
                    oneByOne.set(entry.section, "x", "x");
                    oneByOne.removeKey(entry.section, "x");
                }
            } else {
                oneByOne.set(entry.section, entry.key, entry.value);
            }
        }
        IniDocument atOnce = IniDocument::fromText(text);
        atOnce.setAll(entries);
        EXPECT_EQ(atOnce.text(), oneByOne.text());
    }
}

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
                         ::testing::Values(CutCase{1, ""}, CutCase{4, "abc"}, CutCase{6, "abcde"},
                                           CutCase{7, "abcdef"}, CutCase{255, "abcdef"}));

TEST_F(ProfileStringsTest, ASizeOfZeroLeavesTheBufferAlone) {
    writeFile(windowsFolder() / "download.ini", "[Files]\nName=abcdef\n");
    std::string buffer = "untouched";
    EXPECT_EQ(GetPrivateProfileStringA("Files", "Name", "x", buffer, 0, "download.ini"), 0u);
    EXPECT_EQ(buffer, "untouched");
}

TEST_F(ProfileStringsTest, ConcurrentWritersOfOneFileLoseNoValue) {
    // Ten processes write twenty keys each into the same file at the same time.
    constexpr int kWriters = 10;
    constexpr int kKeys = 20;
    ASSERT_TRUE(varnel::test::runInChildProcesses(kWriters, [](int writer) {
        bool ok = true;
        for (int key = 0; key < kKeys; ++key)
            ok = WritePrivateProfileStringA("W" + std::to_string(writer), "K" + std::to_string(key),
                                            std::to_string(writer * 100 + key), "download.ini") &&
                 ok;
        return ok;
    }));
    const IniDocument written(windowsFolder() / "download.ini");
    int found = 0;
    for (int writer = 0; writer < kWriters; ++writer)
        for (int key = 0; key < kKeys; ++key)
            found += written.get("W" + std::to_string(writer), "K" + std::to_string(key)) ==
                     std::to_string(writer * 100 + key);
    EXPECT_EQ(found, kWriters * kKeys);
}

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

TEST_F(ProfileStringsTest, AProfileFileOfCarriageReturnLineEndsIsReadAndWrittenAsWindowsDoes) {
    const fs::path file = sandbox.base() / "mac.ini";
    writeFile(file, "[Settings]\rServer=alpha\rPort=1433\r");
    std::string buffer;
    EXPECT_EQ(GetPrivateProfileStringA("Settings", "Port", "", buffer, 255, toWindowsPath(file)), 4u);
    EXPECT_EQ(buffer, "1433");
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Server", "beta", toWindowsPath(file)));
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Added", "1", toWindowsPath(file)));
    EXPECT_EQ(readFile(file), "[Settings]\rServer=beta\rPort=1433\rAdded=1\r");
    EXPECT_EQ(GetPrivateProfileStringA("Settings", "Server", "", buffer, 255, toWindowsPath(file)), 4u);
    EXPECT_EQ(buffer, "beta");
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
