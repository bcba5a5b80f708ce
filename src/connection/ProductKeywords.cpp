#include "connection/ProductKeywords.h"

#include "connection/ConnectionStrings.h"
#include "outside/DataSourceKeywords.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace varnel::connection {

namespace {

// In lower case, as compared: the SQL Server form's and the driver manager's form's, with the login's;
// the encryption keywords of the data sources come from their table. The product's own fixed text for a
// cache that does not decompress adds APP and LANGUAGE.
constexpr std::string_view kProductKeywords[] = {
    "provider",
    "data source",
    "initial catalog",
    "user id",
    "password",
    "trusted_connection",
    "failover partner",
    "dsn",
    "server",
    "database",
    "uid",
    "pwd",
    "app",
    "language",
};

bool isProductKeyword(const std::string& lower) {
    return std::find(std::begin(kProductKeywords), std::end(kProductKeywords), lower) !=
               std::end(kProductKeywords) ||
           std::any_of(
               outside::keywords::encryptionKeywords().begin(), outside::keywords::encryptionKeywords().end(),
               [&](std::string_view keyword) { return platform::asciiEqualsIgnoringCase(keyword, lower); });
}

// The parts of a string between semicolons: every semicolon ends one, braces or not, so that no keyword
// the driver manager could find hides in a value here.
std::vector<std::string_view> partsOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::string dataSourceValue(const std::string& dataSource, std::string_view name) {
    return platform::RegistryStore::getValue(std::string(outside::registry::REGPATH_ODBC_INI) + dataSource,
                                             std::string(name))
        .value_or("");
}

} // namespace

std::optional<std::string> environmentDataSourceDriver(const std::string& name) {
    if (platform::trimBlanks(name).empty())
        return std::nullopt;
    // NOTE: the files as they are now: the driver manager's own reads may keep an earlier state a while.
    for (const platform::OdbcScope scope : {platform::OdbcScope::User, platform::OdbcScope::System}) {
        const auto sources = platform::IniDocument::snapshot(platform::odbcIniFile(scope));
        if (const std::string driver = platform::trimBlanks(sources->get(name, "Driver").value_or(""));
            !driver.empty())
            return driver;
    }
    return std::nullopt;
}

std::string productKeywordProblem(std::string_view text, KeywordCheck check,
                                  const DataSourceDriver& driverOf) {
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return platform::isAsciiControl(static_cast<unsigned char>(c)); }))
        return "it holds a control character (a line break, a tab, ...)";
    std::vector<std::string> seen;
    std::optional<std::string> dataSource;
    for (const std::string_view part : partsOf(text)) {
        // A part without "=" names nothing; the driver manager and the product's readers pass over it.
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string keyword = platform::trimBlanks(part.substr(0, eq));
        const std::string lower = platform::asciiLower(keyword);
        if (!isProductKeyword(lower))
            return "the keyword " + keyword +
                   " is none of the product's (it could make the driver manager or a driver load a library "
                   "or open a file)";
        if (std::find(seen.begin(), seen.end(), lower) != seen.end())
            return "it names the keyword " + keyword + " twice";
        seen.push_back(lower);
        if (lower == "dsn")
            dataSource = platform::trimBlanks(part.substr(eq + 1));
    }
    if (!dataSource || check == KeywordCheck::Template)
        return {};
    // NOTE: the driver manager takes an empty DSN for its default data source.
    if (dataSource->empty())
        return "DSN= names no data source";
    if (check == KeywordCheck::Stored) {
        const auto driver = driverOf ? driverOf(*dataSource) : std::nullopt;
        if (!driver)
            return "DSN=" + *dataSource + " names none of the environment's data sources";
        if (platform::asciiEqualsIgnoringCase(*driver, outside::registry::kAccessDriver) &&
            std::find(seen.begin(), seen.end(), "database") != seen.end())
            return "DATABASE would make the driver of the database-file source " + *dataSource +
                   " open another file than its own";
    }
    for (const std::string_view keyword : outside::keywords::encryptionKeywords()) {
        if (asksLessEncryption(text, std::string(keyword), dataSourceValue(*dataSource, keyword)))
            return "its " + std::string(keyword) + " asks for less encryption than the data source " +
                   *dataSource + " does";
    }
    return {};
}

void requireProductKeywords(std::string_view text, const std::string& what, KeywordCheck check) {
    if (const std::string problem = productKeywordProblem(text, check); !problem.empty())
        throw platform::Error(platform::errnum::InvalidProcedureCall,
                              "The connection string of " + what + " is refused: " + problem);
}

std::string withProductKeywordsOnly(std::string_view connectOut) {
    // NOTE: a driver writes a value that holds a semicolon in braces: the pair runs to the closing one.
    std::string kept;
    std::size_t pos = 0;
    while (pos < connectOut.size()) {
        const std::size_t eq = connectOut.find('=', pos);
        const std::size_t semicolon = connectOut.find(';', pos);
        std::size_t end = semicolon;
        if (eq != std::string_view::npos && eq < semicolon) {
            std::size_t value = eq + 1;
            while (value < connectOut.size() && connectOut[value] == ' ')
                ++value;
            if (value < connectOut.size() && connectOut[value] == '{') {
                std::size_t close = value + 1;
                for (; close < connectOut.size(); ++close) {
                    if (connectOut[close] != '}')
                        continue;
                    if (close + 1 < connectOut.size() && connectOut[close + 1] == '}')
                        ++close;
                    else
                        break;
                }
                end = connectOut.find(';', close);
            }
        }
        end = std::min(end, connectOut.size());
        const std::string_view pair = connectOut.substr(pos, end - pos);
        if (const std::size_t at = pair.find('=');
            at != std::string_view::npos &&
            isProductKeyword(platform::asciiLower(platform::trimBlanks(pair.substr(0, at)))))
            kept += std::string(pair) + (end < connectOut.size() ? ";" : "");
        pos = end + 1;
    }
    return kept;
}

} // namespace varnel::connection
