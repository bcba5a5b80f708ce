/*
 * Tests RegistryStore, which keeps registry values in an ini file named registry.ini under the
 * sandbox root and passes keys under SOFTWARE\ODBC\ODBC.INI to unixODBC's odbc.ini files instead.
 * Each test owns a SandboxEnv. The ODBC fixture also writes a system and a user odbc.ini and loads
 * libodbcinst through dlopen, to check what the installer library itself then reads. The tests
 * cover file modes, case-insensitive key paths, flock between forked processes, keeping unknown
 * content, exact round trips of awkward names, refused writes, ODBC read caching, writers killed
 * by SIGKILL, concurrent writers and a full disk. unixODBC fixes its system folder at first use,
 * so the ODBC tests skip unless each runs in its own process.
 */
#include "platform/stores/RegistryStore.h"

#include "fixtures/TempDir.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <odbcinst.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace varnel::platform;
using varnel::test::readFile;
using varnel::test::writeFile;

namespace {

// A path without a hive name; it is stored as the section header [Software\Varnel\Login].
constexpr const char* kProductKey = "Software\\Varnel\\Login";

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so 0700 compares
    // exactly. A failed stat is reported, and the zeroed info then gives mode 0.
    return info.st_mode & 07777;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    varnel::test::SandboxEnv sandbox;
    fs::path registryFile = sandbox.root() / "registry.ini";
};

TEST_F(RegistryStoreTest, ValuesLiveInAnOwnerOnlyFileInANewOwnerOnlyRoot) {
    // The root is removed, so the first getValue finds no file and returns no value rather than
    // throwing, and setValue must create the folder itself.
    fs::remove_all(sandbox.root());
    EXPECT_FALSE(RegistryStore::getValue(kProductKey, "LastUser"));

    RegistryStore::setValue(kProductKey, "LastUser", "alice");

    EXPECT_EQ(RegistryStore::getValue(kProductKey, "LastUser"), "alice");
    EXPECT_EQ(modeOf(sandbox.root()), 0700u);
    EXPECT_EQ(modeOf(registryFile), 0600u);
    EXPECT_EQ(readFile(registryFile), "[Software\\Varnel\\Login]\nLastUser=alice\n");
}

TEST_F(RegistryStoreTest, ALooseRegistryFileIsMadeOwnerOnlyOnTheNextWrite) {
    // The file starts group- and world-readable. The write must narrow it to 0600 even though it
    // already exists.
    writeFile(registryFile, "[Software\\Varnel\\Login]\nLastUser=alice\n");
    ::chmod(registryFile.c_str(), 0644);
    RegistryStore::setValue(kProductKey, "LastUser", "bob");
    EXPECT_EQ(modeOf(registryFile), 0600u);
}

TEST_F(RegistryStoreTest, KeyPathsIgnoreCaseAndKeepTheFirstWritersSpelling) {
    RegistryStore::setValue(kProductKey, "LastUser", "alice");
    // The key differs in case and ends in a backslash, and the name differs in case. Both match
    // the existing entry, so only the data changes and the file keeps the first spelling.
    RegistryStore::setValue("SOFTWARE\\VARNEL\\LOGIN\\", "lastuser", "bob");

    EXPECT_EQ(RegistryStore::getValue("software\\varnel\\login", "LASTUSER"), "bob");
    EXPECT_EQ(readFile(registryFile), "[Software\\Varnel\\Login]\nLastUser=bob\n");
}

TEST_F(RegistryStoreTest, EveryCallReadsTheFileSoOtherWritersAreSeen) {
    RegistryStore::setValue(kProductKey, "LastUser", "alice");
    // The file is replaced behind the store's back, so a result of "carol" shows getValue does not
    // serve content read earlier.
    writeFile(registryFile, "[Software\\Varnel\\Login]\nLastUser=carol\n");
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "LastUser"), "carol");
}

