// An environment of the SQL Server kind, up to the wire. No SQL Server engine runs on this machine: a
// listener stands in for one (TdsPreLoginListener, a test double at the network) and sees whether each
// connect of the product gets as far as sending TDS's pre-login packet through FreeTDS; unixODBC's own
// trace shows every string the product handed to a driver.

#include "components/session/SessionService.h"
#include "connection/CompatibilityLibrary.h"
#include "control/DialogSteps.h"
#include "fixtures/KerberosRealm.h"
#include "fixtures/OdbcSandbox.h"
#include "fixtures/TdsPreLoginListener.h"
#include "fixtures/TempDir.h"
#include "outside/DBSubscriber.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/stores/IniDocument.h"

#include <gtest/gtest.h>

#include <regex>

using namespace varnel;
namespace fs = std::filesystem;

namespace {

components::ServerDatabase sqlServerOn(const std::string& port) {
    components::ServerDatabase server;
    server.kind = components::ServerDatabase::Kind::SqlServer;
    server.host = "127.0.0.1";
    server.port = port;
    server.database = "Download";
    server.user = "varnel_ws";
    server.password = "Ws-Pass1";
    return server;
}

// Made before the environment that names its port (as the first base class).
struct StandInServer {
    test::TdsPreLoginListener listener;
};

class SqlServerWire : protected StandInServer, public test::DataSourceTest {
protected:
    SqlServerWire() : DataSourceTest(sqlServerOn(listener.port()), test::ServerSetUp::FilesOnly) {
        // Every call into a driver, in one file for this process and the programs it starts.
        platform::IniDocument::update(sandbox.dir() / "odbc/odbcinst.ini", 0644,
                                      [&](platform::IniDocument& ini) {
                                          ini.set("ODBC", "Trace", "Yes");
                                          ini.set("ODBC", "TraceFile", traceFile().string());
                                      });
    }

    fs::path traceFile() const { return sandbox.dir() / "log/odbc-trace.log"; }
    std::string server() const { return "127.0.0.1," + listener.port(); }

    // Whether the connect run by act reached the listener with a pre-login packet.
    template <class Act> bool reachesTheListener(const test::TdsPreLoginListener& at, Act act) {
        const std::size_t before = at.packets().size();
        act();
        const auto packets = at.packets();
        for (std::size_t i = before; i < packets.size(); ++i) {
            if (packets[i].type == test::TdsPreLoginListener::kPreLogin)
                return true;
        }
        return false;
    }

    // The connection strings handed to a driver (unixODBC traces them with the password hidden).
    std::vector<std::string> stringsHandedToDrivers() const {
        std::vector<std::string> found;
        const std::string trace = test::readFile(traceFile());
        const std::regex in(R"(Str In = \[([^\]]*)\])");
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), in); it != std::sregex_iterator();
             ++it)
            found.push_back((*it)[1].str());
        return found;
    }
};

} // namespace

TEST_F(SqlServerWire, EachConnectOfTheProductSendsThePreLoginPacketAndNamesDataSourceOrServerNeverBoth) {
    const std::string inEnv = ". " + (sandbox.dir() / "env.sh").string() +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        const auto result = test::runCommand(inEnv + (test::binDir() / "login-host").string() +
                                             " --json /NoLoginScreen=1 /UserName=clerk /Password=PASS1");
        EXPECT_EQ(result.status, 3) << result.output;
    })) << "the session service";
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        const auto result =
            test::runCommand(inEnv + "echo sa-pass | " + (test::binDir() / "login-admin").string() +
                             " list-operators --user sa");
        EXPECT_NE(result.status, 0) << result.output;
    })) << "an operator command";

    DialogSteps steps;
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        const support::Tracer trace(support::kFormSource + "Form_Load");
        ASSERT_TRUE(steps.openStores(trace));
        steps.prepareCacheFolder(trace);
        steps.EnableHybrid();
        ASSERT_EQ(steps.dataSourceKind(), 1);
        steps.InitConnectionString();
        EXPECT_NE(steps.connect(platform::vbFalse, nullptr).code, SQL_SUCCESS);
    })) << "the dialog's start-up";

    const connection::CompatibilityLibrary dovrin;
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        EXPECT_LT(dovrin.IsCompatibleDatabase(server(), "Download", "varnel_ws", "Ws-Pass1", 0), 1);
    })) << "the compatibility library";
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        EXPECT_EQ(
            dovrin.IsPrivilegedClient("Provider=SQLOLEDB;Data Source=" + server() +
                                          ";Initial Catalog=Download;User ID=varnel_ws;Password=Ws-Pass1;",
                                      "Download"),
            0);
    })) << "the compatibility library's privilege check";

    auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    std::string user = "varnel_ws", password = "Ws-Pass1", trusted = "No";
    std::string same = server();
    EXPECT_TRUE(reachesTheListener(listener, [&] {
        EXPECT_EQ(subscriber->IsMSDEServer(same, user, password, trusted), platform::vbFalse);
    })) << "IsMSDEServer";
    // Another server: the data source's driver and settings, with that server's port.
    const test::TdsPreLoginListener other;
    std::string elsewhere = "127.0.0.1," + other.port();
    EXPECT_TRUE(reachesTheListener(other, [&] {
        EXPECT_EQ(subscriber->IsMSDEServer(elsewhere, user, password, trusted), platform::vbFalse);
    })) << "IsMSDEServer on another server";

    // Encryption is asked for on the wire, as the environment's data sources say.
    for (const auto& packet : listener.packets())
        EXPECT_EQ(packet.encryption, test::TdsPreLoginListener::Encryption::On);
    for (const auto& packet : other.packets())
        EXPECT_EQ(packet.encryption, test::TdsPreLoginListener::Encryption::On);

    const auto strings = stringsHandedToDrivers();
    EXPECT_GE(strings.size(), 7u);
    const std::regex dsn(R"((^|;)\s*DSN\s*=)", std::regex::icase);
    const std::regex serverKeyword(R"((^|;)\s*(Server|Servername)\s*=)", std::regex::icase);
    for (const std::string& text : strings) {
        EXPECT_FALSE(std::regex_search(text, dsn) && std::regex_search(text, serverKeyword)) << text;
        EXPECT_EQ(text.find("Ws-Pass1"), std::string::npos) << "the trace hides the password";
    }
}

