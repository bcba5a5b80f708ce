// libFuzzer target: a stored connection string, as an imported .reg file or a changed registry file could
// hold it, driven through the session service's connect (as the stored login, and as an administrator's
// login given) over a product environment of its own (on a RAM-backed folder). This target stands in for
// the driver manager's connect (SQLDriverConnect, a test double at that seam): it keeps the string the
// product hands it and fails the connect. Whatever the stored string, every keyword the driver manager
// would read in what it is handed (braces as it reads them) is one of the product's, one the product
// itself adds to reach another server (DRIVER naming a data source's own driver, Port) or a setting of
// the data source it names.

#include "components/server/ProductEnvironment.h"
#include "components/server/ServerSignOnSchema.h"
#include "components/session/SessionService.h"
#include "fuzz/FuzzSupport.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using fuzz::require;
namespace fs = std::filesystem;

std::vector<std::string> handed;
// The environment is made with the real driver manager; the inputs meet the stand-in.
bool standingIn = false;

const fs::path& environment() {
    static const fs::path root = [] {
        const fs::path folder = fuzz::ramFolder("stored-strings") / "env";
        components::initProductEnvironment(folder);
        return folder;
    }();
    return root;
}

// The pairs of a connection string as the driver manager reads them: a value that starts with a brace
// runs to the brace that closes it ("}}" inside stands for one).
std::vector<std::pair<std::string, std::string>> driverManagerPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eq = text.find('=', pos);
        const std::size_t semicolon = text.find(';', pos);
        if (eq == std::string::npos || (semicolon != std::string::npos && semicolon < eq)) {
            pos = semicolon == std::string::npos ? text.size() : semicolon + 1;
            continue;
        }
        std::string keyword = platform::asciiLower(platform::trimBlanks(text.substr(pos, eq - pos)));
        std::size_t end = eq + 1;
        std::string value;
        if (end < text.size() && text[end] == '{') {
            for (++end; end < text.size(); ++end) {
                if (text[end] == '}' && end + 1 < text.size() && text[end + 1] == '}') {
                    value += '}';
                    ++end;
                } else if (text[end] == '}') {
                    ++end;
                    break;
                } else {
                    value += text[end];
                }
            }
            end = std::min(text.find(';', end), text.size());
        } else {
            end = std::min(text.find(';', end), text.size());
            value = text.substr(eq + 1, end - eq - 1);
        }
        pairs.emplace_back(std::move(keyword), std::move(value));
        pos = end + 1;
    }
    return pairs;
}

// The keywords a data source of the environment sets in odbc.ini, in lower case; the driver's name.
struct DataSource {
    std::string driver;
    std::vector<std::string> keys;
};

std::optional<DataSource> dataSource(const std::string& name) {
    for (const platform::OdbcScope scope : {platform::OdbcScope::User, platform::OdbcScope::System}) {
        const auto file = platform::IniDocument::snapshot(platform::odbcIniFile(scope));
        if (!file->hasSection(name))
            continue;
        DataSource source{file->get(name, "Driver").value_or(""), {}};
        for (const std::string& key : file->keys(name))
            source.keys.push_back(platform::asciiLower(key));
        return source;
    }
    return std::nullopt;
}

bool isEnvironmentDriver(const std::string& driver) {
    for (const char* name : {"History", "Download", "M50007"})
        if (const auto source = dataSource(name); source && source->driver == driver)
            return true;
    return false;
}

void requireOnlyTheProductsKeywords(const std::string& text) {
    static const std::vector<std::string> product{"provider",         "data source", "initial catalog",
                                                  "user id",          "password",    "trusted_connection",
                                                  "failover partner", "dsn",         "server",
                                                  "database",         "uid",         "pwd",
                                                  "sslmode",          "encryption",  "app",
                                                  "language",         "port"};
    const auto pairs = driverManagerPairs(text);
    std::vector<std::string> own;
    for (const auto& [keyword, value] : pairs) {
        if (keyword == "dsn") {
            const auto source = dataSource(value);
            require(source.has_value());
            own = source->keys;
        }
        if (keyword == "driver") {
            require(isEnvironmentDriver(value));
            if (const auto source = dataSource(outside::readSetting(outside::settings::SessionDataSource)))
                own = source->keys;
        }
    }
    for (const auto& [keyword, value] : pairs)
        require(keyword == "driver" || std::find(product.begin(), product.end(), keyword) != product.end() ||
                std::find(own.begin(), own.end(), keyword) != own.end());
}

} // namespace

// NOTE: defined here, this takes the driver manager's place for the product's libraries.
extern "C" SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT length,
                                              SQLCHAR* out, SQLSMALLINT outSize, SQLSMALLINT* outLength,
                                              SQLUSMALLINT completion) {
    if (!standingIn) {
        using Connect = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                      SQLSMALLINT*, SQLUSMALLINT);
        static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "SQLDriverConnect"));
        return real(dbc, window, in, length, out, outSize, outLength, completion);
    }
    handed.emplace_back(reinterpret_cast<const char*>(in),
                        length == SQL_NTS ? std::char_traits<char>::length(reinterpret_cast<const char*>(in))
                                          : static_cast<std::size_t>(length));
    return SQL_ERROR;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    environment();
    standingIn = true;
    if (size < 1)
        return 0;
    const bool asAdministrator = data[0] & 1;
    const std::string stored(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        platform::RegistryStore::setValue(outside::registry::REGPATH_CONN_STRING,
                                          outside::registry::REGKEY_DOWNLOAD, stored);
    } catch (const platform::Error&) {
        return 0; // a value the registry store cannot hold (a line break) is never stored
    }
    handed.clear();
    try {
        const std::optional<components::DatabaseLogin> admin =
            asAdministrator ? std::optional(components::DatabaseLogin{"admin", "pw;{x}"}) : std::nullopt;
        components::connectProductDatabase(admin);
    } catch (const platform::Error&) {
        // Refused, or the stand-in's failed connect: what matters is what it was handed.
    }
    for (const std::string& text : handed)
        requireOnlyTheProductsKeywords(text);
    return 0;
}