TEST_F(RegistryStoreTest, AWriterWaitsWhileAnotherProcessIsWriting) {
    // Writers take an exclusive lock on the product root for their read-modify-write.
    RegistryStore::setValue(kProductKey, "LastUser", "alice");
    const int rootFd = ::open(sandbox.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(rootFd, 0);
    // The parent holds LOCK_EX on the root folder itself, the lock the store's writers take, so
    // the child's setValue should block.
    ASSERT_EQ(::flock(rootFd, LOCK_EX), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so the forked copy runs no exit handlers or test teardown of
    // its own, and its status tells whether setValue threw.
    if (child == 0) {
        try {
            RegistryStore::setValue(kProductKey, "Child", "c");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::usleep(200 * 1000);
    int status = -1;
    // After 200 ms a WNOHANG result of 0 means the child is still running, which means it is still
    // waiting for the lock.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child wrote while the registry was locked";
    EXPECT_FALSE(RegistryStore::getValue(kProductKey, "Child"));

    ::flock(rootFd, LOCK_UN);
    ::close(rootFd);
    // Once the lock is released the child must finish cleanly, and both its value and the parent's
    // earlier value must be in the file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "Child"), "c");
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "LastUser"), "alice");
}

TEST_F(RegistryStoreTest, UnknownContentSurvivesAWrite) {
    const std::string before = "; kept by hand\n"
                               "\n"
                               "\n"
                               "[Software\\Other Vendor\\Tool]\n"
                               "Path=c:\\tool\n"
                               "\n"
                               "\n"
                               "[Software\\Varnel\\Login]\n"
                               "Unknown=kept\n";
    writeFile(registryFile, before);
    RegistryStore::setValue(kProductKey, "LastUser", "alice");
    // Comments, blank lines, foreign sections and unknown entries are kept byte for byte. The new
    // entry goes at the end of its section, which here is the end of the file.
    EXPECT_EQ(readFile(registryFile), before + "LastUser=alice\n");
}

TEST_F(RegistryStoreTest, MissingValuesDeletedValuesAndTheDefaultValue) {
    RegistryStore::setValue(kProductKey, "LastUser", "alice");
    // The empty name is the key's default value. Deleting another value, or one that never
    // existed, must neither throw nor touch it.
    RegistryStore::setValue(kProductKey, "", "the default");
    EXPECT_FALSE(RegistryStore::getValue(kProductKey, "Missing"));
    EXPECT_FALSE(RegistryStore::getValue("Software\\Missing", "LastUser"));
    EXPECT_EQ(RegistryStore::getValue(kProductKey, ""), "the default");

    RegistryStore::deleteValue(kProductKey, "LastUser");
    RegistryStore::deleteValue(kProductKey, "NeverThere");
    EXPECT_FALSE(RegistryStore::getValue(kProductKey, "LastUser"));
    EXPECT_EQ(RegistryStore::getValue(kProductKey, ""), "the default");
}

TEST_F(RegistryStoreTest, NamesAndDataComeBackExactlyWhateverAnIniLineWouldMakeOfThem) {
    // The names and data hold leading and trailing blanks, =, a leading @, ;, #, [, quotes and
    // backslashes. Each must come back unchanged, which plain name=value ini lines could not
    // carry.
    const std::vector<std::pair<std::string, std::string>> values = {{"  Padded  ", "  Spaces everywhere  "},
                                                                     {"With=Equals", "a=b"},
                                                                     {"@", "a value named @"},
                                                                     {";semicolon", "\tfrom a tab\t"},
                                                                     {"#hash", "\"quoted\""},
                                                                     {"[bracket", "\""},
                                                                     {"\"q\" \\ \\q", "\"\""},
                                                                     {"plain", "C:\\dir\\"},
                                                                     {"", "the default"}};
    // The key paths add a trailing blank, a ] inside the path, and quotes.
    const std::vector<std::string> keys = {kProductKey, std::string(kProductKey) + "\\Sub ",
                                           std::string(kProductKey) + "\\a]b", "\"Quoted\"\\Key"};
    std::vector<RegistryStore::Value> writes;
    for (const std::string& key : keys) {
        for (const auto& [name, data] : values)
            writes.push_back({key, name, data});
    }
    // One setValues call writes them all. The second argument names a key to create with no
    // values, which keyPaths must then list.
    RegistryStore::setValues(writes, {std::string(kProductKey) + "\\Empty"});
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        for (const auto& [name, data] : values)
            EXPECT_EQ(RegistryStore::getValue(key, name), data) << name;
        std::vector<std::string> names;
        for (const auto& value : values)
            names.push_back(value.first);
        // valueNames must return the names in the order they were written, with the default
        // value's empty name last, as here.
        EXPECT_EQ(RegistryStore::valueNames(key), names);
    }
    const auto paths = RegistryStore::keyPaths();
    for (const std::string& key : keys)
        EXPECT_NE(std::find(paths.begin(), paths.end(), key), paths.end()) << key;
    EXPECT_NE(std::find(paths.begin(), paths.end(), std::string(kProductKey) + "\\Empty"), paths.end());
    // One at a time the same.
    RegistryStore::setValue(kProductKey, "  Padded  ", " changed ");
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "  Padded  "), " changed ");
    // Names are not trimmed: "Padded" without its blanks is a different, absent name.
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "Padded"), std::nullopt);
    RegistryStore::deleteValue(kProductKey, "With=Equals");
    EXPECT_EQ(RegistryStore::getValue(kProductKey, "With=Equals"), std::nullopt);
    // What the earlier store wrote reads as it did.
    writeFile(registryFile, "[Software\\Old]\nPlain=C:\\x;y\n@=d\n");
    EXPECT_EQ(RegistryStore::getValue("Software\\Old", "Plain"), "C:\\x;y");
    EXPECT_EQ(RegistryStore::getValue("Software\\Old", ""), "d");
}

