/*
 * Runs statements on a connection given: one for its effect, the first column of a query's first
 * row, an administrator's connection accepted only on PostgreSQL, and statement text with markers
 * filled in. Each call makes its own statement object on that connection.
 */
#include "components/server/ServerQueries.h"

#include "components/server/ProductSchema.h"
#include "components/session/SessionService.h"
#include "platform/vb/Error.h"

#include <utility>

namespace varnel::components {

void run(platform::OdbcConnection& db, const std::string& sql) {
    platform::OdbcStatement(db).execute(sql);
}

std::string firstValue(platform::OdbcConnection& db, const std::string& sql,
                       const std::vector<std::string>& parameters) {
    platform::OdbcStatement query(db);
    query.execute(sql, parameters);
    if (!query.fetch())
        throw platform::Error(platform::errnum::Automation, "The server answered nothing to: " + sql);
    // A NULL first value comes back as an empty string, so callers such as string_agg over no rows
    // read it as nothing found.
    return query.text(1).value_or("");
}

std::unique_ptr<platform::OdbcConnection> connectPostgresAsAdministrator(const DatabaseLogin& admin,
                                                                         const std::string& otherwise) {
    auto db = connectProductDatabase(admin);
    if (!isPostgres(*db))
        throw platform::Error(platform::errnum::InvalidProcedureCall, otherwise);
    return db;
}

std::string withPath(std::string sql, const std::string& path, const std::string& cryptoSchema) {
    for (const auto& [marker, value] :
         {std::pair<std::string, std::string>{"@PATH@", path}, {"@CRYPTO@", cryptoSchema}}) {
        // The search resumes after the inserted value, so a value holding its own marker is not
        // replaced again: "@PATH@,@PATH@" with path "p" gives "p,p".
        for (auto at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at + value.size()))
            sql.replace(at, marker.size(), value);
    }
    return sql;
}

} // namespace varnel::components
