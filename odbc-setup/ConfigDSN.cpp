// The product's ODBC setup library: ConfigDSN for the drivers the product registers ("SQL Server" over
// FreeTDS, "Microsoft Access Driver (*.mdb)" over the SQLite ODBC driver). No Debian driver ships one, so
// SQLConfigDataSource fails without it. It writes the data source into the odbc.ini of the installer's
// configuration mode (the system's for the *_SYS_DSN requests), in one locked, atomic change of the file.

#include "outside/DataSourceKeywords.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/system/Paths.h"
#include "platform/vb/Text.h"

#include <odbcinst.h>

#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

using varnel::platform::asciiEqualsIgnoringCase;
using varnel::platform::asciiLower;

// "KEY=value\0KEY=value\0\0".
Pairs parseAttributes(LPCSTR attributes) {
    Pairs pairs;
    for (const char* p = attributes; p && *p; p += std::strlen(p) + 1) {
        const std::string item(p);
        const auto eq = item.find('=');
        if (eq != std::string::npos && eq > 0)
            pairs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return pairs;
}

std::string valueOf(const Pairs& pairs, const std::string& keyword) {
    for (const auto& [key, value] : pairs)
        if (asciiEqualsIgnoringCase(key, keyword))
            return value;
    return {};
}

bool fail(DWORD code, const std::string& message) {
    SQLPostInstallerError(code, message.c_str());
    return false;
}

// What the request may name beside the product's attributes of its driver: the data source, its driver
// and a password (which is not kept).
bool isRequestKeyword(const std::string& key) {
    const std::string k = asciiLower(key);
    return k == "dsn" || k == "driver" || k == "pwd" || k == "password";
}

// Why the request's pairs cannot be written, nullopt when they can.
std::optional<std::string> refusal(const std::string& dsn, const std::string& driver, const Pairs& pairs) {
    for (const auto& [key, value] : pairs) {
        // Anything else could change what the driver does on the next connect (a library to load, say).
        if (!isRequestKeyword(key) && !varnel::outside::keywords::isAccepted(driver, key))
            return "The attribute " + key + " is not one the product sets for the driver " + driver;
        if (const auto problem = varnel::platform::odbcIniRefusal(dsn, key, &value))
            return "Cannot write " + key + " of " + dsn + ": " + *problem;
    }
    return std::nullopt;
}

// The lines of the data source beyond its Driver line.
Pairs storedPairs(const std::string& driver, const Pairs& pairs) {
    Pairs stored;
    for (const auto& [key, value] : pairs) {
        const std::string k = asciiLower(key);
        // NOTE: the password is not kept in odbc.ini, which other users may read; it comes with each connect.
        if (k == "dsn" || k == "driver" || k == "pwd" || k == "password")
            continue;
        stored.emplace_back(key, value);
        // NOTE: the SQLite driver opens "Database"; the database file comes as a stored Windows path in DBQ.
        if (k == "dbq")
            stored.emplace_back("Database", varnel::platform::toHostPath(value).string());
    }
    if (asciiEqualsIgnoringCase(driver, varnel::outside::registry::kAccessDriver)) {
        const auto settings = varnel::outside::localDatabaseDriverSettings();
        stored.insert(stored.end(), settings.begin(), settings.end());
    }
    return stored;
}

// The driver of an existing data source (a configure request names none).
std::string configuredDriver(varnel::platform::OdbcScope scope, const std::string& dsn) {
    const varnel::platform::IniDocument file(varnel::platform::odbcIniFile(scope));
    return file.get(dsn, "Driver").value_or("");
}

bool configure(WORD request, LPCSTR driverName, LPCSTR attributes) {
    using varnel::platform::IniDocument;
    using varnel::platform::OdbcScope;
    const Pairs pairs = parseAttributes(attributes);
    const std::string dsn = valueOf(pairs, "DSN");
    if (dsn.empty() || varnel::platform::odbcIniRefusal(dsn, "Driver", nullptr))
        return fail(ODBC_ERROR_INVALID_NAME,
                    "A data source needs a name without brackets or control characters");
    // NOTE: the installer hands the system requests on as their user forms, with its configuration mode
    // set to the system's file.
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    const bool system = mode == ODBC_SYSTEM_DSN || request == ODBC_ADD_SYS_DSN ||
                        request == ODBC_CONFIG_SYS_DSN || request == ODBC_REMOVE_SYS_DSN;
    const OdbcScope scope = system ? OdbcScope::System : OdbcScope::User;
    const std::string driver = driverName ? driverName : "";

    try {
        switch (request) {
        case ODBC_ADD_DSN:
        case ODBC_ADD_SYS_DSN:
        case ODBC_CONFIG_DSN:
        case ODBC_CONFIG_SYS_DSN: {
            const bool adding = request == ODBC_ADD_DSN || request == ODBC_ADD_SYS_DSN;
            if (adding && driver.empty())
                return fail(ODBC_ERROR_INVALID_NAME, "No driver named");
            if (const auto problem =
                    refusal(dsn, driver.empty() ? configuredDriver(scope, dsn) : driver, pairs))
                return fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, *problem);
            if (adding && varnel::platform::odbcIniRefusal(dsn, "Driver", &driver))
                return fail(ODBC_ERROR_INVALID_NAME, "The driver name is not allowed");
            varnel::platform::updateOdbcIni(scope, [&](IniDocument& file) {
                if (adding) {
                    file.removeSection(dsn);
                    file.set(dsn, "Driver", driver);
                }
                for (const auto& [key, value] : storedPairs(driver, pairs))
                    file.set(dsn, key, value);
            });
            return true;
        }
        case ODBC_REMOVE_DSN:
        case ODBC_REMOVE_SYS_DSN:
            return varnel::platform::removeDataSourceDefinition(scope, dsn) ||
                   fail(ODBC_ERROR_REQUEST_FAILED, "No data source " + dsn + " to remove");
        default:
            return fail(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown request");
        }
    } catch (const std::exception& error) {
        return fail(ODBC_ERROR_REQUEST_FAILED, error.what());
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) BOOL INSTAPI ConfigDSN(HWND /*parent*/, WORD request,
                                                                         LPCSTR driver, LPCSTR attributes) {
    return configure(request, driver, attributes) ? 1 : 0;
}