TEST_F(RegistryStoreTest, AWriteThatCannotBeStoredThrows) {
    fs::remove_all(sandbox.root());
    // A regular file sits where the root folder should be, so the folder cannot be created and
    // setValue must fail with PathNotFound.
    writeFile(sandbox.root(), "a file where the root folder belongs");
    try {
        RegistryStore::setValue(kProductKey, "LastUser", "alice");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errnum::PathNotFound);
    }
    fs::remove(sandbox.root());
    // Data holding a line break followed by a section header must be refused with Error.
    EXPECT_THROW(RegistryStore::setValue(kProductKey, "LastUser", "a\n[Injected]"), Error);
}

struct DataSourceNameCase {
    const char* keyPath;
    std::optional<std::string> name;
};

// gtest prints the key path for each parameter instead of the raw bytes of the struct.
void PrintTo(const DataSourceNameCase& c, std::ostream* os) {
    *os << c.keyPath;
}

class RegistryDataSourceNameTest : public ::testing::TestWithParam<DataSourceNameCase> {};

TEST_P(RegistryDataSourceNameTest, RecognisesDataSourceKeys) {
    EXPECT_EQ(RegistryStore::odbcDataSourceName(GetParam().keyPath), GetParam().name);
}

// A data source key is matched without regard to case and with outer backslashes ignored. It needs
// exactly one part after ODBC.INI, so ODBC.INI alone, a trailing empty part, a subkey,
// ODBCINST.INI and another vendor's path all give no name.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryDataSourceNameTest,
    ::testing::Values(DataSourceNameCase{"SOFTWARE\\ODBC\\ODBC.INI\\Payroll", "Payroll"},
                      DataSourceNameCase{"software\\odbc\\Odbc.Ini\\My Data Source", "My Data Source"},
                      DataSourceNameCase{"\\SOFTWARE\\ODBC\\ODBC.INI\\Payroll\\", "Payroll"},
                      DataSourceNameCase{"SOFTWARE\\ODBC\\ODBC.INI", std::nullopt},
                      DataSourceNameCase{"SOFTWARE\\ODBC\\ODBC.INI\\", std::nullopt},
                      DataSourceNameCase{"SOFTWARE\\ODBC\\ODBC.INI\\Payroll\\Sub", std::nullopt},
                      DataSourceNameCase{"SOFTWARE\\ODBC\\ODBCINST.INI\\SQLite3", std::nullopt},
                      DataSourceNameCase{"SOFTWARE\\Varnel\\ODBC.INI\\Payroll", std::nullopt}));

// --- ODBC data sources -----------------------------------------------------------------------------

