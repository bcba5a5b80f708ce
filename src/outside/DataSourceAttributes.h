#pragma once
// The attributes of a data source that the product itself writes, per driver: what the setup library
// accepts and what a .reg import takes into odbc.ini. Any other attribute could change what the driver
// does on the next connect (a library to load, another file to open, a setup program), so it is refused
// or left out.

#include "outside/RegistryLayout.h"
#include "platform/vb/Text.h"

#include <array>
#include <string_view>

namespace varnel::outside {

// Over database files: the file as a stored Windows path (the host file the driver opens is written
// from it), the workgroup file and the user.
inline constexpr std::array<std::string_view, 4> kDatabaseFileAttributes = {"Description", "DBQ", "SystemDB",
                                                                            "UID"};
// On a server: where it is and which database.
inline constexpr std::array<std::string_view, 5> kServerAttributes = {"Description", "Server", "Database",
                                                                      "Port", "UID"};

// Whether the product writes the attribute for a data source of the driver ("DSN" and "Driver" name
// the data source and are no attributes of it; passwords never go into odbc.ini).
inline bool isProductAttribute(std::string_view driver, std::string_view attribute) {
    const auto listed = [&](const auto& names) {
        for (const std::string_view name : names) {
            if (platform::asciiEqualsIgnoringCase(name, attribute))
                return true;
        }
        return false;
    };
    if (platform::asciiEqualsIgnoringCase(driver, registry::kAccessDriver))
        return listed(kDatabaseFileAttributes);
    if (platform::asciiEqualsIgnoringCase(driver, registry::kSqlServerDriver))
        return listed(kServerAttributes);
    return false;
}

} // namespace varnel::outside
