#pragma once
// The product database's schema: the operators ("users"), the journal of sign-ons ("sign_ons") and the
// schema's version ("schema_version", one row), on each engine the product runs on.

#include "platform/Odbc.h"

#include <optional>

namespace varnel::components {

// The version this release writes.
inline constexpr int kProductSchemaVersion = 1;

// Whether this release works on a database of that schema version.
bool isAcceptedSchemaVersion(int version);

// Creates what is missing of the schema in the connected database, and its version row.
void createProductSchema(platform::OdbcConnection& db);

// The schema version of the connected database: its version row, or 1 for the first release's tables,
// which had none; nullopt when the database holds no product schema.
std::optional<int> productSchemaVersion(platform::OdbcConnection& db);

} // namespace varnel::components
