#pragma once
// The keywords a stored or cached connection string may carry: those of the product's own forms and no
// other. A driver manager and its drivers take many more (DRIVER, FILEDSN and SAVEFILE name a library or
// a file to load or write, a driver's own keywords load extensions or write logs), and a stored string
// reaches them at every connect: so a string is checked when it is imported, stored and cached, and again
// before every connect that uses it.
//
// The product's keywords: its SQL Server form (Provider, Data Source, Initial Catalog, User ID, Password,
// Trusted_Connection, Failover Partner), the driver manager's form it connects with and caches (DSN naming
// one of the environment's data sources, Server, DATABASE, UID, PWD, Trusted_Connection, and APP and
// LANGUAGE of the text a damaged cache reads as) and the encryption settings of the data sources
// (SSLmode, Encryption), never asking less than the data source named does. Keywords are compared without
// regard to case, as the driver manager does.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::connection {

// The driver of a data source a string may name by DSN=; nullopt for one it may not name.
using DataSourceDriver = std::function<std::optional<std::string>(const std::string& name)>;

// The driver of a data source of the environment, as odbc.ini defines it now; nullopt for none.
std::optional<std::string> environmentDataSourceDriver(const std::string& name);

// What a string is checked for, besides its keywords:
//  Stored: a string stored in the registry or imported: its DSN names a data source (of driverOf), whose
//          encryption it does not weaken, and over database files it names no DATABASE, since that driver
//          takes it for another file to open;
//  Connect: a string about to be connected with: its encryption does not weaken its data source's (the
//          driver manager itself refuses a data source it does not find);
//  Template: a template of the stored strings, whose DSN is a placeholder.
enum class KeywordCheck { Stored, Connect, Template };

// What keeps text from being stored, cached or connected with, naming the keyword; empty when nothing
// does. Always refused: a keyword outside the product's, a keyword named twice (the driver manager takes
// the first, a driver the last), a control character. A part without "=" names nothing and is passed over,
// as the driver manager does.
std::string productKeywordProblem(std::string_view text, KeywordCheck check,
                                  const DataSourceDriver& driverOf = environmentDataSourceDriver);

// Throws error 5 (invalid procedure call) naming what (where the string comes from) and the problem, when
// text has one.
void requireProductKeywords(std::string_view text, const std::string& what,
                            KeywordCheck check = KeywordCheck::Stored);

// The cache's form of a driver manager's output string: its pairs of the product's keywords as they are
// written, in their order, with the semicolons that end them; the driver's own settings, which its data
// source gives it again, left out.
std::string withProductKeywordsOnly(std::string_view connectOut);

} // namespace varnel::connection
