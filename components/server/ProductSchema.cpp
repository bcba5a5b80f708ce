/*
 * Creates and reads the product schema through ODBC. It tells SQL Server, PostgreSQL and the other
 * engines apart by the DBMS name the driver reports. createProductSchema makes the tables and the
 * operator_count view only where they are missing, all in one transaction; on PostgreSQL it also
 * installs the server sign-on, and it then sets the version row. productSchemaVersion reads that
 * row back, and when the row cannot be read it probes for the first release's tables.
 */
#include "components/server/ProductSchema.h"

#include "components/server/ServerSignOnSchema.h"

#include "platform/vb/Text.h"

#include <string>
#include <vector>

namespace varnel::components {

namespace {

struct Table {
    const char* name;
    const char* columns;
};

constexpr Table kTables[] = {
    {"users", "(name VARCHAR(25) NOT NULL PRIMARY KEY, password_hash VARCHAR(255) NOT NULL)"},
    {"sign_ons", "(context_id INTEGER NOT NULL, operator_name VARCHAR(25) NOT NULL, session_time VARCHAR(32) "
                 "NOT NULL, computer_name VARCHAR(255) NOT NULL)"},
    {"schema_version", "(version INTEGER NOT NULL)"},
};

bool isSqlServer(platform::OdbcConnection& db) {
    // Substring match, so names such as "Microsoft SQL Server" are recognised.
    return platform::asciiLower(db.dbmsName()).find("sql server") != std::string::npos;
}

// Whether the statement runs without an error: the probe of a table that may not exist.
bool runs(platform::OdbcConnection& db, const std::string& sql) {
    try {
        platform::OdbcStatement probe(db);
        probe.execute(sql);
        return true;
    } catch (const platform::OdbcError&) {
        return false;
    }
}

} // namespace

bool isAcceptedSchemaVersion(int version, bool localFiles) {
    // With version 3, a server is accepted only at 3, while local files are accepted at 1, 2 or 3;
    // 0, a negative number or 4 is refused in both cases.
    return version == kProductSchemaVersion ||
           (localFiles && version >= 1 && version < kProductSchemaVersion);
}

bool isPostgres(platform::OdbcConnection& db) {
    return platform::asciiLower(db.dbmsName()) == "postgresql";
}

std::string databaseOwner(platform::OdbcConnection& db) {
    platform::OdbcStatement query(db);
    query.execute(
        "SELECT pg_catalog.pg_get_userbyid(d.datdba) FROM pg_catalog.pg_database d WHERE d.datname = "
        "pg_catalog.current_database()");
    // No row, or a NULL owner, gives the empty string.
    return query.fetch() ? query.text(1).value_or("") : "";
}

std::vector<std::string> createProductSchema(platform::OdbcConnection& db) {
    // NOTE: SQL Server has no CREATE TABLE IF NOT EXISTS nor CREATE VIEW inside IF; the others have both.
    const bool sqlServer = isSqlServer(db);
    const bool postgres = isPostgres(db);
    platform::OdbcTransaction transaction(db);
    const auto run = [&](const std::string& sql) { platform::OdbcStatement(db).execute(sql); };
    for (const Table& table : kTables) {
        const std::string create = std::string("CREATE TABLE ") + table.name + " " + table.columns;
        if (sqlServer)
            run(std::string("IF OBJECT_ID(N'") + table.name + "', N'U') IS NULL " + create);
        else
            run(std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " " + table.columns);
    }
    const std::string countView =
        "VIEW operator_count AS SELECT CAST(COUNT(*) AS INTEGER) AS operators FROM users";
    if (sqlServer)
        run("IF OBJECT_ID(N'operator_count', N'V') IS NULL EXEC('CREATE " + countView + "')");
    else if (postgres)
        run("CREATE OR REPLACE " + countView);
    else
        run("CREATE " + countView.substr(0, 4) + " IF NOT EXISTS" + countView.substr(4));
    std::vector<std::string> notes;
    if (postgres)
        notes = installServerSignOn(db);

    platform::OdbcStatement count(db);
    count.execute("SELECT COUNT(*) FROM schema_version");
    // empty is true only when a row came back holding 0; when no row is fetched, the UPDATE below
    // is taken instead.
    const bool empty = count.fetch() && count.text(1).value_or("0") == "0";
    count.closeCursor();
    platform::OdbcStatement version(db);
    if (empty)
        version.execute("INSERT INTO schema_version (version) VALUES (?)",
                        {std::to_string(kProductSchemaVersion)});
    else
        version.execute("UPDATE schema_version SET version = ? WHERE version < ?",
                        {std::to_string(kProductSchemaVersion), std::to_string(kProductSchemaVersion)});
    transaction.commit();
    return notes;
}

std::optional<int> productSchemaVersion(platform::OdbcConnection& db) {
    try {
        platform::OdbcStatement query(db);
        query.execute("SELECT MAX(version) FROM schema_version");
        if (query.fetch()) {
            // A NULL MAX from an empty table gives no text and so nullopt; text that is not a
            // number makes stoi throw, and that is caught below.
            if (const auto version = query.text(1))
                return std::stoi(*version);
        }
        return std::nullopt;
    } catch (const platform::OdbcError& error) {
        // A server that stopped answering says nothing of the schema.
        if (platform::isConnectionLost(error))
            throw;
        // The first release kept no version: its tables are version 1.
        if (runs(db, "SELECT name, password_hash FROM users WHERE 1 = 0") &&
            runs(db, "SELECT context_id FROM sign_ons WHERE 1 = 0"))
            return 1;
        return std::nullopt;
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

} // namespace varnel::components
