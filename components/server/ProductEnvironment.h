#pragma once
// A product environment in one folder: the product root, its own ODBC sandbox and the product database.
//
//   DIR/registry.ini, DIR/varnel.ini, DIR/drive_c/...   the product root (VARNEL_ROOT)
//   DIR/odbc/odbcinst.ini, DIR/odbc/odbc.ini             drivers and system data sources (ODBCSYSINI)
//   DIR/home/.odbc.ini                                   user data sources (HOME, ODBCINI)
//   DIR/lang/<id>/                                       the shipped languages' texts
//   DIR/env.sh                                           points a shell at all of the above
//
// The product database is either local files (DIR/drive_c/varnel/database/Download.mdb, a SQLite file,
// with History.mdb and M50007.mdb beside it; the data sources Download, History and M50007 over them),
// or a database on a server (the data sources SqlVarnel, for the dialog's connect, and Download, for the
// session service, on it; the stored connection strings name the server and the database).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace varnel::components {

// Whether dir holds a product environment already.
bool isProductEnvironment(const std::filesystem::path& dir);

// Points this process at the environment in dir (sets VARNEL_ROOT, ODBCSYSINI, ODBCINI, HOME).
void useEnvironment(const std::filesystem::path& dir);

// Creates the environment in dir (which may exist and be empty) over local database files, with every
// shipped language in its lang/ folder and the texts of languageId chosen, and points this process at
// it. A language that neither is English (9) nor ships is refused before anything is made.
void initProductEnvironment(const std::filesystem::path& dir, std::int32_t languageId = 9);

// Runs make, which makes or makes anew the environment in dir. When it fails, dir is as it was: gone
// when it was not there, empty when it was empty, the environment it held put back whole.
void makeWholeOrNothing(const std::filesystem::path& dir, const std::function<void()>& make);

// The SQLite ODBC driver library (VARNEL_SQLITE_ODBC_DRIVER overrides the search).
std::filesystem::path sqliteOdbcDriver();

// What both kinds of environment are made of (for the server's provisioning): the folders, the drivers,
// the shipped languages, the dialog's help and message texts and env.sh, made in dir, to which this
// process then points (returns the absolute folder); the product's settings (the data-source kind: 0
// local files, 1 a server; the stored connection strings as storedString makes them from the local
// ones; the product INI with the language; download.ini); and the check of the language asked for.
std::filesystem::path prepareEnvironment(const std::filesystem::path& dir);
void writeSettings(const std::filesystem::path& dir, int kind,
                   const std::function<std::string(const char*)>& storedString, std::int32_t languageId);
// A language that neither is English (9) nor ships is refused before anything is made.
void checkLanguage(std::int32_t languageId);

} // namespace varnel::components
