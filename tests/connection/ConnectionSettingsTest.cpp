// The stored connection settings: reading the Download string into the connection settings, parsing a
// driver's output string, forming the product's string from its template, and storing it.

#include "fixtures/OdbcSandbox.h"

#include "connection/ConnectionStrings.h"
#include "fixtures/RecordingLogger.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/stores/RegistryStore.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace varnel::test {
namespace {

using connection::ConnectionModule;
using connection::ConnectionState;
using connection::odbcSettings;

// SetConnectionString writes the same values under both this key and the backup key below.
constexpr const char* kConnectionKey = "Software\\Ostrane\\VARNEL\\ConnectionString";
constexpr const char* kBackupKey = "Software\\Ostrane\\VARNELBackup\\ConnectionString";

class ConnectionSettings : public DataSourceTest {
protected:
    static void storeDownload(const std::string& value) {
        platform::RegistryStore::setValue(kConnectionKey, "DOWNLOADOS", value);
    }
    // A data source of the environment's odbc.ini, with these settings.
    void defineDataSource(const char* name,
                          std::initializer_list<std::pair<const char*, const char*>> settings) const {
        platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
        for (const auto& [key, value] : settings)
            sources.set(name, key, value);
        sources.save();
    }
    // gODBC 1 selects the SQL form of the product's string, and 0 the form that names only the
    // DSN.
    static ConnectionState kind(std::int16_t gODBC) {
        ConnectionState scene = startedScene();
        scene.gODBC = gODBC;
        return scene;
    }
};

struct InitCase {
    const char* stored;
    bool result;
    const char* server;
    const char* database;
    const char* user;
    const char* password;
    const char* trusted;
};

// Initial Catalog is trimmed (" DL " gives "DL"), and Trusted_Connection becomes "No" when the
// string lacks it. A server with no ";" after it keeps its earlier value. An empty string resets
// only the server and the trusted setting. A name followed at once by ";" makes the call fail
// after the values read before it were set. The stored text is copied into g_regDownloadCnStr in
// every case.
TEST_F(ConnectionSettings, InitConnectionStringSplitsTheStoredDownloadString) {
    const InitCase cases[] = {
        {"Provider=SQLOLEDB;Data Source=SRV\\INST;Initial Catalog= DL ;User ID=sa;Password=;", true,
         "SRV\\INST", "DL", "sa", "", "No"},
        // No ";" after the server: it keeps its value.
        {"Provider=SQLOLEDB;User ID=op;Trusted_Connection=Yes;Data Source=SRV", true, "prev-server",
         "prev-db", "op", "prev-pw", "Yes"},
        // Nothing stored: the two defaults, the rest unchanged.
        {"", true, "", "prev-db", "prev-user", "prev-pw", "No"},
        // A name followed at once by ";": what came before stays set, the rest does not happen.
        {"Password=pw;Initial Catalog;Data Source=S;", false, "prev-server", "prev-db", "prev-user", "pw",
         "No"},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.stored);
        ConnectionState earlier = startedScene();
        earlier.stored.g_regServer = "prev-server";
        earlier.stored.g_regDataBase = "prev-db";
        earlier.stored.g_regUserId = "prev-user";
        earlier.stored.g_regPassword = "prev-pw";
        earlier.stored.g_Trusted_Conn = "prev-trusted";
        const auto module = connectionModule(earlier);
        storeDownload(c.stored);
        EXPECT_EQ(module->InitConnectionString() != 0, c.result);
        const ConnectionState& st = module->state();
        EXPECT_EQ(st.stored.g_regDownloadCnStr, c.stored);
        EXPECT_EQ(st.stored.g_regServer, c.server);
        EXPECT_EQ(st.stored.g_regDataBase, c.database);
        EXPECT_EQ(st.stored.g_regUserId, c.user);
        EXPECT_EQ(st.stored.g_regPassword, c.password);
        EXPECT_EQ(st.stored.g_Trusted_Conn, c.trusted);
    }
}