// The installer library the store uses, reached by dlopen: the test program does not link it itself, and
// the same loaded copy (with its cache and mode) is the one that matters.
class Installer {
public:
    // dlclose is the handle's deleter, so the library is released with the Installer. A failed
    // load turns the dlerror text into a runtime_error, which fails the fixture's construction.
    Installer() : handle_(::dlopen("libodbcinst.so.2", RTLD_NOW), &::dlclose) {
        if (!handle_)
            throw std::runtime_error(::dlerror());
        getString_ =
            reinterpret_cast<decltype(getString_)>(::dlsym(handle_.get(), "SQLGetPrivateProfileString"));
        setMode_ = reinterpret_cast<decltype(setMode_)>(::dlsym(handle_.get(), "SQLSetConfigMode"));
        getMode_ = reinterpret_cast<decltype(getMode_)>(::dlsym(handle_.get(), "SQLGetConfigMode"));
        systemPath_ =
            reinterpret_cast<decltype(systemPath_)>(::dlsym(handle_.get(), "odbcinst_system_file_path"));
        if (!getString_ || !setMode_ || !getMode_ || !systemPath_)
            throw std::runtime_error("installer functions missing");
    }

    UWORD mode() const {
        // The starting value 99 is not one of the mode constants, so a call that leaves it unset
        // shows up in the comparisons.
        UWORD mode = 99;
        getMode_(&mode);
        return mode;
    }

    // The folder of the system odbc.ini. unixODBC reads ODBCSYSINI once, at its first use in the process.
    fs::path systemFolder() const {
        char buffer[4096] = {};
        return systemPath_(buffer);
    }

    // A read no cached answer can serve: the default differs on every call.
    std::optional<std::string> read(UWORD mode, const std::string& section, const std::string& key) const {
        // The counter is shared by every call, so the defaults run "<missing 1>", "<missing 2>",
        // and so on. A result equal to this call's default means the key was not found.
        static int calls = 0;
        const std::string missing = "<missing " + std::to_string(++calls) + ">";
        char buffer[2048] = {};
        setMode_(mode);
        const int length =
            getString_(section.c_str(), key.c_str(), missing.c_str(), buffer, sizeof buffer, "odbc.ini");
        // The mode goes back to ODBC_BOTH_DSN, so this helper cannot change what later mode()
        // checks see.
        setMode_(ODBC_BOTH_DSN);
        if (length < 0 || buffer == missing)
            return std::nullopt;
        return std::string(buffer);
    }

private:
    std::unique_ptr<void, int (*)(void*)> handle_;
    decltype(&SQLGetPrivateProfileString) getString_ = nullptr;
    decltype(&SQLSetConfigMode) setMode_ = nullptr;
    decltype(&SQLGetConfigMode) getMode_ = nullptr;
    char* (*systemPath_)(char*) = nullptr;
};

class RegistryOdbcTest : public RegistryStoreTest {
protected:
    fs::path systemIni = sandbox.odbcSysDir() / "odbc.ini";
    fs::path userIni = sandbox.userOdbcIni();
    Installer installer;

