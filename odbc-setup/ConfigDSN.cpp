// The product's ODBC setup library: ConfigDSN for the drivers the product registers ("SQL Server" over
// FreeTDS, "Microsoft Access Driver (*.mdb)" over the SQLite ODBC driver). No Debian driver ships one, so
// SQLConfigDataSource fails without it. It writes the data source's pairs into odbc.ini, in the file the
// installer's configuration mode names (system for ODBC_ADD_SYS_DSN).

#include "platform/Paths.h"
#include "platform/Text.h"

#include <odbcinst.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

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
        if (asciiLower(key) == asciiLower(keyword))
            return value;
    return {};
}

bool fail(DWORD code, const char* message) {
    SQLPostInstallerError(code, message);
    return false;
}

bool writePairs(const std::string& dsn, const Pairs& pairs) {
    for (const auto& [key, value] : pairs) {
        const std::string k = asciiLower(key);
        // NOTE: the password is not kept in odbc.ini, which other users may read; it comes with each connect.
        if (k == "dsn" || k == "driver" || k == "pwd" || k == "password")
            continue;
        if (!SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "odbc.ini"))
            return false;
        // NOTE: the SQLite driver opens "Database"; the database file comes as a stored Windows path in DBQ.
        if (k == "dbq") {
            const std::string file = varnel::platform::toHostPath(value).string();
            if (!SQLWritePrivateProfileString(dsn.c_str(), "Database", file.c_str(), "odbc.ini"))
                return false;
        }
    }
    return true;
}

} // namespace

namespace {

bool configure(WORD request, LPCSTR driver, LPCSTR attributes) {
    const Pairs pairs = parseAttributes(attributes);
    const std::string dsn = valueOf(pairs, "DSN");
    if (dsn.empty() || dsn.find_first_of("[]\r\n") != std::string::npos)
        return fail(ODBC_ERROR_INVALID_NAME, "A data source needs a name without brackets or line breaks");
    switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN:
        if (!driver || !*driver)
            return fail(ODBC_ERROR_INVALID_NAME, "No driver named");
        if (!SQLWriteDSNToIni(dsn.c_str(), driver))
            return fail(ODBC_ERROR_REQUEST_FAILED, "Cannot add the data source to odbc.ini");
        return writePairs(dsn, pairs) || fail(ODBC_ERROR_REQUEST_FAILED, "Cannot write to odbc.ini");
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN:
        return writePairs(dsn, pairs) || fail(ODBC_ERROR_REQUEST_FAILED, "Cannot write to odbc.ini");
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN:
        return SQLRemoveDSNFromIni(dsn.c_str()) ||
               fail(ODBC_ERROR_REQUEST_FAILED, "Cannot remove the data source");
    default:
        return fail(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown request");
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) BOOL INSTAPI ConfigDSN(HWND /*parent*/, WORD request,
                                                                         LPCSTR driver, LPCSTR attributes) {
    return configure(request, driver, attributes) ? 1 : 0;
}