namespace {

// A trusted environment of the SQL Server kind on a stand-in that answers the pre-login as a server
// without encryption, so that the login packet follows in clear and shows how the client proves itself.
struct AnsweringStandIn {
    test::TdsPreLoginListener listener{test::TdsPreLoginListener::PreLogin::Answer};
    std::optional<test::KerberosRealm> realm = test::KerberosRealm::fromEnvironment();
    test::TempDir tickets;
};

components::ServerDatabase trustedSqlServerOn(const std::string& port) {
    components::ServerDatabase server = sqlServerOn(port);
    server.trusted = true;
    server.password.clear();
    server.sslMode = "disable";
    return server;
}

class TrustedSqlServerWire : protected AnsweringStandIn, public test::DataSourceTest {
protected:
    TrustedSqlServerWire()
        : DataSourceTest(trustedSqlServerOn(listener.port()), test::ServerSetUp::FilesOnly) {}
    void SetUp() override {
        if (!realm)
            GTEST_SKIP() << test::kNoKerberos;
    }
};

} // namespace

TEST_F(TrustedSqlServerWire, FreeTdsLogsInWithTheWorkstationsKerberosTicketAndNoLoginOrPassword) {
    // The service principal FreeTDS asks a ticket for: MSSQLSvc/HOST:PORT.
    realm->principal("MSSQLSvc/127.0.0.1:" + listener.port());
    const test::UsingTicketCache ticket(realm->ticket("varnel-ws-sqlserver", tickets.path() / "workstation"));
    const auto logins = [&] {
        std::size_t count = 0;
        for (const auto& packet : listener.packets())
            count += packet.login ? 1 : 0;
        return count;
    };

    EXPECT_THROW(components::connectProductDatabase(), platform::Error);
    const std::size_t afterSessionService = logins();
    EXPECT_GE(afterSessionService, 1u) << "the session service";

    const connection::CompatibilityLibrary dovrin;
    EXPECT_LT(dovrin.IsCompatibleDatabase("127.0.0.1," + listener.port(), "Download", "", "", -1), 1);
    const std::size_t afterCompatibility = logins();
    EXPECT_GT(afterCompatibility, afterSessionService) << "the compatibility library";

    DialogSteps steps;
    const support::Tracer trace(support::kFormSource + "Form_Load");
    ASSERT_TRUE(steps.openStores(trace));
    steps.prepareCacheFolder(trace);
    steps.EnableHybrid();
    steps.InitConnectionString();
    EXPECT_NE(steps.connect(platform::vbFalse, nullptr).code, SQL_SUCCESS);
    EXPECT_GT(logins(), afterCompatibility) << "the dialog's start-up";

    for (const auto& packet : listener.packets()) {
        if (!packet.login)
            continue;
        EXPECT_TRUE(packet.login->integratedSecurity);
        EXPECT_EQ(packet.login->userNameLength, 0u);
        EXPECT_EQ(packet.login->passwordLength, 0u);
        // A GSSAPI initial context token (RFC 2743): FreeTDS got a service ticket from the realm.
        ASSERT_FALSE(packet.login->sspi.empty());
        EXPECT_EQ(packet.login->sspi.front(), 0x60);
    }
}
