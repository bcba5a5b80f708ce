/*
 * Reads values out of connection strings and builds the text that names a server. The exactCase
 * helpers search with VB's 1-based InStr and Mid, taking the first occurrence with case as
 * written, and fill odbcSettings or StoredConnectionValues. The anyCase helpers split a string
 * into lowercased pairs for asksLessEncryption. The server helpers read a data source's values
 * under the ODBC.INI registry key: dataSourceServers pairs its hosts with ports, and
 * reachDataSource uses it to choose between the data source's name and a driver string aimed at
 * another server.
 */
#include "connection/ConnectionStrings.h"

#include "outside/DataSourceKeywords.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbStrings.h"

#include <algorithm>
#include <vector>

namespace varnel::connection {

using platform::vb::InStr;
using platform::vb::Mid;

namespace exactCase {

namespace {

// The value after keyword up to the next ";" or the end; nullopt when the keyword is absent.
std::optional<std::string> valueOf(std::string_view text, std::string_view keyword) {
    // InStr gives a 1-based position, or 0 when the text is not found, and matches the keyword
    // anywhere as a substring. Example: "DSN=x;Server=db01;UID=sa" with "Server=" gives at 7,
    // start 14 and end 18, so Mid(14, 4) = "db01".
    const std::int64_t at = InStr(1, text, keyword);
    if (at == 0)
        return std::nullopt;
    const std::int64_t start = at + static_cast<std::int64_t>(keyword.size());
    const std::int64_t end = InStr(start, text, ";");
    return end == 0 ? Mid(text, start) : Mid(text, start, end - start);
}

// InitConnectionString's search for one name: the text from just after "name=" up to the ";" found from
// the name on. A name with no ";" after it leaves the value alone.
enum class Stored { Absent, Unended, Found };

// The value starts one character past the name, which is taken to be the "=". Example: "Data
// Source=srv;..." gives at 1, end 16, start 13, so the value is "srv". "Data Source=;" makes the
// length -1.
Stored storedValueOf(std::string_view stored, std::string_view name, std::string& value) {
    const std::int64_t at = InStr(1, stored, name);
    if (at == 0)
        return Stored::Absent;
    const std::int64_t end = InStr(at, stored, ";");
    if (end == 0)
        return Stored::Unended;
    const std::int64_t start = at + static_cast<std::int64_t>(name.size()) + 1;
    value = Mid(stored, start, end - start);
    return Stored::Found;
}

} // namespace

// Example: "DATABASE=Sales WSID=PC" has no ";", so the blank ends the value, which is "Sales".
std::optional<std::string> databaseValueOf(std::string_view text) {
    constexpr std::string_view keyword = "DATABASE=";
    const std::int64_t at = InStr(1, text, keyword);
    if (at == 0)
        return std::nullopt;
    const std::int64_t start = at + static_cast<std::int64_t>(keyword.size());
    std::int64_t end = InStr(start, text, ";");
    if (end == 0)
        end = InStr(start, text, " ");
    if (end == 0)
        end = InStr(start, text, "\r\n");
    return end == 0 ? Mid(text, start) : Mid(text, start, end - start);
}

void parseConnectOut(std::string_view text, odbcSettings& settings) {
    if (auto v = valueOf(text, "DSN="))
        settings.strDSNName = std::move(*v);
    if (auto v = valueOf(text, "Server="))
        settings.strServerName = std::move(*v);
    if (auto v = databaseValueOf(text))
        settings.strDatabase = std::move(*v);
    if (auto v = valueOf(text, "Trusted_Connection="))
        settings.strTrustedConn = std::move(*v);
    if (auto v = valueOf(text, "UID="))
        settings.strUserName = std::move(*v);
    if (auto v = valueOf(text, "PWD="))
        settings.strPassWord = std::move(*v);
}

// The names are read in this order, so a throw on a later name leaves the earlier ones set. An
// unended Trusted_Connection or Data Source keeps its old value rather than becoming "No" or
// empty, and Initial Catalog is assigned only when it is found with a ";".
void splitStoredConnectionString(std::string_view stored, StoredConnectionValues& values) {
    storedValueOf(stored, "User ID", values.userId);
    storedValueOf(stored, "Password", values.password);
    if (storedValueOf(stored, "Trusted_Connection", values.trustedConn) == Stored::Absent)
        values.trustedConn = "No";
    std::string database;
    if (storedValueOf(stored, "Initial Catalog", database) == Stored::Found)
        values.database = platform::vb::Trim(database);
    if (storedValueOf(stored, "Data Source", values.server) == Stored::Absent)
        values.server.clear();
}

} // namespace exactCase

namespace anyCase {

// Example: "Server = A;server=B;PWD=a=b;flag" gives [(server, A), (pwd, a=b)]. The repeated
// keyword is dropped, the value keeps any later "=", and an item without "=" is skipped. Empty
// input gives no pairs.
Pairs pairsOf(std::string_view text) {
    Pairs pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find(';', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        if (const auto eq = item.find('='); eq != std::string_view::npos) {
            std::string key = platform::asciiLower(platform::trimBlanks(item.substr(0, eq)));
            if (!has(pairs, key))
                pairs.emplace_back(std::move(key), platform::trimBlanks(item.substr(eq + 1)));
        }
        pos = end + 1;
    }
    return pairs;
}

std::string valueOf(const Pairs& pairs, std::string_view keyword) {
    const std::string key = platform::asciiLower(std::string(keyword));
    const auto found =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
    return found == pairs.end() ? std::string() : found->second;
}

bool has(const Pairs& pairs, std::string_view keyword) {
    const std::string key = platform::asciiLower(std::string(keyword));
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
}

} // namespace anyCase

namespace {

// A mode's strength, weakest first; -1 for a value the drivers do not know.
int encryptionStrength(const std::string& keyword, const std::string& mode) {
    return outside::keywords::encryptionStrength(keyword, platform::trimBlanks(mode));
}

} // namespace

bool asksLessEncryption(std::string_view text, const std::string& keyword,
                        const std::string& dataSourceMode) {
    const auto pairs = anyCase::pairsOf(text);
    if (!anyCase::has(pairs, keyword) || platform::trimBlanks(dataSourceMode).empty())
        return false;
    // A value the driver would not take is no promise of encryption either.
    return encryptionStrength(keyword, anyCase::valueOf(pairs, keyword)) <
           encryptionStrength(keyword, dataSourceMode);
}

// The checks run in this order and the first one that fails is returned. Example: " Sales" passes
// the control and separator checks and is refused for its leading blank.
std::string databaseNameProblem(const std::string& name) {
    if (name.empty())
        return "the database name is empty";
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return platform::isAsciiControl(static_cast<unsigned char>(c)); }))
        return "the database name holds a control character (a line break, a tab, ...)";
    if (name.find_first_of(";={}") != std::string::npos)
        return "the database name holds a character a connection string cannot take (; = { })";
    if (name.front() == ' ' || name.back() == ' ')
        return "the database name begins or ends with a blank, which the stored connection strings drop";
    return {};
}