TEST_F(ConnectionSettings, InitConnectionStringFailsWithoutARegistryObject) {
    RecordingLogger::install();
    // Built without the objects connectionModule() supplies, so reading the registry fails: the
    // call returns vbFalse and logs error 91 from InitConnectionString.
    ConnectionModule withoutObjects(startedScene());
    EXPECT_EQ(withoutObjects.InitConnectionString(), platform::vbFalse);
    ASSERT_FALSE(RecordingLogger::lines().empty());
    EXPECT_EQ(RecordingLogger::lines().back().source, "InitConnectionString");
    EXPECT_EQ(RecordingLogger::lines().back().number, 91);
}

TEST_F(ConnectionSettings, ParseConnectionStringTakesTheFirstExactKeyword) {
    struct Case {
        const char* text;
        odbcSettings expected;
    };
    // Fields in order: user, password, DSN, server, database, trusted connection.
    const odbcSettings untouched{"u0", "p0", "d0", "s0", "db0", "t0"};
    // Keywords must be spelled exactly, so "Database=mixed" is not taken while "Server" and
    // "Trusted_Connection" are. A value runs to the next ";". Only when none follows does it end
    // at a blank or a line break ("Dl1 more" gives "Dl1", while "Dl3\r\nrest;" keeps the line
    // break). An empty text changes nothing.
    const Case cases[] = {
        {"DSN=SqlVarnel;UID=sa;PWD=;APP=Zirovaz Ozarozurod;WSID=PC1;DATABASE=Download;",
         {"sa", "", "SqlVarnel", "s0", "Download", "t0"}},
        {"DSN=A;DATABASE=Dl1 more", {"u0", "p0", "A", "s0", "Dl1", "t0"}},
        {"DSN=A;DATABASE=Dl2\r\nrest", {"u0", "p0", "A", "s0", "Dl2", "t0"}},
        {"DATABASE=Dl3\r\nrest;", {"u0", "p0", "d0", "s0", "Dl3\r\nrest", "t0"}},
        {"DSN=A;UID=op1", {"op1", "p0", "A", "s0", "db0", "t0"}},
        {"DSN=A;Database=mixed;Server=S1;Trusted_Connection=Yes;", {"u0", "p0", "A", "S1", "db0", "Yes"}},
        {"", untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        odbcSettings settings = untouched;
        EXPECT_EQ(connectionModule()->ParseConnectionString(c.text, settings), platform::Variant(true));
        EXPECT_EQ(settings.strUserName, c.expected.strUserName);
        EXPECT_EQ(settings.strPassWord, c.expected.strPassWord);
        EXPECT_EQ(settings.strDSNName, c.expected.strDSNName);
        EXPECT_EQ(settings.strServerName, c.expected.strServerName);
        EXPECT_EQ(settings.strDatabase, c.expected.strDatabase);
        EXPECT_EQ(settings.strTrustedConn, c.expected.strTrustedConn);
    }
}

TEST_F(ConnectionSettings, FormConnectionStringFillsTheSqlTemplate) {
    addSqliteDataSource("SqlVarnel");
    platform::IniDocument sources(sandbox.dir() / "odbc" / "odbc.ini");
    sources.set("SqlVarnel", "Server", "SRV1");
    sources.save();
    ConnectionState scene = kind(1);
    scene.published.gODBC_Database = "FromConnect";
    const auto module = connectionModule(scene);
    const ConnectionState& st = module->state();

    // With no server or database in the settings, the server comes from the data source's Server
    // value and the catalog from gODBC_Database. Both are written back into the settings.
    odbcSettings settings{"sa", "pw", "SqlVarnel", "", "", "No"};
    EXPECT_EQ(module->FormConnectionString(settings),
              "Provider=SQLOLEDB;Data Source=SRV1;Initial Catalog=FromConnect;User ID=sa;Password=pw;");
    // The returned string is filled in, but the stored m_strSQLConnectionString keeps the literal
    // 'Initial Catalog'.
    EXPECT_EQ(st.formed.m_strSQLConnectionString,
              "Provider=SQLOLEDB;Data Source=SRV1;Initial Catalog='Initial Catalog';User ID=sa;Password=pw;");
    EXPECT_EQ(settings.strServerName, "SRV1");
    EXPECT_EQ(settings.strDatabase, "FromConnect");
    EXPECT_EQ(st.formed.g_ODBCServer, "SRV1");
    EXPECT_EQ(st.formed.g_ODBCUserId, "sa");
    EXPECT_EQ(st.formed.g_ODBCPassword, "pw");
    EXPECT_EQ(st.formed.g_ODBCTrustedConn, "No");

    // A trusted connection drops the user pairs and keeps the value as it is spelled.
    odbcSettings trusted{"sa", "pw", "SqlVarnel", "", "Download", "yEs"};
    EXPECT_EQ(module->FormConnectionString(trusted),
              "Provider=SQLOLEDB;Data Source=SRV1;Initial Catalog=Download;Trusted_Connection=yEs;");

    // A data source without a server value: the server placeholder empties, the record keeps its server.
    odbcSettings noServer{"sa", "", "Nameless", "KeptServer", "Db", ""};
    EXPECT_EQ(module->FormConnectionString(noServer),
              "Provider=SQLOLEDB;Data Source=;Initial Catalog=Db;User ID=sa;Password=;");
    EXPECT_EQ(st.formed.g_ODBCServer, "KeptServer");
}

TEST_F(ConnectionSettings, AServerIsReachedByItsDataSourceOrByTheDataSourcesDriverNeverBoth) {
    defineDataSource("Pg", {{"Driver", "PostgreSQL Unicode"},
                            {"Description", "Product"},
                            {"Servername", "h1"},
                            {"Port", "5432"},
                            {"Database", "db"},
                            {"SSLmode", "verify-full"},
                            {"pqopt", "sslrootcert='/a b.crt'"}});
    const std::string elsewhere =
        "DRIVER={PostgreSQL Unicode};SSLmode=verify-full;pqopt=sslrootcert='/a b.crt';";
    struct Case {
        const char* dataSource;
        const char* server;
        const char* driverIfUnknown;
        std::string expected;
    };
    // A server that names the data source's own host and port (any case, "," or ":" between them,
    // blanks trimmed) goes through its DSN. Any other host or port uses the data source's driver
    // with its SSLmode and pqopt, but not its Description or Database, and the port defaults to
    // the data source's 5432. "::1" and "SRV\\INST" stay whole as servers. An unknown data source
    // stays a DSN unless a driver is given for it.
    const Case cases[] = {
        {"Pg", "", "", "DSN=Pg;"},
        {"Pg", "H1", "", "DSN=Pg;"},
        {"Pg", " h1 , 5432", "", "DSN=Pg;"},
        {"Pg", "h1:5432", "", "DSN=Pg;"},
        {"Pg", "h1,5433", "", elsewhere + "Server=h1;Port=5433;"},
        {"Pg", "h2", "", elsewhere + "Server=h2;Port=5432;"},
        {"Pg", "::1", "", elsewhere + "Server=::1;Port=5432;"},
        {"Pg", "SRV\\INST", "", elsewhere + "Server=SRV\\INST;Port=5432;"},
        {"Nope", "h2", "", "DSN=Nope;"},
        {"Nope", "h2,1433", "SQL Server", "DRIVER={SQL Server};Server=h2;Port=1433;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connection::reachDataSource(c.dataSource, c.server, c.driverIfUnknown), c.expected)
            << c.server;

    // The formed string keeps the data source's port in the SQL Server form, unless the server names one.
    ConnectionState scene = kind(1);
    const auto module = connectionModule(scene);
    for (const auto& [server, formed] :
         {std::pair{"h1", "Data Source=h1,5432;"}, {"h1,1433", "Data Source=h1,1433;"}}) {
        platform::IniDocument reread(sandbox.dir() / "odbc" / "odbc.ini");
        reread.set("Pg", "Server", server);
        reread.save();
        odbcSettings settings{"u", "p", "Pg", "", "db", "No"};
        EXPECT_NE(module->FormConnectionString(settings).value_or("").find(formed), std::string::npos)
            << server;
    }
}

// A data source of a primary and its standby: libpq's list of servers, their ports in the libpq options.
TEST_F(ConnectionSettings, AnyServerOfADataSourcesListIsReachedThroughTheDataSource) {
    defineDataSource(
        "Pair",
        {{"Driver", "PostgreSQL Unicode"},
         {"Servername", "h1,h2"},
         {"Server", "h1"},
         {"Database", "db"},
         {"SSLmode", "verify-full"},
         {"pqopt", "port=5432,5433 target_session_attrs=read-write sslrootcert='/a b.crt' keepalives=1"}});
    const std::string elsewhere =
        "DRIVER={PostgreSQL Unicode};SSLmode=verify-full;pqopt=target_session_attrs="
        "read-write sslrootcert='/a b.crt' keepalives=1;";
    // Hosts pair with the pqopt ports by position, h1 with 5432 and h2 with 5433, and a host
    // without a port matches its own. A wrong pair or an unlisted host uses the driver form, with
    // pqopt kept but its port= option removed, and the port defaults to the first one, 5432.
    const std::pair<const char*, std::string> cases[] = {
        {"h1", "DSN=Pair;"},
        {"h1,5432", "DSN=Pair;"},
        {"H2:5433", "DSN=Pair;"},
        {"h2", "DSN=Pair;"},
        // Another server, or another port: the data source's settings without its list of ports.
        {"h1,5433", elsewhere + "Server=h1;Port=5433;"},
        {"h3", elsewhere + "Server=h3;Port=5432;"},
    };
    for (const auto& [server, expected] : cases)
        EXPECT_EQ(connection::reachDataSource("Pair", server), expected) << server;
    // A quoted option value is one option, whatever it holds.
    defineDataSource("Quoted", {{"Driver", "PostgreSQL Unicode"},
                                {"Servername", "h1,h2"},
                                {"pqopt", "sslrootcert='/certs/my port=1.crt' port=5432,5433"}});
    // The quoted sslrootcert value holds "port=1" but stays one option, so the port list is still
    // read and h2 with 5433 matches.
    EXPECT_EQ(connection::reachDataSource("Quoted", "h2,5433"), "DSN=Quoted;");

    // The formed string names the first server with its port and the next as the failover partner.
    const auto module = connectionModule(kind(1));
    odbcSettings settings{"u", "p", "Pair", "", "db", "No"};
    EXPECT_NE(module->FormConnectionString(settings).value_or("").find(
                  "Data Source=h1,5432;Failover Partner=h2,5433;"
                  "Initial Catalog=db;"),
              std::string::npos);
}

// The DSN-only form ignores user and password in the string, yet still records the user in
// g_ODBCUserId.
TEST_F(ConnectionSettings, FormConnectionStringFillsTheAccessTemplateOrFormsNothing) {
    const auto module = connectionModule(kind(0));
    odbcSettings settings{"u", "p", "Download", "", "", ""};
    EXPECT_EQ(module->FormConnectionString(settings), "DSN=Download;");
    EXPECT_EQ(module->state().formed.g_ODBCUserId, "u");

    // Without the objects there is no string to form, and the result is nullopt.
    module->useObjects(nullptr, nullptr);
    EXPECT_EQ(module->FormConnectionString(settings), std::nullopt) << "no connection string to store";
}

TEST_F(ConnectionSettings, SetConnectionStringStoresBothCopies) {
    struct Case {
        std::int16_t gODBC;
        const char* strCn;
        const char* history;
        const char* download;
        const char* m50007;
    };
    // Cases run in order on one registry. The blank string writes nothing, so it checks the values
    // the first case left. With gODBC 0 the argument is ignored, and each value name gets its own
    // fixed DSN string.
    const Case cases[] = {
        {1, "Provider=SQLOLEDB;Data Source=S;", "Provider=SQLOLEDB;Data Source=S;",
         "Provider=SQLOLEDB;Data Source=S;", "Provider=SQLOLEDB;Data Source=S;"},
        // Blank: nothing is written, the earlier values stay.
        {1, "   ", "Provider=SQLOLEDB;Data Source=S;", "Provider=SQLOLEDB;Data Source=S;",
         "Provider=SQLOLEDB;Data Source=S;"},
        {0, "ignored", "DSN=History;", "DSN=Download;", "DSN=M50007;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strCn);
        EXPECT_EQ(connectionModule(kind(c.gODBC))->SetConnectionString(c.strCn), platform::vbTrue);
        // Both keys must hold the same three values.
        for (const char* key : {kConnectionKey, kBackupKey}) {
            EXPECT_EQ(registryValue(key, "HISTORYOS"), c.history);
            EXPECT_EQ(registryValue(key, "DOWNLOADOS"), c.download);
            EXPECT_EQ(registryValue(key, "M50007OS"), c.m50007);
        }
    }
}

} // namespace
} // namespace varnel::test
