// The compatibility library, loaded as sign-on validation loads it, answering from real databases: the
// product database over local files, and databases of the test PostgreSQL server.

#include "fixtures/OdbcSandbox.h"

#include "connection/CompatibilityLibrary.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

using LocalCompatibility = DataSourceTest;

// Over local files, empty server, database, user and password give 1. Dropping the version table
// keeps that answer, and dropping the users table turns it into 0.
TEST_F(LocalCompatibility, TheLocalProductDatabaseIsUsableUntilItIsNoProductDatabase) {
    const connection::CompatibilityLibrary dovrin;
    EXPECT_EQ(dovrin.IsCompatibleDatabase("", "", "", "", 0), 1);
    EXPECT_NE(dovrin.IsPrivilegedClient("", ""), 0) << "the owner of local files may do everything";

    // The first release's tables carried no version row: they are still the product's.
    {
        // Each change uses its own connection in a block, so the connection is closed before the
        // library is asked again.
        platform::OdbcConnection db;
        db.connect("DSN=Download;");
        platform::OdbcStatement(db).execute("DROP TABLE schema_version");
    }
    EXPECT_EQ(dovrin.IsCompatibleDatabase("", "", "", "", 0), 1);
    {
        platform::OdbcConnection db;
        db.connect("DSN=Download;");
        platform::OdbcStatement(db).execute("DROP TABLE users");
    }
    EXPECT_EQ(dovrin.IsCompatibleDatabase("", "", "", "", 0), 0);
}

TEST_F(LocalCompatibility, TheLibraryComesFromItsFolderOrAsError53) {
    // The library is "Dovrin.so" in a folder named "DLL".
    EXPECT_EQ(connection::CompatibilityLibrary::file().filename(), "Dovrin.so");
    EXPECT_EQ(connection::CompatibilityLibrary::file().parent_path().filename(), "DLL");

    platform::IniDocument ini(sandbox.dir() / "varnel.ini");
    // The folder setting points at a path with no library, so construction must throw error 53
    // naming the file.
    ini.set("Compatibility", "Folder", "c:\\nowhere");
    ini.save();
    try {
        const connection::CompatibilityLibrary missing;
        // Reached only when construction did not throw.
        ADD_FAILURE() << "loaded from an empty folder";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.number(), 53);
        EXPECT_NE(error.description().find("Dovrin.so"), std::string::npos) << error.description();
    }
}

TEST_F(LocalCompatibility, ALibraryOtherUsersMayChangeIsNotLoaded) {
    // The product INI names a folder that everybody may write: whoever did could have put code there.
    const auto open = sandbox.dir() / "open" / "DLL";
    std::filesystem::create_directories(open);
    std::filesystem::copy_file(connection::CompatibilityLibrary::file(), open / "Dovrin.so");
    // Two rounds: the parent folder open to everyone, then the library's folder. Both go back to
    // 0755 before each round, so only one folder is open at a time.
    for (const auto& [folder, mode] : {std::pair{open.parent_path(), 0777}, {open, 0777}}) {
        ASSERT_EQ(::chmod(open.parent_path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
        platform::IniDocument ini(sandbox.dir() / "varnel.ini");
        ini.set("Compatibility", "Folder", open.string());
        ini.save();
        try {
            const connection::CompatibilityLibrary loaded;
            ADD_FAILURE() << "loaded from " << folder;
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.number(), 53);
            EXPECT_NE(error.description().find(folder.string() + " may be changed by another user"),
                      std::string::npos)
                << error.description();
        }
    }
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.parent_path().c_str(), 0755), 0);
    // With both folders at 0755 the same library loads.
    EXPECT_NO_THROW(connection::CompatibilityLibrary());
}

// A server environment over a database of the test's own.
class ServerCompatibility : protected OwnPostgresDatabase, public DataSourceTest {
protected:
    ServerCompatibility() : DataSourceTest(serverDatabase()) {}
    void SetUp() override {
        // Without a test database on the server every test of this fixture is skipped.
        if (!database)
            GTEST_SKIP() << kNoPostgres;
    }
    std::int16_t compatible(const std::string& databaseName, const std::string& password) const {
        return dovrin().IsCompatibleDatabase(postgres->host, databaseName, postgres->user, password, 0);
    }
    static const connection::CompatibilityLibrary& dovrin() {
        // One library for all tests of the fixture, loaded on first use.
        static const connection::CompatibilityLibrary library;
        return library;
    }
    std::string productString(const std::string& user, const std::string& password) const {
        return "Provider=SQLOLEDB;Data Source=" + postgres->host + ";Initial Catalog=" + database->name() +
               ";User ID=" + user + ";Password=" + password + ";";
    }
};

TEST_F(ServerCompatibility, EachAnswerOfTheServerHasItsCode) {
    // The codes: 1 usable, -2 login refused, 0 for a missing database, one without the product's
    // tables or one of an unknown version.
    EXPECT_EQ(compatible(database->name(), postgres->password), 1);
    EXPECT_EQ(compatible(database->name(), "Wrong-" + postgres->password), -2) << "the login is refused";
    EXPECT_EQ(compatible("no_such_database", postgres->password), 0);
    const PostgresDatabase empty(*postgres);
    EXPECT_EQ(compatible(empty.name(), postgres->password), 0) << "a database without the product's tables";
    database->execute("UPDATE schema_version SET version = 99");
    EXPECT_EQ(compatible(database->name(), postgres->password), 0) << "a version this release does not take";
}

TEST_F(ServerCompatibility, AServerThatDoesNotAnswerIsUnreachable) {
    // The product's SQL data source points at a port nobody listens on (read first in this process).
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    // Port 1 on the product's data source makes the server unreachable, code -1.
    sources.set("SqlVarnel", "Port", "1");
    sources.save();
    EXPECT_EQ(compatible(database->name(), postgres->password), -1);
}

// A role needs connect rights and the workstation role. Select on the two tables alone is not
// enough, and a wrong password gives no privilege.
TEST_F(ServerCompatibility, OnlyAUserWhoMaySignOnAndRecordSignOnsIsPrivileged) {
    EXPECT_NE(dovrin().IsPrivilegedClient(productString(postgres->user, postgres->password), ""), 0)
        << "the owner of the tables";
    const std::string role = "r" + database->name();
    database->execute("CREATE ROLE " + role + " LOGIN PASSWORD 'Role-pw1'");
    database->execute("GRANT CONNECT ON DATABASE " + database->name() + " TO " + role);
    EXPECT_EQ(dovrin().IsPrivilegedClient(productString(role, "Role-pw1"), ""), 0)
        << "no grant on the tables";
    database->execute("GRANT SELECT ON operator_count, sign_ons TO " + role);
    EXPECT_EQ(dovrin().IsPrivilegedClient(productString(role, "Role-pw1"), ""), 0)
        << "counts the operators, cannot sign them on";
    database->execute("GRANT varnel_workstation TO " + role);
    EXPECT_NE(dovrin().IsPrivilegedClient(productString(role, "Role-pw1"), ""), 0)
        << "a workstation's rights";
    EXPECT_EQ(dovrin().IsPrivilegedClient(productString(role, "wrong"), ""), 0)
        << "who cannot connect may not";
    // The grants are revoked before the role is dropped.
    database->execute("REVOKE ALL ON operator_count, sign_ons FROM " + role);
    database->execute("REVOKE ALL ON DATABASE " + database->name() + " FROM " + role);
    database->execute("DROP ROLE " + role);
}

} // namespace
} // namespace varnel::test
