// Creating system data sources through SQLConfigDataSource and the product's setup library.

#include "fixtures/OdbcSandbox.h"

#include "fixtures/RecordingLogger.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"
#include "support/ModuleData.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::vbFalse;
using platform::vbTrue;

// Checks that the connection module's data source creation writes system entries into the
// sandbox's odbc.ini, and that refused input leaves that file byte for byte as it was. Each test
// gets a fresh fixture: the logger is installed, module data is reset and the Data folder under
// the sandbox's drive_c is made, so a file touched there is the one a c:\\Data path names. Entries
// are read back through odbcIniValue, traces through RecordingLogger, and failing calls are judged
// by comparing the file's text before and after.
class DataSourceCreation : public DataSourceTest {
protected:
    DataSourceCreation() {
        // Installed before any module call so the trace list starts empty, which the missing-file
        // test checks right after its first call.
        RecordingLogger::install();
        support::resetModuleData();
        fs::create_directories(folder());
    }
    // Member initialisers run before the constructor body, so this module already exists when
    // resetModuleData runs.
    std::unique_ptr<connection::ConnectionModule> module = connectionModule();
    // The real folder behind c:\\Data: tests pass Windows paths and expect the Database key to
    // hold this folder's path.
    fs::path folder() const { return sandbox.dir() / "drive_c" / "Data"; }
    // An empty file is an empty SQLite database.
    void touch(const std::string& name) const { writeFile(folder() / name, ""); }
    std::string systemValue(const std::string& dsn, const std::string& key) const {
        return odbcIniValue(dsn, key).value_or("<none>");
    }
    // Matches only a whole message, never a substring.
    bool traced(const std::string& message) const {
        for (const TraceLine& line : RecordingLogger::lines())
            if (line.message == message)
                return true;
        return false;
    }
};

TEST_F(DataSourceCreation, AnAccessDataSourceIsASystemDataSourceThatReallyOpens) {
    // Creation needs the file to exist: without it CreateAccessDSN returns vbFalse, as a later
    // test shows.
    touch("Download.mdb");
    ASSERT_EQ(module->CreateAccessDSN("Fresh", "c:\\Data\\Download.mdb", "dl_application", "qx_kvm480257"),
              vbTrue);
    EXPECT_TRUE(traced("within CreateDSN"));

    EXPECT_EQ(systemValue("Fresh", "Driver"), "Microsoft Access Driver (*.mdb)");
    EXPECT_EQ(systemValue("Fresh", "DBQ"), "c:\\Data\\Download.mdb");
    // DBQ keeps the path as given, while Database holds the mapped path in the sandbox.
    EXPECT_EQ(systemValue("Fresh", "Database"), (folder() / "Download.mdb").string());
    EXPECT_EQ(systemValue("Fresh", "UID"), "dl_application");
    EXPECT_EQ(systemValue("Fresh", "SystemDB"), "c:\\varnel\\Database\\System.mda");
    EXPECT_EQ(systemValue("Fresh", "PWD"), "<none>") << "odbc.ini keeps no password";
    // The false argument reads the user odbc.ini; an empty result shows the entry went only to the
    // system file.
    EXPECT_FALSE(odbcIniValue("Fresh", "Driver", false)) << "not a user data source";

    {
        // Scoped so the connection closes before the size check; creating a table makes the empty
        // file grow, which proves DSN=Fresh opened this file.
        platform::OdbcConnection db;
        db.connect("DSN=Fresh;");
        platform::OdbcStatement statement(db);
        statement.execute("CREATE TABLE marker (x INTEGER)");
    }
    EXPECT_GT(fs::file_size(folder() / "Download.mdb"), 0u) << "the data source opened the chosen file";
}