    void SetUp() override {
        if (installer.systemFolder() != sandbox.odbcSysDir())
            GTEST_SKIP()
                << "unixODBC kept the system folder of an earlier test; run each test in a process of its "
                   "own (ctest does)";
        // The fixture's files: SystemSource is only in the system file and UserSource only in the
        // user file. Shared is in both, with a different Database in each, and Empty= has empty
        // data.
        writeFile(sandbox.odbcSysDir() / "odbcinst.ini",
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        writeFile(systemIni, "[SystemSource]\nDriver=SQLite3\nDatabase=/srv/system.db\n\n"
                             "[Shared]\nDriver=SQLite3\nDatabase=/srv/shared-system.db\n");
        writeFile(userIni, "[UserSource]\nDriver=SQLite3\nDatabase=/home/user.db\nEmpty=\n\n"
                           "[Shared]\nDriver=SQLite3\nDatabase=/home/shared-user.db\n");
    }

    static std::string key(const std::string& dataSource) {
        return "SOFTWARE\\ODBC\\ODBC.INI\\" + dataSource;
    }
};

TEST_F(RegistryOdbcTest, ReadsDataSourcesFromEitherFile) {
    EXPECT_EQ(RegistryStore::getValue(key("SystemSource"), "Database"), "/srv/system.db");
    EXPECT_EQ(RegistryStore::getValue(key("usersource"), "DATABASE"), "/home/user.db");
    // Shared is defined in both files, and the user file's data wins.
    EXPECT_EQ(RegistryStore::getValue(key("Shared"), "Database"), "/home/shared-user.db");
    EXPECT_EQ(RegistryStore::getValue(key("UserSource"), "Empty"), "");
    EXPECT_FALSE(RegistryStore::getValue(key("UserSource"), "Missing"));
    EXPECT_FALSE(RegistryStore::getValue(key("NoSuchSource"), "Database"));
    // Reading ODBC keys never creates registry.ini.
    EXPECT_FALSE(fs::exists(registryFile));
}

struct OdbcWriteCase {
    const char* dataSource;
    bool expectSystemFile;
};

void PrintTo(const OdbcWriteCase& c, std::ostream* os) {
    *os << c.dataSource;
}

class RegistryOdbcWriteTest : public RegistryOdbcTest, public ::testing::WithParamInterface<OdbcWriteCase> {};

TEST_P(RegistryOdbcWriteTest, WritesInTheFileThatDefinesTheDataSource) {
    const std::string dataSource = GetParam().dataSource;
    RegistryStore::setValue(key(dataSource), "Database", "/srv/new.db");

    // The store must leave the installer in ODBC_BOTH_DSN after switching modes for the write.
    EXPECT_EQ(installer.mode(), ODBC_BOTH_DSN);

    EXPECT_EQ(RegistryStore::getValue(key(dataSource), "Database"), "/srv/new.db");
    EXPECT_EQ(installer.read(ODBC_BOTH_DSN, dataSource, "Database"), "/srv/new.db");

    // NewSource is defined in neither file, so its write goes to the user file. The other file
    // must gain no section of that name.
    const fs::path& written = GetParam().expectSystemFile ? systemIni : userIni;
    const fs::path& untouched = GetParam().expectSystemFile ? userIni : systemIni;
    EXPECT_EQ(IniDocument(written).get(dataSource, "Database"), "/srv/new.db") << readFile(written);
    EXPECT_FALSE(IniDocument(untouched).hasSection(dataSource)) << readFile(untouched);
    // Reading in only the expected mode proves the value sits in that file and is not merely found
    // through the combined lookup.
    EXPECT_EQ(
        installer.read(GetParam().expectSystemFile ? ODBC_SYSTEM_DSN : ODBC_USER_DSN, dataSource, "Database"),
        "/srv/new.db");
    EXPECT_FALSE(fs::exists(registryFile));
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryOdbcWriteTest,
                         ::testing::Values(OdbcWriteCase{"SystemSource", true},
                                           OdbcWriteCase{"UserSource", false},
                                           OdbcWriteCase{"NewSource", false}),
                         [](const auto& info) { return std::string(info.param.dataSource); });

TEST_F(RegistryOdbcTest, AValueOfASystemDataSourceNamedInAnotherCaseStaysInTheSystemFile) {
    // The section matches without regard to case, so the value joins "SystemSource" in the system
    // file. The later Driver read shows no user-file section now stands in its way.
    RegistryStore::setValue(key("SYSTEMSOURCE"), "Port", "5432");
    EXPECT_EQ(IniDocument(systemIni).get("SystemSource", "Port"), "5432") << readFile(systemIni);
    EXPECT_FALSE(IniDocument(userIni).hasSection("SystemSource")) << readFile(userIni);
    // The driver still finds its settings.
    EXPECT_EQ(RegistryStore::getValue(key("SystemSource"), "Driver"), "SQLite3");
}

TEST_F(RegistryOdbcTest, ChangesByOthersAreSeenAtOnceDespiteTheInstallersCache) {
    // This first read may fill the installer's cache. The second read must still see the file
    // written directly.
    EXPECT_EQ(RegistryStore::getValue(key("SystemSource"), "Database"), "/srv/system.db");
    writeFile(systemIni, "[SystemSource]\nDriver=SQLite3\nDatabase=/srv/changed.db\n");
    EXPECT_EQ(RegistryStore::getValue(key("SystemSource"), "Database"), "/srv/changed.db");
}

// A value read from files that have been quiet for a while is kept until either file changes; each way
// another writer may change them is seen at the next read.
TEST_F(RegistryOdbcTest, AKeptValueGoesWithAnyChangeOfEitherFile) {
    const std::string shared = "[Shared]\nDriver=SQLite3\nDatabase=";
    // The first change writes text of the same length, so the file's size stays the same. The
    // second replaces the file by rename. The third removes the user file, so Shared falls back to
    // the system file's value. The fourth rewrites the system file while the user file is gone.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"/home/size-two.db", [&] { writeFile(userIni, shared + "/home/size-two.db\n"); }},
        {"/home/renamed-in.db",
         [&] {
             writeFile(userIni.string() + ".new", shared + "/home/renamed-in.db\n");
             fs::rename(userIni.string() + ".new", userIni);
         }},
        {"/srv/shared-system.db", [&] { fs::remove(userIni); }},
        {"/srv/system-changed.db", [&] { writeFile(systemIni, shared + "/srv/system-changed.db\n"); }},
    };
    writeFile(userIni, shared + "/home/size-one.db\n");
    for (const auto& [expected, change] : changes) {
        // Quiet files: the next read is kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto before = RegistryStore::getValue(key("Shared"), "Database");
        EXPECT_EQ(RegistryStore::getValue(key("Shared"), "Database"), before);
        change();
        EXPECT_EQ(RegistryStore::getValue(key("Shared"), "Database"), expected);
    }
}

