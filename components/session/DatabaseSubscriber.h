#pragma once
// The database subscriber: the operator count query on the product database, and the MSDE test of a
// SQL Server, asked through the "SQL Server" ODBC driver.

#include "outside/DBSubscriber.h"
#include "platform/odbc/Odbc.h"

#include <string>

namespace varnel::components {

class DatabaseSubscriber final : public outside::IDBSubscriber {
public:
    std::int32_t GetCountOfMDLJobsQry(const std::string& query) override;
    // A server that cannot be reached is not known to be MSDE: false, as for an empty server name.
    platform::VBBool IsMSDEServer(std::string& server, std::string& userId, std::string& password,
                                  std::string& trustedConn) override;
};

// The one number a count query yields on a connection (0 when it yields no row).
std::int32_t countOf(platform::OdbcConnection& db, const std::string& query);

// Whether a SQL Server edition (SERVERPROPERTY('Edition')) is the desktop engine.
bool isDesktopEngineEdition(const std::string& edition);

// The connection string that reaches a server by name: the product's SQL Server data source, on that
// server when it is another.
std::string sqlServerConnectionString(const std::string& server, const std::string& userId,
                                      const std::string& password, const std::string& trustedConn);

} // namespace varnel::components
