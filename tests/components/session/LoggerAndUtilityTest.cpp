/*
 * Tests the file trace logger and the registry and ini utility objects, each against a fresh
 * ProductSandbox whose root holds the settings and the log folder. Settings such as Trace Level,
 * TraceFile, TraceMaxFileSize and TraceMaxFiles are written before a FileLogger or Tracer is made,
 * and the tests then read the trace text back. A written line carries the writer's process id in
 * brackets, an L with the level, the source and the message, and a message above the configured
 * level is not written. The logger keeps its files and new folders owner-only, stays inside the
 * product root, escapes line breaks and rotates by size across processes.
 */
#include "components/session/FileLogger.h"
#include "fixtures/ProductSandbox.h"
#include "outside/Logger.h"
#include "outside/ProductSettings.h"
#include "outside/Utility.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/stores/ProfileStrings.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace varnel;

TEST(FileLogger, WritesLinesUpToTheConfiguredLevelIntoAnOwnerOnlyFile) {
    test::ProductSandbox sandbox;
    platform::IniDocument ini(outside::productIniPath());
    // Level 3 is the highest written, so the level-7 line below must not appear.
    ini.set("Trace", "Level", "3");
    ini.save();

    components::FileLogger logger;
    logger.TraceMessage(0, "Login.ocx->Function Show", "Function Entry");
    logger.TraceMessage(7, "Login.ocx->frmPassword->BtnExit_Click", "hidden at level 7");
    // An error line reads "ERROR <number>: <text>" after the source.
    logger.TraceError(3, "Form_Load", "File not found", 53);

    const std::string text = sandbox.traceText();
    EXPECT_NE(text.find("L0 Login.ocx->Function Show: Function Entry"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden at level 7"), std::string::npos) << text;
    EXPECT_NE(text.find("L3 Form_Load: ERROR 53: File not found"), std::string::npos) << text;
    // The process id in brackets comes before the level.
    EXPECT_NE(text.find("[" + std::to_string(::getpid()) + "] L0 "), std::string::npos) << text;
    struct stat status {};
    ASSERT_EQ(stat((sandbox.dir() / "log/login.log").c_str(), &status), 0);
    // Only the permission bits are compared: 0600, owner read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A value made only for a trace line is made only when the line is written.
TEST(FileLogger, ATracedValueIsLookedUpOnlyForALineThatIsWritten) {
    test::ProductSandbox sandbox;
    sandbox.setSetting(outside::settings::TraceLevel, "3");
    const support::Tracer trace("Login.ocx->frmPassword->Form_Load");
    int lookups = 0;
    const auto value = [&] {
        ++lookups;
        return "DownloadDatabasePath = x.db";
    };
    // Level 7 is above the configured 3, so the lambda is never called.
    trace.lazily(value, 7);
    EXPECT_EQ(lookups, 0);
    // Level 3 is written, so the value is looked up exactly once.
    trace.lazily(value, 3);
    EXPECT_EQ(lookups, 1);
    EXPECT_NE(sandbox.traceText().find("L3 Login.ocx->frmPassword->Form_Load: DownloadDatabasePath = x.db"),
              std::string::npos)
        << sandbox.traceText();
}

// Each line names the process that wrote it, a child made by fork too.
TEST(FileLogger, ALineNamesItsProcessAfterAForkToo) {
    test::ProductSandbox sandbox;
    components::FileLogger logger;
    logger.TraceMessage(0, "src", "from the parent");
    // The child uses the logger made by the parent, so the process id in a line must be taken when
    // the line is written.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child then ends with _exit, which skips the atexit handlers and stdio flushing it
        // inherited from the parent.
        logger.TraceMessage(0, "src", "from the child");
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Waiting for the child puts its line in the file before the parent's last one and before the
    // read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    logger.TraceMessage(0, "src", "from the parent again");

    const std::string text = sandbox.traceText();
    const std::string parent = "[" + std::to_string(::getpid()) + "] L0 src: ";
    EXPECT_NE(text.find(parent + "from the parent\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[" + std::to_string(child) + "] L0 src: from the child\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(parent + "from the parent again\n"), std::string::npos) << text;
}

namespace {
// Permission bits including setuid, setgid and sticky; 0 when stat fails, so a missing path
// matches none of the modes wanted below.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
} // namespace

TEST(FileLogger, MakesOnlyTheFoldersItCreatesOwnerOnly) {
    test::ProductSandbox sandbox;
    // A folder open to everyone, as /tmp is, that the trace file is put into.
    const auto shared = sandbox.dir() / "shared";
    std::filesystem::create_directory(shared);
    // 01777: world-writable with the sticky bit.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    struct Case {
        const char* file;
        std::vector<std::pair<const char*, mode_t>> folders;
    };
    // An existing folder keeps its mode; each folder the logger has to make is 0700.
    const Case cases[] = {
        {"shared/login.log", {{"shared", 01777}}},
        {"shared/new/deeper/login.log",
         {{"shared", 01777}, {"shared/new", 0700}, {"shared/new/deeper", 0700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sandbox.setSetting(outside::settings::TraceFile, c.file);
        components::FileLogger logger;
        logger.TraceMessage(0, "src", "line");
        for (const auto& [folder, mode] : c.folders)
            EXPECT_EQ(modeOf(sandbox.dir() / folder), mode) << folder;
        EXPECT_EQ(modeOf(sandbox.dir() / c.file), 0600u);
    }
}

TEST(FileLogger, ATraceFileNamedOutsideTheProductRootGoesToTheDefaultOne) {
    test::ProductSandbox sandbox;
    // A file beside the sandbox root, just outside it.
    const auto outside = sandbox.dir().parent_path() / (sandbox.dir().filename().string() + "-outside.log");
    // Three ways out: an absolute path, a path relative to the root that climbs out, and one that
    // climbs out through log.
    for (const std::string& named :
         {outside.string(), "../" + outside.filename().string(), std::string("log/../../x.log")}) {
        SCOPED_TRACE(named);
        sandbox.setSetting(outside::settings::TraceFile, named);
        components::FileLogger logger;
        logger.TraceMessage(0, "src", "kept in the root");
        EXPECT_FALSE(std::filesystem::exists(outside));
        EXPECT_FALSE(std::filesystem::exists(sandbox.dir().parent_path() / "x.log"));
        // The line lands in the default log/login.log instead.
        EXPECT_NE(test::readFile(sandbox.dir() / "log/login.log").find("kept in the root"),
                  std::string::npos);
    }
}

TEST(FileLogger, TracedValuesCannotStartALineOfTheirOwn) {
    test::ProductSandbox sandbox;
    support::releaseLogger();
    // Text shaped like a whole trace line of its own.
    const std::string forged = "2024-01-01 00:00:00.000 [1] L0 Login.ocx: signed on ADMIN";
    support::WriteTrace(0, "Login.ocx->Function Show", "/UserName=OP1\n" + forged);
    support::WriteTrace(0, "source\rwith a break", "message");
    support::WriteErrorTrace(0, "Form_Load", "bad\nerror", 5);
    support::releaseLogger();

    const std::string text = sandbox.traceText();
    std::vector<std::string> lines;
    // Cuts the text at each '\n'; a text ending in '\n' yields no empty last entry, so "a\nb\n"
    // gives a and b.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 3u) << text;
    const std::vector<std::string> last(lines.end() - 3, lines.end());
    // The newline is written as the two characters backslash and n, so the forged line stays
    // inside the real one.
    EXPECT_TRUE(last[0].ends_with("L0 Login.ocx->Function Show: /UserName=OP1\\n" + forged)) << last[0];
    EXPECT_TRUE(last[1].ends_with("L0 source\\rwith a break: message")) << last[1];
    EXPECT_TRUE(last[2].ends_with("L0 Form_Load: ERROR 5: bad\\nerror")) << last[2];
    EXPECT_EQ(text.find("\r"), std::string::npos);
}

// The trace files in the log folder, by name, with their text.
std::map<std::string, std::string> traceFiles(const test::ProductSandbox& sandbox) {
    // A map keyed by file name, so iteration is sorted: login.log, login.log.1 and so on.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.dir() / "log"))
        files[entry.path().filename().string()] = test::readFile(entry.path());
    return files;
}

// The numbers of the lines "line N" in a trace text, in order.
std::vector<int> lineNumbers(const std::string& text) {
    std::vector<int> numbers;
    for (std::size_t at = text.find("line "); at != std::string::npos; at = text.find("line ", at + 1))
        numbers.push_back(std::stoi(text.substr(at + 5)));
    return numbers;
}

TEST(FileLogger, RotatesBySizeKeepingTheConfiguredNumberOfOwnerOnlyFiles) {
    test::ProductSandbox sandbox;
    // A 2000-byte limit with 500 short lines forces several rotations.
    sandbox.setSetting(outside::settings::TraceMaxFileSize, "2000");
    sandbox.setSetting(outside::settings::TraceMaxFiles, "3");
    {
        components::FileLogger logger;
        for (int i = 0; i < 500; ++i)
            logger.TraceMessage(0, "src", "line " + std::to_string(i));
    }

    const auto files = traceFiles(sandbox);
    std::vector<std::string> names;
    for (const auto& [name, text] : files) {
        names.push_back(name);
        EXPECT_LE(text.size(), 2000u) << name;
        EXPECT_EQ(modeOf(sandbox.dir() / "log" / name), 0600u) << name;
    }
    // A TraceMaxFiles of 3 keeps three rotated files besides the current one; older ones are
    // dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"login.log", "login.log.1", "login.log.2", "login.log.3"}));

    // Oldest to newest, the kept files hold one unbroken run of lines ending with the last one.
    std::vector<int> kept;
    // The highest suffix is the oldest.
    for (const char* name : {"login.log.3", "login.log.2", "login.log.1", "login.log"}) {
        const auto numbers = lineNumbers(files.at(name));
        kept.insert(kept.end(), numbers.begin(), numbers.end());
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), 499);
    // No gap or repeat across the kept files.
    for (std::size_t i = 1; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], kept[i - 1] + 1) << "at " << i;
}

TEST(FileLogger, ProcessesTracingIntoOneFileRotateItWithoutLosingOrMixingLines) {
    test::ProductSandbox sandbox;
    sandbox.setSetting(outside::settings::TraceMaxFileSize, "3000");
    sandbox.setSetting(outside::settings::TraceMaxFiles, "100"); // enough that nothing is dropped
    constexpr int kProcesses = 3;
    constexpr int kLines = 400;
    ASSERT_TRUE(test::runInChildProcesses(kProcesses, [&](int p) {
        components::FileLogger logger;
        for (int i = 0; i < kLines; ++i)
            logger.TraceMessage(0, "src", "line " + std::to_string(p * kLines + i));
        return true;
    }));

    std::vector<int> all;
    for (const auto& [name, text] : traceFiles(sandbox)) {
        // No file grows past the limit even with three writers.
        EXPECT_LE(text.size(), 3000u) << name;
        const auto numbers = lineNumbers(text);
        all.insert(all.end(), numbers.begin(), numbers.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int> expected(kProcesses * kLines);
    std::iota(expected.begin(), expected.end(), 0);
    // The sorted numbers must be exactly 0 to 1199: none lost, none doubled, and each still
    // parses, so no lines were mixed.
    EXPECT_EQ(all, expected);
}

TEST(FileLogger, ALoggerThatCannotOpenItsFileIsNotCreatedAndTracingGoesOn) {
    test::ProductSandbox sandbox;
    // The log folder's place is taken by a file.
    std::filesystem::remove_all(sandbox.dir() / "log");
    // A file in the folder's place means the log file cannot be opened.
    test::writeFile(sandbox.dir() / "log", "not a folder");
    // Creating the logger object then yields nothing rather than a broken logger.
    EXPECT_FALSE(platform::createObject<outside::ILogger>(outside::CLSID_Logger));
    // Tracing with no logger must still return without error.
    support::WriteTrace(0, "src", "dropped");
}

TEST(UtilityObjects, RegistryAndIniObjectsReadBackWhatTheyWrite) {
    test::ProductSandbox sandbox;
    auto reg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
    reg->put_Key("Software\\Ostrane\\VARNEL");
    EXPECT_EQ(reg->get_Key(), "Software\\Ostrane\\VARNEL");
    // An absent value reads as an empty string.
    EXPECT_EQ(reg->GetValue("NoSuchValue"), "");
    reg->SetValue("Hybrid", "0");
    EXPECT_EQ(reg->GetValue("Hybrid"), "0");
    // Switching to a key that does not exist: the value set under the old key is not seen.
    reg->put_Key("Software\\Ostrane\\NoSuchKey");
    EXPECT_EQ(reg->GetValue("Hybrid"), "");

    auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    EXPECT_EQ(ini->ini_get("Download32", "ReleaseDB_Option", "0"), "0");
    // A missing section and key give the supplied default.
    EXPECT_EQ(ini->ini_get("NoSection", "NoKey", "fallback"), "fallback");
    ini->ini_put("database", "mdbpath", "c:\\data\\");
    // Section and key names match regardless of case.
    EXPECT_EQ(ini->ini_get("DATABASE", "MdbPath", ""), "c:\\data\\");
}