TEST_F(RegistryOdbcTest, DeletesAValueWhereTheDataSourceIsDefined) {
    // Only the Database line leaves the system file, and Driver stays. No section is made in the
    // user file.
    RegistryStore::deleteValue(key("SystemSource"), "Database");
    EXPECT_FALSE(RegistryStore::getValue(key("SystemSource"), "Database"));
    EXPECT_FALSE(IniDocument(systemIni).get("SystemSource", "Database"));
    EXPECT_EQ(IniDocument(systemIni).get("SystemSource", "Driver"), "SQLite3");
    EXPECT_FALSE(IniDocument(userIni).hasSection("SystemSource"));

    // Deleting a value of a data source defined nowhere creates nothing.
    RegistryStore::deleteValue(key("NoSuchSource"), "Database");
    EXPECT_FALSE(IniDocument(userIni).hasSection("NoSuchSource"));
}

TEST_F(RegistryOdbcTest, AFailedWriteThrowsAndLeavesTheDefaultMode) {
    writeFile(sandbox.base() / "a-file", "x");
    // The user odbc.ini path runs through a regular file, so it cannot be written. NewSource,
    // defined nowhere, targets that file, so the write must fail with an Error that names the data
    // source.
    setenv("ODBCINI", (sandbox.base() / "a-file" / "odbc.ini").c_str(), 1);
    try {
        RegistryStore::setValue(key("NewSource"), "Database", "/srv/new.db");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(e.description().find("NewSource"), std::string::npos) << e.description();
    }
    EXPECT_EQ(installer.mode(), ODBC_BOTH_DSN);

    EXPECT_THROW(RegistryStore::setValue(key("SystemSource"), "Database", "x\n[Injected]"), Error);
    // A line break followed by a section header must be refused before the system file changes.
    EXPECT_FALSE(IniDocument(systemIni).hasSection("Injected"));
}

TEST_F(RegistryOdbcTest, ValuesUnixOdbcWouldCutAreRefused) {
    // unixODBC reads lines of up to 999 characters: "Database=" leaves 990 for the value.
    const std::string longest(990, 'x');
    RegistryStore::setValue(key("UserSource"), "Database", longest);
    EXPECT_EQ(RegistryStore::getValue(key("UserSource"), "Database"), longest);

    // One character more, 991, must throw and keep the earlier 990-character value.
    EXPECT_THROW(RegistryStore::setValue(key("UserSource"), "Database", longest + "y"), Error);
    EXPECT_EQ(RegistryStore::getValue(key("UserSource"), "Database"), longest);
}

TEST_F(RegistryOdbcTest, AValueChangesItsLineAndNothingElseOfOdbcIni) {
    const std::string layout = "# data sources of this user\n"
                               "[UserSource]\n"
                               "Driver = SQLite3\n"
                               "; the file moves with the user\n"
                               "Database = /home/user.db\n"
                               "\n"
                               "[Shared]\n"
                               "Driver=SQLite3\n"
                               "# last line\n";
    writeFile(userIni, layout);
    RegistryStore::setValue(key("UserSource"), "Database", "/home/moved.db");
    std::string expected = layout;
    // 24 is the length of "Database = /home/user.db". Only that line changes, and it is rewritten
    // without blanks around =, while comments, blank lines and the other section stay as they
    // were.
    expected.replace(expected.find("Database = /home/user.db"), 24, "Database=/home/moved.db");
    EXPECT_EQ(readFile(userIni), expected);
    EXPECT_EQ(installer.read(ODBC_BOTH_DSN, "UserSource", "Database"), "/home/moved.db");
}