std::pair<std::string, std::string> splitServer(const std::string& server) {
    const std::string trimmed = platform::trimBlanks(server);
    // An IPv6 address holds colons of its own: only the comma form names its port.
    const auto separator =
        trimmed.find(',') != std::string::npos || std::count(trimmed.begin(), trimmed.end(), ':') != 1
            ? trimmed.find(',')
            : trimmed.find(':');
    if (separator == std::string::npos)
        return {trimmed, ""};
    return {platform::trimBlanks(trimmed.substr(0, separator)),
            platform::trimBlanks(trimmed.substr(separator + 1))};
}

namespace {

std::vector<std::string> listed(const std::string& text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    // The loop also runs when pos equals the size, so an empty text or a trailing comma yields an
    // empty item, which is then dropped. Example: "a, ,b," gives [a, b].
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        if (std::string item = platform::trimBlanks(text.substr(pos, end - pos)); !item.empty())
            items.push_back(std::move(item));
        pos = end + 1;
    }
    return items;
}

// The options of a pqopt text ("port=5432,5433 target_session_attrs=... sslrootcert='/a b.crt'"), each
// "name=value" as written: separated by blanks outside quotes, as libpq reads them.
std::vector<std::string> libpqWords(const std::string& options) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < options.size()) {
        const std::size_t start = options.find_first_not_of(' ', pos);
        if (start == std::string::npos)
            break;
        std::size_t end = start;
        bool quoted = false;
        // A backslash skips the next character, so an escaped quote or blank neither toggles
        // quoting nor ends the word. Quotes stay in the word, and only the blank character
        // separates words, not tabs.
        for (; end < options.size() && (quoted || options[end] != ' '); ++end) {
            if (options[end] == '\\' && end + 1 < options.size())
                ++end;
            else if (options[end] == '\'')
                quoted = !quoted;
        }
        words.push_back(options.substr(start, end - start));
        pos = end;
    }
    return words;
}

