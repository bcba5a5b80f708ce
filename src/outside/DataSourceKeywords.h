#pragma once
// The keywords of the product's data sources, one table per driver: which the product writes into
// odbc.ini, which the setup library and a .reg import accept, and which carries the connection's
// encryption with its values from the weakest to the strongest. Every writer and reader of a data
// source's keywords asks this table; the rule for stored and cached connection strings reads its
// encryption keywords from it too. Anything not accepted could change what the driver does on the next
// connect (a library to load, another file to open, a setup program), so it is refused or left out.

#include "outside/RegistryLayout.h"
#include "platform/vb/Text.h"

#include <span>
#include <string_view>
#include <vector>

namespace varnel::outside::keywords {

// libpq's SSL modes and FreeTDS's encryption settings, weakest first.
inline constexpr std::string_view kSslModes[] = {"disable", "allow",     "prefer",
                                                 "require", "verify-ca", "verify-full"};
inline constexpr std::string_view kFreeTdsEncryptions[] = {"off", "request", "require", "strict"};

inline constexpr std::string_view kSslMode = "SSLmode";
inline constexpr std::string_view kEncryption = "Encryption";

struct Keyword {
    std::string_view name;
    // The product writes it into the data source.
    bool written = false;
    // The setup library and a .reg import take it.
    bool accepted = false;
    // For the keyword of the connection's encryption: its values, weakest first.
    std::span<const std::string_view> strength = {};
};

// Over database files: the file as a stored Windows path (the host file the driver opens is written from
// it), the workgroup file and the user; the driver's own settings that the product adds.
inline constexpr Keyword kDatabaseFileKeywords[] = {
    {"Description", true, true}, {"DBQ", true, true},      {"SystemDB", true, true}, {"UID", true, true},
    {"Database", true, false},   {"NoCreat", true, false}, {"Timeout", true, false},
};
// SQL Server through FreeTDS: where it is, which database, the protocol and the encryption. How a
// connection is encrypted is the product environment's to decide: no import or setup request sets it.
inline constexpr Keyword kSqlServerKeywords[] = {
    {"Description", true, true},
    {"Server", true, true},
    {"Database", true, true},
    {"Port", true, true},
    {"UID", false, true},
    {"TDS_Version", true, true},
    {kEncryption, true, false, kFreeTdsEncryptions},
};
// PostgreSQL through psqlODBC: written by the product environment alone.
inline constexpr Keyword kPostgresKeywords[] = {
    {"Description", true, false}, {"Servername", true, false},        {"Server", true, false},
    {"Port", true, false},        {"Database", true, false},          {"Username", true, false},
    {"pqopt", true, false},       {kSslMode, true, false, kSslModes},
};

struct DriverKeywords {
    std::string_view driver;
    std::span<const Keyword> keywords;
};
inline constexpr DriverKeywords kDrivers[] = {
    {registry::kAccessDriver, kDatabaseFileKeywords},
    {registry::kPostgresDriver, kPostgresKeywords},
    {registry::kSqlServerDriver, kSqlServerKeywords},
};

// The keywords of the connection's encryption, of every driver: those the tables give a strength.
inline const std::vector<std::string_view>& encryptionKeywords() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> found;
        for (const DriverKeywords& entry : kDrivers)
            for (const Keyword& keyword : entry.keywords)
                if (!keyword.strength.empty())
                    found.push_back(keyword.name);
        return found;
    }();
    return names;
}

// The keyword of a driver's data source, null when the product has none of that name (names compared
// without regard to case, as the driver manager does).
inline const Keyword* find(std::string_view driver, std::string_view name) {
    for (const DriverKeywords& entry : kDrivers) {
        if (!platform::asciiEqualsIgnoringCase(entry.driver, driver))
            continue;
        for (const Keyword& keyword : entry.keywords)
            if (platform::asciiEqualsIgnoringCase(keyword.name, name))
                return &keyword;
    }
    return nullptr;
}

// Whether the setup library and a .reg import take the attribute for a data source of the driver ("DSN"
// and "Driver" name the data source and are no attributes of it; passwords never go into odbc.ini).
inline bool isAccepted(std::string_view driver, std::string_view attribute) {
    const Keyword* keyword = find(driver, attribute);
    return keyword && keyword->accepted;
}

// The strength of an encryption keyword's value (0 the weakest); -1 for a value the driver would not take
// or a keyword that is none.
inline int encryptionStrength(std::string_view keyword, std::string_view value) {
    for (const DriverKeywords& entry : kDrivers)
        for (const Keyword& candidate : entry.keywords) {
            if (candidate.strength.empty() || !platform::asciiEqualsIgnoringCase(candidate.name, keyword))
                continue;
            for (std::size_t i = 0; i < candidate.strength.size(); ++i)
                if (platform::asciiEqualsIgnoringCase(candidate.strength[i], value))
                    return static_cast<int>(i);
            return -1;
        }
    return -1;
}

} // namespace varnel::outside::keywords