// Runs write(i) for i = 0, 1, ... in a child process until the child is killed.
pid_t startWriting(const std::function<void(int)>& write) {
    const pid_t child = ::fork();
    // The child never leaves its loop, so only a kill ends it. The parent gets the child's pid, or
    // -1 if fork failed.
    if (child == 0) {
        for (int i = 0;; ++i)
            write(i);
    }
    return child;
}

TEST_F(RegistryOdbcTest, WritersKilledMidWriteLeaveTheWholeOldOrNewFileAndNoTemporaryFiles) {
    for (int round = 0; round < 30; ++round) {
        const pid_t writer = startWriting([&](int i) {
            // round * 100000 + i keeps the values of different rounds apart.
            RegistryStore::setValue(key("UserSource"), "Counter", std::to_string(round * 100000 + i));
        });
        ASSERT_GT(writer, 0);
        ::usleep(static_cast<useconds_t>(1000 + (round * 7919) % 20000));
        ::kill(writer, SIGKILL);
        ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);

        const IniDocument file(userIni);
        // Whatever Counter holds, the file must still read whole, with Driver and the other
        // section intact.
        ASSERT_EQ(file.get("UserSource", "Driver"), "SQLite3") << "round " << round << ":\n"
                                                               << readFile(userIni);
        ASSERT_EQ(file.get("Shared", "Database"), "/home/shared-user.db") << readFile(userIni);
    }
    // After one more complete write, no name containing ".tmp-" may remain beside odbc.ini.
    RegistryStore::setValue(key("UserSource"), "Counter", "last");
    for (const auto& entry : fs::directory_iterator(userIni.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(RegistryOdbcTest, ConcurrentWritersOfOdbcIniLoseNoValue) {
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    ASSERT_TRUE(varnel::test::runInChildProcesses(kWriters, [&](int writer) {
        for (int value = 0; value < kValues; ++value)
            RegistryStore::setValue(key("UserSource"),
                                    "W" + std::to_string(writer) + "V" + std::to_string(value), "x");
        return true;
    }));
    const IniDocument file(userIni);
    // UserSource starts with 3 keys (Driver, Database, Empty). The 4 × 25 distinct names must all
    // be added, 103 in all, so any lost read-modify-write shows as fewer.
    EXPECT_EQ(file.keys("UserSource").size(), 3u + kWriters * kValues) << readFile(userIni);
}

// A small file system of its own, filled up, for the writes that meet a full disk. Needs the right to
// mount (root in the test command); skipped elsewhere.
class FullFileSystem {
public:
    explicit FullFileSystem(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        // The mount counts only if the command exits with 0; its errors are silenced and the test
        // that uses it then skips.
        mounted_ =
            ::system(("mount -t tmpfs -o size=64k tmpfs '" + folder_.string() + "' 2>/dev/null").c_str()) ==
            0;
    }
    ~FullFileSystem() {
        // umount -l detaches the file system even while something still uses it.
        if (mounted_ && ::system(("umount -l '" + folder_.string() + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot unmount " << folder_;
    }
    bool mounted() const { return mounted_; }
    // Takes the space that is left.
    void fill() const {
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes 4 KiB blocks until a write or flush fails, which leaves the file system full.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(RegistryOdbcTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    const FullFileSystem disk(sandbox.base() / "small-disk");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path ini = sandbox.base() / "small-disk" / "odbc.ini";
    const std::string before = "[UserSource]\nDriver=SQLite3\nDatabase=/home/user.db\n";
    writeFile(ini, before);
    // ODBCINI points into the full file system, so the user odbc.ini lives there.
    setenv("ODBCINI", ini.c_str(), 1);
    disk.fill();

    // A 900-character Description needs space the disk no longer has. The write must throw, leave
    // the old file byte for byte, and leave no ".tmp-" file behind.
    EXPECT_THROW(RegistryStore::setValue(key("UserSource"), "Description", std::string(900, 'd')), Error);
    EXPECT_EQ(readFile(ini), before);
    for (const auto& entry : fs::directory_iterator(ini.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

} // namespace