bool namesOption(const std::string& word, const std::string& name) {
    // The match is case-sensitive, and the word must be longer than the name: "port=" matches with
    // an empty value, while "port" and "portx=1" do not.
    return word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0;
}

// The value of a libpq option in a pqopt text, and the text without it.
std::string libpqOption(const std::string& options, const std::string& name) {
    for (const std::string& word : libpqWords(options)) {
        if (namesOption(word, name))
            return word.substr(name.size() + 1);
    }
    return {};
}

std::string withoutLibpqOption(const std::string& options, const std::string& name) {
    std::string kept;
    for (const std::string& word : libpqWords(options)) {
        if (!namesOption(word, name))
            kept += (kept.empty() ? "" : " ") + word;
    }
    return kept;
}

} // namespace

std::vector<std::pair<std::string, std::string>> dataSourceServers(const std::string& dataSource) {
    const std::string key = std::string(outside::registry::REGPATH_ODBC_INI) + dataSource;
    const auto value = [&](const char* name) {
        return platform::trimBlanks(platform::RegistryStore::getValue(key, name).value_or(""));
    };
    std::vector<std::string> hosts = listed(value("Servername"));
    if (const std::string server = value("Server"); hosts.empty() && !server.empty())
        hosts.push_back(server);
    const std::string port = value("Port");
    const std::vector<std::string> ports = listed(port.empty() ? libpqOption(value("pqopt"), "port") : port);
    std::vector<std::pair<std::string, std::string>> servers;
    // A single port serves every host. Otherwise ports pair with hosts by position, and a host
    // past the end of the port list gets none. Example: Servername "a,b", no Port and pqopt
    // "port=5432,5433" give [(a,5432),(b,5433)].
    for (std::size_t i = 0; i < hosts.size(); ++i)
        servers.emplace_back(hosts[i], ports.size() == 1 ? ports.front() : i < ports.size() ? ports[i] : "");
    return servers;
}

std::string withSqlFormatLogin(std::string format, const std::string& user, const std::string& password,
                               const std::string& trustedConn) {
    using platform::vb::Replace;
    // The placeholders must be blanked before "User ID=;" and "Password=;" can match. Example:
    // "User ID='User ID';Password='Password';Trusted_Connection='yes';" becomes
    // "Trusted_Connection=Yes;" for trust "Yes", or "User ID=sa;Password=pw;" for sa and pw
    // without trust.
    if (platform::vb::UCase(trustedConn) == "YES") {
        format = Replace(format, "'yes'", trustedConn);
        format = Replace(format, "'User ID'", "");
        format = Replace(format, "User ID=;", "");
        format = Replace(format, "'Password'", "");
        return Replace(format, "Password=;", "");
    }
    format = Replace(format, "'User ID'", user);
    format = Replace(format, "'Password'", password);
    format = Replace(format, "'yes'", "");
    return Replace(format, "Trusted_Connection=;", "");
}

