// The database subscriber: the count query on the product database, and the MSDE test.

#include "fixtures/OdbcSandbox.h"

#include "components/session/DatabaseSubscriber.h"
#include "outside/DBSubscriber.h"
#include "platform/com/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using DatabaseSubscriber = DataSourceTest;

TEST_F(DatabaseSubscriber, CountsOnTheProductDatabase) {
    // Made through the component registry by class id, the way outside callers get it.
    auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    // An empty users table counts zero.
    EXPECT_EQ(subscriber->GetCountOfMDLJobsQry("select count(*) as abc from users"), 0);
    sandbox.addOperator("OP1", "PW1");
    sandbox.addOperator("OP2", "PW2");
    // Each added operator is a row in users, so two give a count of two.
    EXPECT_EQ(subscriber->GetCountOfMDLJobsQry("select count(*) as abc from users"), 2);
    // A query that returns names instead of one count must raise platform::Error, not give a
    // number.
    EXPECT_THROW(subscriber->GetCountOfMDLJobsQry("select name from users"), platform::Error);
}

TEST_F(DatabaseSubscriber, OnlyTheDesktopEngineIsMsde) {
    // The edition text matches whatever its case and surrounding spaces; Express and Enterprise
    // editions are not MSDE.
    EXPECT_TRUE(components::isDesktopEngineEdition("Desktop Engine"));
    EXPECT_TRUE(components::isDesktopEngineEdition(" desktop engine "));
    EXPECT_FALSE(components::isDesktopEngineEdition("Express Edition"));
    EXPECT_FALSE(components::isDesktopEngineEdition("Enterprise Edition (64-bit)"));

    auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    std::string user = "sa", password = "pw", trusted = "No";
    std::string none;
    // An empty server name answers vbFalse instead of failing.
    EXPECT_EQ(subscriber->IsMSDEServer(none, user, password, trusted), platform::vbFalse);
    // Nothing listens there: not known to be MSDE.
    std::string unreachable = "127.0.0.1,1";
    EXPECT_EQ(subscriber->IsMSDEServer(unreachable, user, password, trusted), platform::vbFalse);
}

TEST(SqlServerConnectionString, QuotesTheServerAndTrustsOrSignsOn) {
    // A password holding ';' is wrapped in braces so it is not read as the next attribute; the
    // backslash of a named instance passes through.
    EXPECT_EQ(components::sqlServerConnectionString("SRV\\INST", "sa", "p;w", "No"),
              "DRIVER={SQL Server};Server=SRV\\INST;UID=sa;PWD={p;w};");
    // "YES" in capitals still counts as trusted, and then UID and PWD are left out.
    EXPECT_EQ(components::sqlServerConnectionString("SRV", "sa", "pw", "YES"),
              "DRIVER={SQL Server};Server=SRV;Trusted_Connection=Yes;");
}

} // namespace
} // namespace varnel::test
