/*
 * Checks the trace file logger and the registry and INI utility objects, each test inside its own
 * ProductSandbox. The logger tests write their settings (trace level, trace file path) first and
 * only then build a FileLogger. They then read back what reached the file and which permission
 * bits the file and its folders got. One test blocks the log folder so that the logger cannot be
 * built, and checks that tracing still runs without it. The last test writes through the registry
 * and INI objects and reads the values back.
 */
#include "components/FileLogger.h"
#include "fixtures/ProductSandbox.h"
#include "outside/Logger.h"
#include "outside/ProductSettings.h"
#include "outside/Utility.h"
#include "platform/ComponentRegistry.h"
#include "platform/ProfileStrings.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace varnel;

TEST(FileLogger, WritesLinesUpToTheConfiguredLevelIntoAnOwnerOnlyFile) {
    test::ProductSandbox sandbox;
    platform::IniDocument ini(outside::productIniPath());
    // With level 3, lines traced at levels 0 to 3 must reach the file and the level 7 line must
    // not, as the checks below expect.
    ini.set("Trace", "Level", "3");
    ini.save();

    components::FileLogger logger;
    logger.TraceMessage(0, "Login.ocx->Function Show", "Function Entry");
    logger.TraceMessage(7, "Login.ocx->frmPassword->BtnExit_Click", "hidden at level 7");
    // An error line comes out as "L<level> <source>: ERROR <number>: <text>", here "L3 Form_Load:
    // ERROR 53: File not found".
    logger.TraceError(3, "Form_Load", "File not found", 53);

    const std::string text = sandbox.traceText();
    EXPECT_NE(text.find("L0 Login.ocx->Function Show: Function Entry"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden at level 7"), std::string::npos) << text;
    EXPECT_NE(text.find("L3 Form_Load: ERROR 53: File not found"), std::string::npos) << text;
    struct stat status {};
    ASSERT_EQ(stat((sandbox.dir() / "log/login.log").c_str(), &status), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

namespace {
// Masks with 07777 rather than 0777 so that the sticky bit of 01777 is kept in the comparison. A
// failed stat gives 0, which matches no expected mode.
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
    // 01777 is writable by everyone, with the sticky bit set.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    struct Case {
        const char* file;
        std::vector<std::pair<const char*, mode_t>> folders;
    };
    // The first case writes into the existing folder, which must keep 01777. The second makes two
    // new folders below it, which must come out 0700, while the folder that already existed stays
    // untouched.
    const Case cases[] = {
        {"shared/login.log", {{"shared", 01777}}},
        {"shared/new/deeper/login.log",
         {{"shared", 01777}, {"shared/new", 0700}, {"shared/new/deeper", 0700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The path is relative, and the checks below resolve it under the sandbox folder.
        sandbox.setSetting(outside::settings::TraceFile, c.file);
        components::FileLogger logger;
        logger.TraceMessage(0, "src", "line");
        for (const auto& [folder, mode] : c.folders)
            EXPECT_EQ(modeOf(sandbox.dir() / folder), mode) << folder;
        EXPECT_EQ(modeOf(sandbox.dir() / c.file), 0600u);
    }
}

TEST(FileLogger, ALoggerThatCannotOpenItsFileIsNotCreatedAndTracingGoesOn) {
    test::ProductSandbox sandbox;
    // The log folder's place is taken by a file.
    std::filesystem::remove_all(sandbox.dir() / "log");
    // A plain file named log stands where the log folder would go, so the logger cannot open its
    // file.
    test::writeFile(sandbox.dir() / "log", "not a folder");
    // createObject gives an empty result when the object cannot be built. The code at 85 instead
    // uses newObject's result directly.
    EXPECT_FALSE(platform::createObject<outside::ILogger>(outside::CLSID_Logger));
    // Passes by returning: a trace with no logger in place must not throw.
    support::WriteTrace(0, "src", "dropped");
}

TEST(UtilityObjects, RegistryAndIniObjectsReadBackWhatTheyWrite) {
    test::ProductSandbox sandbox;
    auto reg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
    reg->put_Key("Software\\Ostrane\\VARNEL");
    EXPECT_EQ(reg->get_Key(), "Software\\Ostrane\\VARNEL");
    // A value that was never set reads as an empty string.
    EXPECT_EQ(reg->GetValue("NoSuchValue"), "");
    reg->SetValue("Hybrid", "0");
    EXPECT_EQ(reg->GetValue("Hybrid"), "0");
    reg->put_Key("Software\\Ostrane\\NoSuchKey");
    // Pointing at a key that does not exist also reads as empty, so a missing key and a missing
    // value look alike.
    EXPECT_EQ(reg->GetValue("Hybrid"), "");

    auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    EXPECT_EQ(ini->ini_get("Download32", "ReleaseDB_Option", "0"), "0");
    // A section and key that are both absent give back the default passed in.
    EXPECT_EQ(ini->ini_get("NoSection", "NoKey", "fallback"), "fallback");
    ini->ini_put("database", "mdbpath", "c:\\data\\");
    // Written in lower case and read back in other casing, so section and key lookup ignores case.
    EXPECT_EQ(ini->ini_get("DATABASE", "MdbPath", ""), "c:\\data\\");
}
