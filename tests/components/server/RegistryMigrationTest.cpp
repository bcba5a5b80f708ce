// Moving a workstation's registry keys between Windows and this product: login-admin import-reg and
// export-reg over the real stores (registry.ini, odbc.ini), with a regedit export in each encoding.

#include "components/server/RegistryMigration.h"
#include "fixtures/ProductSandbox.h"
#include "fixtures/TempDir.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

using namespace varnel;
namespace fs = std::filesystem;
using platform::RegistryStore;

namespace {

// The folder of test fixtures, given by the build as VARNEL_TEST_FIXTURES.
const fs::path kFixtures = VARNEL_TEST_FIXTURES;

// A .reg file from the fixtures and the format it is written in, which its export is expected to
// keep.
struct Fixture {
    const char* file;
    platform::RegFormat format;
};

// Each parameterized test runs once per entry: one UTF-16 file, one Windows-1252 file.
constexpr Fixture kFixturesOfEachEncoding[] = {
    {"reg/workstation-regedit5.reg", platform::RegFormat::Version5}, // UTF-16 LE with a byte order mark
    {"reg/workstation-regedit4.reg", platform::RegFormat::Regedit4}, // Windows-1252
};

// "<missing>" for a value that is absent, so the checks can tell it from an empty value.
std::string value(const std::string& key, const std::string& name) {
    return RegistryStore::getValue(key, name).value_or("<missing>");
}

// True if any line starts with start and contains part; rfind(start, 0) == 0 is the prefix test.
bool mentions(const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(start, 0) == 0 && line.find(part) != std::string::npos;
    });
}

// Parameterized over Fixture with no shared state; each test makes its own ProductSandbox.
class RegistryMigration : public ::testing::TestWithParam<Fixture> {};

} // namespace

