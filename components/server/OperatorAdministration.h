#pragma once
// The operators of the product database the environment this process uses reaches: added, re-passworded,
// removed and listed, on a server by the schema's administrator; names and passwords checked as the
// login dialog lets them be typed.

#include "components/server/ServerSignOnSchema.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// Whether the environment this process uses keeps its product database on a server.
bool isServerEnvironment();

// Operators of the product database that the stored connection string reaches. On a server they are
// kept by the schema's administrator (admin; the stored login may not read them), through the server's
// functions on PostgreSQL; on local files by the stored connection. Adding and re-passwording return what
// the administrator is told (a server's statement log that may keep the password's hash).
std::vector<std::string> addOperator(const std::string& name, const std::string& password,
                                     const std::optional<DatabaseLogin>& admin = std::nullopt);
std::vector<std::string> setOperatorPassword(const std::string& name, const std::string& password,
                                             const std::optional<DatabaseLogin>& admin = std::nullopt);
void removeOperator(const std::string& name, const std::optional<DatabaseLogin>& admin = std::nullopt);
std::vector<std::string> listOperators(const std::optional<DatabaseLogin>& admin = std::nullopt);

// Checks an operator name or password as the login dialog would let it be typed; the reason when not.
std::string operatorNameProblem(const std::string& name);
std::string passwordProblem(const std::string& password);

} // namespace varnel::components