TEST_F(DataSourceCreation, TheWorkgroupFileLiesInTheInstalledFolder) {
    touch("History.mdb");
    struct Case {
        const char* dsn;
        std::optional<std::string> installed;
        const char* workgroup;
    };
    // A trailing backslash on InstalledPath gives the same workgroup path as none, so no separator
    // is doubled; with the key removed the path falls back under c:\\varnel.
    const Case cases[] = {
        {"W1", "C:\\Prog", "C:\\Prog\\Database\\System.mda"},
        {"W2", "C:\\Prog\\", "C:\\Prog\\Database\\System.mda"},
        {"W3", std::nullopt, "c:\\varnel\\Database\\System.mda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        // varnel.ini is rewritten before every call, so each case sees only its own InstalledPath.
        platform::IniDocument ini(sandbox.dir() / "varnel.ini");
        if (c.installed)
            ini.set("InstallationInfo", "InstalledPath", *c.installed);
        else
            ini.removeKey("InstallationInfo", "InstalledPath");
        ini.save();
        // Succeeds although the folder and extension differ in case from the touched
        // Data\\History.mdb.
        ASSERT_EQ(module->CreateAccessDSN(c.dsn, "c:\\data\\history.MDB", "u", "p"), vbTrue);
        EXPECT_EQ(systemValue(c.dsn, "SystemDB"), c.workgroup);
    }
}

TEST_F(DataSourceCreation, AMissingFileOrAnEmptyInstalledFolderCreatesNothing) {
    // Snapshot taken before both calls; the final check shows neither failure wrote an entry.
    const std::string before = readFile(sandbox.dir() / "odbc" / "odbc.ini");
    EXPECT_EQ(module->CreateAccessDSN("Gone", "c:\\Data\\Download.mdb", "u", "p"), vbFalse);
    // A missing file is refused before anything is traced, while the empty InstalledPath below
    // fails only after CreateAccessDSN has traced.
    EXPECT_TRUE(RecordingLogger::lines().empty()) << "nothing traced for a missing file";

    touch("Download.mdb");
    platform::IniDocument ini(sandbox.dir() / "varnel.ini");
    ini.set("InstallationInfo", "InstalledPath", "");
    ini.save();
    EXPECT_EQ(module->CreateAccessDSN("Gone", "c:\\Data\\Download.mdb", "u", "p"), vbFalse);
    ASSERT_FALSE(RecordingLogger::lines().empty());
    EXPECT_EQ(RecordingLogger::lines().back().source, "CreateAccessDSN");
    EXPECT_EQ(readFile(sandbox.dir() / "odbc" / "odbc.ini"), before);
}

TEST_F(DataSourceCreation, ASqlServerDataSourceNamesServerAndDatabase) {
    EXPECT_EQ(module->CreateSQLServerDSN("SqlNew", "SRV\\INST", "Download"), platform::Variant(true));
    EXPECT_EQ(systemValue("SqlNew", "Driver"), "SQL Server");
    EXPECT_EQ(systemValue("SqlNew", "Server"), "SRV\\INST");
    EXPECT_EQ(systemValue("SqlNew", "Database"), "Download");
    // The attributes are traced as NUL-separated pairs; the s suffix keeps the embedded NULs,
    // where a plain literal would end at the first.
    EXPECT_TRUE(traced("sAttributes =  DSN=SqlNew\0Server=SRV\\INST\0Database=Download\0"s));
}

TEST_F(DataSourceCreation, ADriverWithoutSetupFails) {
    // SQLite3 is an installed driver without a setup library, and the second name matches no
    // driver; both fail and no entry is left.
    EXPECT_EQ(module->CreateDSN("SQLite3", "DSN=NoSetup\0Database=x\0"s), vbFalse);
    EXPECT_EQ(module->CreateDSN("No Such Driver", "DSN=NoSetup\0"s), vbFalse);
    EXPECT_EQ(systemValue("NoSetup", "Driver"), "<none>");
}

TEST_F(DataSourceCreation, AnAccessDataSourceNeverCreatesAMissingDatabaseFile) {
    touch("Download.mdb");
    ASSERT_EQ(module->CreateAccessDSN("Strict", "c:\\Data\\Download.mdb", "u", "p"), vbTrue);
    // NoCreat=1 tells the driver not to create the file, which the connect below relies on.
    EXPECT_EQ(systemValue("Strict", "NoCreat"), "1");
    EXPECT_EQ(systemValue("Strict", "Timeout"), "5000") << "the login timeout's default, in milliseconds";

    // With the file removed, the connect has to throw and must not leave a new empty file behind.
    fs::remove(folder() / "Download.mdb");
    platform::OdbcConnection db;
    EXPECT_THROW(db.connect("DSN=Strict;"), platform::Error);
    EXPECT_FALSE(fs::exists(folder() / "Download.mdb"));
}

TEST_F(DataSourceCreation, AttributesThatWouldAddKeysOfTheirOwnAreRefused) {
    // A folder name with a line break would otherwise add a key that makes the driver load a library.
    const std::string evil = "evil\nLoadExt=/tmp/attacker.so";
    // Written raw, the line break in this folder name would start a new line, and so a new key, in
    // odbc.ini.
    fs::create_directories(folder() / evil);
    writeFile(folder() / evil / "Download.mdb", "");
    const std::string before = readFile(sandbox.dir() / "odbc" / "odbc.ini");

    EXPECT_EQ(module->CreateAccessDSN("Evil", "c:\\Data\\" + evil + "\\Download.mdb", "u", "p"), vbFalse);
    // Each call carries a different bad attribute: a keyword this driver does not take, a control
    // character in a value, and a tab in the DSN name.
    EXPECT_EQ(
        module->CreateDSN("Microsoft Access Driver (*.mdb)", "DSN=Evil\0DBQ=c:\\x.mdb\0LoadExt=/tmp/a.so\0"s),
        vbFalse);
    EXPECT_EQ(module->CreateDSN("SQL Server", "DSN=Evil\0Server=a\x01b\0"s), vbFalse);
    EXPECT_EQ(module->CreateDSN("SQL Server", "DSN=Ev\til\0Server=a\0"s), vbFalse);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc" / "odbc.ini"), before);
}

TEST_F(DataSourceCreation, TheSetupLibraryTakesTheKeywordsTheProductWritesForTheDriverAndNoEncryption) {
    // What the product environment writes for the SQL Server kind, but not how a connection is
    // encrypted: that the environment decides.
    EXPECT_EQ(module->CreateDSN("SQL Server", "DSN=Tds\0Server=SRV\0Port=1433\0TDS_Version=7.4\0"s), vbTrue);
    EXPECT_EQ(systemValue("Tds", "TDS_Version"), "7.4");
    const std::string before = readFile(sandbox.dir() / "odbc" / "odbc.ini");
    // Encryption is refused for this driver, so the file stays as it was after the Tds entry.
    EXPECT_EQ(module->CreateDSN("SQL Server", "DSN=Clear\0Server=SRV\0Encryption=off\0"s), vbFalse);
    // A keyword of another driver's data sources is none of this one's.
    EXPECT_EQ(module->CreateDSN("SQL Server", "DSN=Other\0Server=SRV\0DBQ=c:\\x.mdb\0"s), vbFalse);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc" / "odbc.ini"), before);
}

} // namespace
} // namespace varnel::test
