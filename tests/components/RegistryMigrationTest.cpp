// Moving a workstation's registry keys between Windows and this product: login-admin import-reg and
// export-reg over the real stores (registry.ini, odbc.ini), with a regedit export in each encoding.

#include "components/RegistryMigration.h"
#include "fixtures/ProductSandbox.h"
#include "fixtures/TempDir.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace varnel;
namespace fs = std::filesystem;
using platform::RegistryStore;

namespace {

// The fixture .reg files are looked up below this folder.
const fs::path kFixtures = VARNEL_TEST_FIXTURES;

struct Fixture {
    const char* file;
    platform::RegFormat format;
};

// Every parameterised test runs once per entry. The format is what the export is expected to
// reproduce.
constexpr Fixture kFixturesOfEachEncoding[] = {
    {"reg/workstation-regedit5.reg", platform::RegFormat::Version5}, // UTF-16 LE with a byte order mark
    {"reg/workstation-regedit4.reg", platform::RegFormat::Regedit4}, // Windows-1252
};

// An absent value reads as "<missing>", so it differs from a value that is present but empty, for
// example the default value at 216 compared with Icon at 221.
std::string value(const std::string& key, const std::string& name) {
    return RegistryStore::getValue(key, name).value_or("<missing>");
}

// rfind(start, 0) == 0 is a prefix test. A line counts if it starts with start and holds part
// anywhere, for example a line starting "[-HKEY_LOCAL_MACHINE\SOFTWARE" that contains "removal".
bool mentions(const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(start, 0) == 0 && line.find(part) != std::string::npos;
    });
}

class RegistryMigration : public ::testing::TestWithParam<Fixture> {};

} // namespace

TEST_P(RegistryMigration, TakesTheProductsKeysAndDataSourcesAndSaysWhatItLeftOut) {
    test::ProductSandbox sandbox;
    // The import writes into the sandbox's stores and returns the lines it took and the lines it
    // skipped.
    const components::MigrationReport report = components::importRegistryFile(kFixtures / GetParam().file);

    const std::string shell = "Software\\Ostrane\\VARNEL\\Shell";
    EXPECT_EQ(value(shell, "DBProvider"), "1") << "a dword as its number";
    EXPECT_EQ(value(shell, "Site"), "Filiale München \"Nord\" – 5 €")
        << "escaped quotes, the file's encoding";
    EXPECT_EQ(value(shell, "InstallFolder"), "C:\\varnel\\") << "a Windows path as stored";
    // The empty name is the key's default value.
    EXPECT_EQ(value(shell, ""), "Shell") << "the default value";
    EXPECT_EQ(value("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
    EXPECT_EQ(value("Software\\Ostrane\\VARNEL\\ConnectionString", "DOWNLOADOS"),
              "Provider=SQLOLEDB;Data Source=SRV01;Initial Catalog=Varnel;User ID=sa;Password=s3cret;"
              "Trusted_Connection=no;");
    // Icon holds hex data, which is skipped and reported at 242, so it must be absent.
    EXPECT_EQ(value(shell, "Icon"), "<missing>");

    const std::string download = "SOFTWARE\\ODBC\\ODBC.INI\\Download";
    EXPECT_EQ(value(download, "Driver"), "Microsoft Access Driver (*.mdb)")
        << "the driver this product registers";
    EXPECT_EQ(value(download, "DBQ"), "C:\\varnel\\database\\Download.mdb");
    // DBQ keeps the Windows path, while Database is set to the sandbox's own database file.
    EXPECT_EQ(fs::path(value(download, "Database")), sandbox.databaseFile()) << "the drive map's file";
    EXPECT_EQ(value(download, "DriverId"), "25");
    // The password is not stored; the report says so at 245.
    EXPECT_EQ(value(download, "PWD"), "<missing>");
    EXPECT_EQ(value(download, "NoCreat"), "1") << "a missing database file is never made";
    const std::string server = "SOFTWARE\\ODBC\\ODBC.INI\\SqlVarnel";
    EXPECT_EQ(value(server, "Driver"), "SQL Server");
    EXPECT_EQ(value(server, "Server"), "SRV01");
    const auto sources = RegistryStore::dataSources();
    const auto sqlVarnel =
        std::find_if(sources.begin(), sources.end(), [](auto& s) { return s.name == "SqlVarnel"; });
    ASSERT_NE(sqlVarnel, sources.end());
    EXPECT_TRUE(sqlVarnel->system) << "a machine's data source is a system one";
    // Ledger's driver is not taken, so that data source is left out and reported at 246.
    EXPECT_TRUE(std::none_of(sources.begin(), sources.end(), [](auto& s) { return s.name == "Ledger"; }));

    // Each pair is the start of a skipped line and a phrase it must contain. Together they cover
    // hex data, removals, passwords, keys below a data source, a foreign driver and a key outside
    // the product.
    for (const auto& [start, part] : std::vector<std::pair<std::string, std::string>>{
             {"SOFTWARE\\Ostrane\\VARNEL\\Shell\\Icon", "hex data"},
             {"SOFTWARE\\Ostrane\\VARNEL\\Shell\\Obsolete", "removal"},
             {"[-HKEY_LOCAL_MACHINE\\SOFTWARE", "removal"},
             {download + "\\PWD", "passwords are not kept"},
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
    const fs::path exported = sandbox.dir() / "first.reg";
    // The export uses the same format as the fixture that was imported.
    components::exportRegistryFile(exported, GetParam().format);
    const std::string first = test::readFile(exported);
    // The exported file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(exported).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Parsing the export back confirms its format and that DBProvider stays a dword rather than
    // turning into a string.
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
    // A second, separate environment, where each command runs as its own process after sourcing
    // env.sh.
    ASSERT_EQ(test::runCommand(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    const auto imported = test::runCommand(inEnv + admin + " import-reg " + exported.string());
    ASSERT_EQ(imported.status, 0) << imported.output;
    const std::string second = (other.path() / "second.reg").string();
    const auto written =
        test::runCommand(inEnv + admin + " export-reg " + second +
                         (GetParam().format == platform::RegFormat::Regedit4 ? " --regedit4" : ""));
    ASSERT_EQ(written.status, 0) << written.output;
    // The two exports must match exactly, so importing and exporting again changes nothing.
    EXPECT_EQ(test::readFile(second), first);
}

// Gives each instance a readable name instead of an index.
INSTANTIATE_TEST_SUITE_P(EachEncoding, RegistryMigration, ::testing::ValuesIn(kFixturesOfEachEncoding),
                         [](const auto& info) {
                             return info.param.format == platform::RegFormat::Version5
                                        ? std::string("Version5Utf16")
                                        : std::string("Regedit4Ansi");
                         });

// Each malformed file must throw platform::Error naming the faulty line, and must leave
// registry.ini and odbc.ini as they were.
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
            // Reached only when the import did not throw.
            ADD_FAILURE() << "taken";
        } catch (const platform::Error& error) {
            EXPECT_NE(error.description().find(bad.fault), std::string::npos) << error.description();
        }
        // Checked after every case, so a partial write by any failed import would show here.
        EXPECT_EQ(test::readFile(registry) + test::readFile(odbc), before);
    }
}
