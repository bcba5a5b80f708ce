/*
 * Answers two questions over ODBC: the single number a count query returns on the product
 * database, and whether a named SQL Server is the desktop engine edition. The MSDE check first
 * rules out blank names and a product data source on another driver. It then connects with the
 * product's timeouts through a connection string built on the product data source. Finally it
 * reads SERVERPROPERTY('Edition') and compares it after trimming and lower-casing.
 */
#include "components/session/DatabaseSubscriber.h"
#include "platform/vb/Text.h"

#include "components/session/SessionService.h"
#include "connection/ConnectionStrings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace varnel::components {

bool isDesktopEngineEdition(const std::string& edition) {
    // Trimmed and compared without regard to case, so " Desktop Engine " counts.
    return platform::asciiLower(platform::trimBlanks(edition)) == "desktop engine";
}

std::string sqlServerConnectionString(const std::string& server, const std::string& userId,
                                      const std::string& password, const std::string& trustedConn) {
    // The product's data source on that server: its port, protocol version and encryption come along.
    std::string text = connection::reachDataSource(outside::registry::kProductDataSource, server,
                                                   outside::registry::kSqlServerDriver);
    // Only "yes", in any case, selects a trusted connection; any other value sends the user id and
    // password.
    if (platform::asciiLower(trustedConn) == "yes")
        return text + platform::odbcLoginKeywords({{}, {}, true});
    return text + platform::odbcLoginKeywords({userId, password});
}

std::int32_t DatabaseSubscriber::GetCountOfMDLJobsQry(const std::string& query) {
    return countOf(*connectProductDatabase(), query);
}

std::int32_t countOf(platform::OdbcConnection& db, const std::string& query) {
    platform::OdbcStatement statement(db);
    statement.execute(query);
    if (!statement.fetch())
        return 0;
    // A NULL value counts as 0; blanks around the number are trimmed before parsing.
    const std::string value = platform::trimBlanks(statement.text(1).value_or("0"));
    std::int32_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // The whole text must parse: "12x" leaves end short, and a value beyond the int32 range
    // reports out of range; both throw TypeMismatch.
    if (error != std::errc() || end != value.data() + value.size())
        throw platform::Error(platform::errnum::TypeMismatch, "The query did not yield a number: " + value);
    return count;
}

platform::VBBool DatabaseSubscriber::IsMSDEServer(std::string& server, std::string& userId,
                                                  std::string& password, std::string& trustedConn) {
    if (platform::trimBlanks(server).empty())
        return platform::vbFalse;
    // A product whose data source is on another engine has no SQL Server to ask.
    const auto driver = platform::RegistryStore::getValue(
        std::string(outside::registry::REGPATH_ODBC_INI) + outside::registry::kProductDataSource, "Driver");
    // A missing Driver value is no reason to stop: the server is still asked.
    if (driver && !platform::asciiEqualsIgnoringCase(*driver, "SQL Server"))
        return platform::vbFalse;
    try {
        platform::OdbcConnection db;
        useProductTimeouts(db);
        db.connect(sqlServerConnectionString(server, userId, password, trustedConn));
        platform::OdbcStatement statement(db);
        statement.execute("SELECT CAST(SERVERPROPERTY('Edition') AS VARCHAR(128))");
        return platform::toVB(statement.fetch() && isDesktopEngineEdition(statement.text(1).value_or("")));
    } catch (const platform::OdbcError&) {
        // NOTE: no "SQL Server" driver, no server, or not a SQL Server (no SERVERPROPERTY): not MSDE.
        return platform::vbFalse;
    }
}

} // namespace varnel::components
