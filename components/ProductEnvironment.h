#pragma once
// A product environment in one folder: the product root, its own ODBC sandbox and the product database.
//
//   DIR/registry.ini, DIR/varnel.ini, DIR/drive_c/...   the product root (VARNEL_ROOT)
//   DIR/odbc/odbcinst.ini, DIR/odbc/odbc.ini             drivers and system data sources (ODBCSYSINI)
//   DIR/home/.odbc.ini                                   user data sources (HOME, ODBCINI)
//   DIR/drive_c/varnel/database/Download.mdb             the product database (a SQLite file), with
//                                                        History.mdb and M50007.mdb beside it
//   DIR/lang/<id>/                                       the shipped languages' texts
//   DIR/env.sh                                           points a shell at all of the above

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnel::components {

// Points this process at the environment in dir (sets VARNEL_ROOT, ODBCSYSINI, ODBCINI, HOME).
void useEnvironment(const std::filesystem::path& dir);

// Creates the environment in dir (which may exist and be empty), with every shipped language in its lang/
// folder and the texts of languageId chosen, and points this process at it. A language that neither is
// English (9) nor ships is refused before anything is made.
void initProductEnvironment(const std::filesystem::path& dir, std::int32_t languageId = 9);

// The SQLite ODBC driver library (VARNEL_SQLITE_ODBC_DRIVER overrides the search).
std::filesystem::path sqliteOdbcDriver();

// Operators of the product database that the stored connection string reaches.
void addOperator(const std::string& name, const std::string& password);
void setOperatorPassword(const std::string& name, const std::string& password);
void removeOperator(const std::string& name);
std::vector<std::string> listOperators();

// Checks an operator name or password as the login dialog would let it be typed; the reason when not.
std::string operatorNameProblem(const std::string& name);
std::string passwordProblem(const std::string& password);

} // namespace varnel::components