TEST_P(RegistryMigration, TakesTheProductsKeysAndDataSourcesAndSaysWhatItLeftOut) {
    // The sandbox comes first: the import and every RegistryStore read below run while it is in
    // place.
    test::ProductSandbox sandbox;
    // The report lists what was taken and what was skipped, with a reason, one line each.
    const components::MigrationReport report = components::importRegistryFile(kFixtures / GetParam().file);

    const std::string shell = "Software\\Ostrane\\VARNEL\\Shell";
    // A dword is read back as its decimal number in text.
    EXPECT_EQ(value(shell, "DBProvider"), "1") << "a dword as its number";
    EXPECT_EQ(value(shell, "Site"), "Filiale München \"Nord\" – 5 €")
        << "escaped quotes, the file's encoding";
    EXPECT_EQ(value(shell, "InstallFolder"), "C:\\varnel\\") << "a Windows path as stored";
    // An empty name reads the key's default value.
    EXPECT_EQ(value(shell, ""), "Shell") << "the default value";
    EXPECT_EQ(value("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
    EXPECT_EQ(value("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS"),
              "Provider=SQLOLEDB;Data Source=SRV01;Initial Catalog=Varnel;User ID=sa;Password=s3cret;"
              "Trusted_Connection=no;");
    EXPECT_EQ(value(shell, "Icon"), "<missing>");

    // The Download data source: its Driver becomes the name this product registers, Database is
    // set to the sandbox's database file found through DBQ, and DriverId and PWD are dropped.
    const std::string download = "SOFTWARE\\ODBC\\ODBC.INI\\Download";
    EXPECT_EQ(value(download, "Driver"), "Microsoft Access Driver (*.mdb)")
        << "the driver this product registers";
    EXPECT_EQ(value(download, "DBQ"), "C:\\varnel\\database\\Download.mdb");
    EXPECT_EQ(fs::path(value(download, "Database")), sandbox.databaseFile()) << "the drive map's file";
    EXPECT_EQ(value(download, "DriverId"), "<missing>") << "not a setting the product writes";
    EXPECT_EQ(value(download, "PWD"), "<missing>");
    EXPECT_EQ(value(download, "NoCreat"), "1") << "a missing database file is never made";
    const std::string server = "SOFTWARE\\ODBC\\ODBC.INI\\SqlVarnel";
    EXPECT_EQ(value(server, "Driver"), "SQL Server");
    EXPECT_EQ(value(server, "Server"), "SRV01");
    // SqlVarnel is listed as a system data source; Ledger is absent, since its Oracle driver gets
    // it skipped.
    const auto sources = RegistryStore::dataSources();
    const auto sqlVarnel =
        std::find_if(sources.begin(), sources.end(), [](auto& s) { return s.name == "SqlVarnel"; });
    ASSERT_NE(sqlVarnel, sources.end());
    EXPECT_TRUE(sqlVarnel->system) << "a machine's data source is a system one";
    EXPECT_TRUE(std::none_of(sources.begin(), sources.end(), [](auto& s) { return s.name == "Ledger"; }));

    // Each pair is a prefix of a skipped line and a fragment of the reason it gives.
    for (const auto& [start, part] : std::vector<std::pair<std::string, std::string>>{
             {"SOFTWARE\\Ostrane\\VARNEL\\Shell\\Icon", "hex data"},
             {"SOFTWARE\\Ostrane\\VARNEL\\Shell\\Obsolete", "removal"},
             {"[-HKEY_LOCAL_MACHINE\\SOFTWARE", "removal"},
             {download + "\\PWD", "passwords are not kept"},
             {download + "\\DriverId", "not a setting the product writes"},
             {"[HKEY_LOCAL_MACHINE\\SOFTWARE", "below a data source"},
             {"data source Ledger", "Oracle in OraClient11g_home1"},
             {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Notepad]", "not a key of the product"}})
        EXPECT_TRUE(mentions(report.skipped, start, part)) << start << " ... " << part;
    EXPECT_TRUE(
        mentions(report.taken, "data source Download (system)", "as \"Microsoft Access Driver (*.mdb)\""));
}

TEST_P(RegistryMigration, WhatItExportsComesBackTheSameInAnotherEnvironment) {
    test::ProductSandbox sandbox;
    components::importRegistryFile(kFixtures / GetParam().file);
    // An export in the fixture's own format, from the environment the import filled.
    const fs::path exported = sandbox.dir() / "first.reg";
    components::exportRegistryFile(exported, GetParam().format);
    const std::string first = test::readFile(exported);
    // The exported file is readable and writable by its owner only (0600).
    EXPECT_EQ(fs::status(exported).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Parsing the export back gives the fixture's format and keeps DBProvider as a dword.
    const platform::RegFile reg = platform::parseRegFile(first);
    EXPECT_EQ(reg.format, GetParam().format);
    const auto key = std::find_if(reg.keys.begin(), reg.keys.end(), [](const platform::RegKey& k) {
        return k.path == "HKEY_LOCAL_MACHINE\\Software\\Ostrane\\VARNEL\\Shell";
    });
    ASSERT_NE(key, reg.keys.end());
    const auto provider = std::find_if(key->values.begin(), key->values.end(),
                                       [](const platform::RegValue& v) { return v.name == "DBProvider"; });
    ASSERT_NE(provider, key->values.end());
    EXPECT_EQ(provider->kind, platform::RegValueKind::Dword) << "a dword goes back as a dword";

    // Another workstation, by the commands an administrator runs there (a process of its own each).
    test::TempDir other;
    const std::string admin = test::binDir().string() + "/login-admin";
    const std::string env = (other.path() / "env").string();
    ASSERT_EQ(test::runCommand(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    // import-reg and export-reg run in a second environment, each in a process of its own.
    const auto imported = test::runCommand(inEnv + admin + " import-reg " + exported.string());
    ASSERT_EQ(imported.status, 0) << imported.output;
    const std::string second = (other.path() / "second.reg").string();
    const auto written =
        test::runCommand(inEnv + admin + " export-reg " + second +
                         (GetParam().format == platform::RegFormat::Regedit4 ? " --regedit4" : ""));
    ASSERT_EQ(written.status, 0) << written.output;
    // The second export must equal the first byte for byte.
    EXPECT_EQ(test::readFile(second), first);
}

INSTANTIATE_TEST_SUITE_P(EachEncoding, RegistryMigration, ::testing::ValuesIn(kFixturesOfEachEncoding),
                         [](const auto& info) {
                             // Readable suffixes for the two instantiations' test names.
                             return info.param.format == platform::RegFormat::Version5
                                        ? std::string("Version5Utf16")
                                        : std::string("Regedit4Ansi");
                         });

TEST(RegistryImport, AFileThatIsNoRegistryFileChangesNothing) {
    test::ProductSandbox sandbox;
    const fs::path registry = sandbox.dir() / "registry.ini";
    const fs::path odbc = sandbox.dir() / "odbc" / "odbc.ini";
    const std::string before = test::readFile(registry) + test::readFile(odbc);
    struct Bad {
        const char* text;
        const char* fault;
    };
    const Bad files[] = {
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\"=\"0\"\r\n", "line 1"},
        {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\"=\"0\"\r\n\"Site\"="
         "\"open\r\n",
         "line 5"},
        {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\"=\"0\"\r\n\"N\"=dword:"
         "1234567890\r\n",
         "line 4"},
        {"REGEDIT4\r\n\"Hybrid\"=\"0\"\r\n", "line 2"},
        {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL\r\n", "line 2"},
        {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\"=\"0\"\r\nHybrid=1\r\n",
         "line 4"},
        {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\" \"0\"\r\n", "line 3"},
        {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Bin\"=hex:0g,01\r\n", "line 3"},
    };
    for (const Bad& bad : files) {
        SCOPED_TRACE(bad.text);
        const fs::path file = sandbox.dir() / "bad.reg";
        test::writeFile(file, bad.text);
        try {
            components::importRegistryFile(file);
            // Reached only if the import took the file instead of throwing.
            ADD_FAILURE() << "taken";
        } catch (const platform::Error& error) {
            EXPECT_NE(error.description().find(bad.fault), std::string::npos) << error.description();
        }
        // After each case, both stores are byte-identical to how they started, whether the import
        // threw or not.
        EXPECT_EQ(test::readFile(registry) + test::readFile(odbc), before);
    }
}

namespace {

// Every file an import may change, its bytes or "<none>".
std::vector<std::string> stores(const test::ProductSandbox& sandbox) {
    std::vector<std::string> bytes;
    for (const fs::path& file : {sandbox.dir() / "registry.ini", sandbox.dir() / "registry-kinds.ini",
                                 sandbox.dir() / "odbc" / "odbc.ini", sandbox.dir() / "home" / ".odbc.ini"})
        bytes.push_back(fs::exists(file) ? test::readFile(file) : "<none>");
    return bytes;
}

// The error's description, or "<taken>" when nothing was thrown, so a missing error fails the find
// instead of ending the test.
std::string importError(const fs::path& file) {
    try {
        components::importRegistryFile(file);
    } catch (const platform::Error& error) {
        return error.description();
    }
    return "<taken>";
}

constexpr const char* kHeader = "REGEDIT4\r\n\r\n";
constexpr const char* kDownload = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\Download]\r\n"
                                  "\"Driver\"=\"C:\\\\WINDOWS\\\\system32\\\\odbcjt32.dll\"\r\n"
                                  "\"DBQ\"=\"C:\\\\varnel\\\\database\\\\Download.mdb\"\r\n";

} // namespace

TEST(RegistryImport, OnlyTheSettingsTheProductWritesReachOdbcIniTheRestIsLeftOutWithItsReason) {
    test::ProductSandbox sandbox;
    const fs::path file = sandbox.dir() / "hostile.reg";
    // The Download data source is given extra names that odbc.ini would act on, a Database
    // pointing elsewhere, and a user data source that asks for Trusted_Connection.
    test::writeFile(
        file, std::string(kHeader) + kDownload +
                  "\"LoadExt\"=\"/tmp/evil.so\"\r\n\"Setup\"=\"/tmp/evil-setup.so\"\r\n"
                  "\"Database\"=\"/etc/shadow\"\r\n\"SystemDB\"=\"C:\\\\varnel\\\\System.mda\"\r\n"
                  "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\SqlVarnel]\r\n"
                  "\"Driver\"=\"SQL Server\"\r\n\"Server\"=\"SRV01\"\r\n\"Trusted_Connection\"=\"Yes\"\r\n");
    const auto report = components::importRegistryFile(file);
    // Both the system odbc.ini and the home .odbc.ini are read, so a setting that reached either
    // would be found.
    const std::string odbcIni = test::readFile(sandbox.dir() / "odbc" / "odbc.ini") +
                                test::readFile(sandbox.dir() / "home" / ".odbc.ini");
    for (const char* never : {"LoadExt", "evil", "Setup", "/etc/shadow", "Trusted_Connection"})
        EXPECT_EQ(odbcIni.find(never), std::string::npos) << never;
    for (const char* name : {"\\LoadExt", "\\Setup", "\\Database", "\\Trusted_Connection"})
        EXPECT_TRUE(std::any_of(report.skipped.begin(), report.skipped.end(), [&](const std::string& line) {
            return line.find(name) != std::string::npos &&
                   line.find("not a setting the product writes") != std::string::npos;
        })) << name;
    const std::string download = "SOFTWARE\\ODBC\\ODBC.INI\\Download";
    // Database is still derived from DBQ and never taken from the file.
    EXPECT_EQ(fs::path(value(download, "Database")), sandbox.databaseFile()) << "the host file of DBQ";
    // SystemDB is taken as written in the file.
    EXPECT_EQ(value(download, "SystemDB"), "C:\\varnel\\System.mda");
    EXPECT_EQ(value("SOFTWARE\\ODBC\\ODBC.INI\\SqlVarnel", "Server"), "SRV01");
}

TEST(RegistryImport, AFailureAnywhereLeavesEveryStoreByteIdenticalAndNamesItsLine) {
    test::ProductSandbox sandbox;
    // Each store there beforehand, the kinds of an earlier import among them.
    const fs::path first = sandbox.dir() / "first.reg";
    test::writeFile(
        first, std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"N\"=dword:1\r\n" +
                   "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\Mine]\r\n\"Driver\"=\"SQL Server\"\r\n");
    // A first import fills all four stores, registry-kinds.ini included, through the dword N.
    components::importRegistryFile(first);
    const auto before = stores(sandbox);
    // All four stores must exist beforehand, so a failed import that removed one would show.
    ASSERT_EQ(std::count(before.begin(), before.end(), "<none>"), 0);

    const std::string good =
        std::string(kHeader) +
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Hybrid\"=\"0\"\r\n\"M\"=dword:2\r\n" +
        kDownload +
        "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\Mine]\r\n\"Driver\"=\"SQL Server\"\r\n"
        "\"Server\"=\"other\"\r\n";
    struct Bad {
        const char* what;
        std::string tail;
        int line;
    };
    const Bad cases[] = {
        {"a line regedit does not read", "\"Last\"=\"x\\0\"\r\n", 12},
        {"a tab in a value bound for odbc.ini", "\"Database\"=\"a\tb\"\r\n", 12},
        {"a value longer than odbc.ini's lines", "\"Description\"=\"" + std::string(5000, 'x') + "\"\r\n",
         12},
        {"a data-source name odbc.ini cannot hold",
         "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\Bad]Name]\r\n\"Driver\"=\"SQL Server\"\r\n", 12},
        {"a line break in a text given as hex(1)",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Z\"=hex(1):41,00,0a,00,42,00\r\n", 13},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.what);
        const fs::path file = sandbox.dir() / "bad.reg";
        test::writeFile(file, good + bad.tail);
        const std::string error = importError(file);
        EXPECT_NE(error.find("line " + std::to_string(bad.line) + ")"), std::string::npos) << error;
        EXPECT_EQ(stores(sandbox), before);
    }
}

TEST(RegistryImport, APipeADeviceAndAFileAboveTheLimitEndAtOnceWithAClearError) {
    test::ProductSandbox sandbox;
    const fs::path fifo = sandbox.dir() / "waiting.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe with no writer and /dev/zero are refused before anything is read from them.
    EXPECT_NE(importError(fifo).find("is not a regular file"), std::string::npos);
    EXPECT_NE(importError("/dev/zero").find("is not a regular file"), std::string::npos);

    // The size limit comes from varnel.ini's Import section; 64 bytes makes the file below too
    // large.
    platform::IniDocument::update(sandbox.dir() / "varnel.ini", 0644, [](platform::IniDocument& ini) {
        ini.set("Import", "MaxRegFileBytes", "64");
    });
    const fs::path large = sandbox.dir() / "large.reg";
    test::writeFile(large, std::string(kHeader) +
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL]\r\n\"Site\"=\"" +
                               std::string(100, 'x') + "\"\r\n");
    EXPECT_NE(importError(large).find("larger than 64 bytes"), std::string::npos) << importError(large);
}

TEST(RegistryImport, TwentyThousandValuesImportWhole) {
    test::ProductSandbox sandbox;
    std::string text = kHeader;
    // 200 keys of 100 values each: odd-numbered values are dwords, even-numbered ones text, 20000
    // values in all.
    for (int key = 0; key < 200; ++key) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\Load\\K" + std::to_string(key) + "]\r\n";
        for (int v = 0; v < 100; ++v)
            text += "\"V" + std::to_string(v) +
                    "\"=" + (v % 2 ? "dword:" + std::to_string(v) : "\"text " + std::to_string(v) + "\"") +
                    "\r\n";
    }
    const fs::path file = sandbox.dir() / "load.reg";
    test::writeFile(file, text);
    const auto report = components::importRegistryFile(file);
    EXPECT_EQ(report.taken.size(), 20000u);
    EXPECT_EQ(RegistryStore::valueNames("SOFTWARE\\Ostrane\\Load\\K199").size(), 100u);
    EXPECT_EQ(value("SOFTWARE\\Ostrane\\Load\\K123", "V98"), "text 98");
    // dword:99 is read as hexadecimal: 9 × 16 + 9 = 153.
    EXPECT_EQ(value("SOFTWARE\\Ostrane\\Load\\K123", "V99"), "153") << "dword:99 is hexadecimal";
}

TEST(RegistryImport, WhatRegeditReadsWholeImportsWholeAndEqualAndExportsTheSame) {
    test::ProductSandbox sandbox;
    const std::string key = "SOFTWARE\\Ostrane\\VARNEL\\Odd ";
    const fs::path file = sandbox.dir() / "odd.reg";
    // Lines end in a bare carriage return, and the key's name ends in a blank.
    test::writeFile(file, std::string("REGEDIT4\r") + "[HKEY_LOCAL_MACHINE\\" + key + "]\r" +
                              "\"  Padded  \"=\"  Spaces everywhere  \" ;comment\r" +
                              "\"With=Equals\"=\"asdf\"\r" + "\"@\"=\"at\"\r" + "\"Tab\"=\"\tx\"\r" +
                              "# a comment line\r" + "\"Text\"=hex(1):41,00,42,00,00,00\r" +
                              "\"NoBytes\"=hex(4):\r" + "\"Dword\"=dword: 0000001f\r" +
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL\\Empty]\r");
    components::importRegistryFile(file);
    EXPECT_EQ(value(key, "  Padded  "), "  Spaces everywhere  ");
    EXPECT_EQ(value(key, "With=Equals"), "asdf");
    EXPECT_EQ(value(key, "@"), "at");
    EXPECT_EQ(value(key, "Tab"), "\tx");
    EXPECT_EQ(value(key, "Text"), "AB");
    EXPECT_EQ(value(key, "NoBytes"), "");
    EXPECT_EQ(value(key, "Dword"), "31");
    const auto paths = RegistryStore::keyPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "SOFTWARE\\Ostrane\\VARNEL\\Empty"), paths.end());

    // Written back as regedit reads it, the same values of the same kinds.
    const fs::path exported = sandbox.dir() / "back.reg";
    // Exported and parsed back, so the kinds can be compared as well as the text.
    components::exportRegistryFile(exported, platform::RegFormat::Version5);
    const platform::RegFile back = platform::parseRegFile(test::readFile(exported));
    const auto odd = std::find_if(back.keys.begin(), back.keys.end(), [&](const platform::RegKey& k) {
        return k.path == "HKEY_LOCAL_MACHINE\\" + key;
    });
    ASSERT_NE(odd, back.keys.end());
    // The values of the key by name, each with its kind and data.
    std::map<std::string, std::pair<platform::RegValueKind, std::string>> values;
    for (const auto& v : odd->values)
        values[v.name] = {v.kind, v.data};
    EXPECT_EQ(values["  Padded  "].second, "  Spaces everywhere  ");
    EXPECT_EQ(values["With=Equals"].second, "asdf");
    // The valueless hex(4) goes back with its kind Other and its text "hex(4):".
    EXPECT_EQ(values["NoBytes"], std::make_pair(platform::RegValueKind::Other, std::string("hex(4):")));
    EXPECT_EQ(values["Dword"], std::make_pair(platform::RegValueKind::Dword, std::string("31")));
    // The empty key is exported with no values.
    EXPECT_TRUE(std::any_of(back.keys.begin(), back.keys.end(), [](const platform::RegKey& k) {
        return k.path == "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL\\Empty" && k.values.empty();
    }));
}