std::string sqlServerName(const std::string& host, const std::string& port) {
    return port.empty() ? host : host + "," + port;
}

std::string withFailoverPartner(const std::string& text, const std::string& partner) {
    // Every ";Initial Catalog=" gets the partner before it, and a text without that pair comes
    // back unchanged.
    return platform::vb::Replace(text,
                                 ";Initial Catalog=", ";Failover Partner=" + partner + ";Initial Catalog=");
}

std::string reachDataSource(const std::string& dataSource, const std::string& server,
                            const std::string& driverIfUnknown) {
    const std::string byName = "DSN=" + platform::odbcQuoteValue(dataSource) + ";";
    if (platform::trimBlanks(server).empty())
        return byName;
    const std::string key = std::string(outside::registry::REGPATH_ODBC_INI) + dataSource;
    const auto value = [&](const char* name) {
        return platform::trimBlanks(platform::RegistryStore::getValue(key, name).value_or(""));
    };
    const auto named = splitServer(server);
    const std::string& host = named.first;
    const std::string& port = named.second;
    // A port named in server wins. ownPort fills in only when server named none, and no Port pair
    // is written when both are empty.
    const auto onServer = [&host, &port](const std::string& ownPort) {
        std::string text = "Server=" + platform::odbcQuoteValue(host) + ";";
        if (const std::string use = port.empty() ? ownPort : port; !use.empty())
            text += "Port=" + platform::odbcQuoteValue(use) + ";";
        return text;
    };
    // A data source without a Driver value is treated as one that does not exist.
    if (value("Driver").empty()) {
        // No such data source: the driver named for that case, else the driver manager's own refusal.
        if (driverIfUnknown.empty())
            return byName;
        return "DRIVER={" + driverIfUnknown + "};" + onServer("");
    }
    // The data source's own servers: the list libpq takes in "Servername" (or its "Server"), and the
    // product's own "Server", the first of them.
    const std::vector<std::pair<std::string, std::string>> servers = dataSourceServers(dataSource);
    // This port is compared with the data source's Server value and added when the named server
    // gives none: the first listed server's port, else the Port value.
    const std::string firstPort = servers.empty() ? value("Port") : servers.front().second;
    bool own = false;
    // Example: with Servername "a,b" and ports 5432 and 5433, "B:5433" and "b" both match a listed
    // host (ignoring case), so the result is the DSN text. "b:5432" matches no listed pair.
    for (const auto& [ownHost, ownPort] : servers)
        own = own || (platform::asciiEqualsIgnoringCase(host, ownHost) && (port.empty() || port == ownPort));
    if (!own && platform::asciiEqualsIgnoringCase(host, value("Server")))
        own = port.empty() || port == firstPort;
    if (own)
        return byName;
    // Another server: the data source's driver and settings (its encryption among them) on that one,
    // without the ports of its own list.
    std::string text = "DRIVER={" + value("Driver") + "};";
    // Every other value is copied under its own name and quoted, so settings such as encryption go
    // along. Host, port, address and database are left to onServer and the caller, and pqopt loses
    // only its port option.
    for (const std::string& name : platform::RegistryStore::valueNames(key)) {
        const std::string lower = platform::asciiLower(name);
        if (lower == "driver" || lower == "description" || lower == "server" || lower == "servername" ||
            lower == "port" || lower == "address" || lower == "database")
            continue;
        const std::string setting =
            lower == "pqopt" ? withoutLibpqOption(value("pqopt"), "port") : value(name.c_str());
        text += name + "=" + platform::odbcQuoteValue(setting) + ";";
    }
    return text + onServer(firstPort);
}

} // namespace varnel::connection
