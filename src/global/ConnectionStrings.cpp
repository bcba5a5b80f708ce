/*
 * Pulls values out of connection strings with the 1-based InStr and Mid, taking the first
 * occurrence of a keyword and the text up to a delimiter. valueOf and databaseValueOf serve
 * parseConnectOut, which reads a driver's output string. storedValueOf serves
 * splitStoredConnectionString, which reads the stored string; its names are given without "=", and
 * its end rule differs.
 */
#include "global/ConnectionStrings.h"

#include "global/VbStrings.h"

namespace varnel::global {

using vb::InStr;
using vb::Mid;

namespace {

// The value after keyword up to the next ";" or the end; nullopt when the keyword is absent.
std::optional<std::string> valueOf(std::string_view text, std::string_view keyword) {
    const std::int64_t at = InStr(1, text, keyword);
    if (at == 0)
        return std::nullopt;
    // For example, in "DSN=Foo;UID=sa", "DSN=" is at 1, start is 5 and ";" is at 8, so Mid(text,
    // 5, 3) gives "Foo".
    const std::int64_t start = at + static_cast<std::int64_t>(keyword.size());
    const std::int64_t end = InStr(start, text, ";");
    return end == 0 ? Mid(text, start) : Mid(text, start, end - start);
}

// InitConnectionString's search for one name: the text from just after "name=" up to the ";" found from
// the name on. A name with no ";" after it leaves the value alone.
enum class Stored { Absent, Unended, Found };

Stored storedValueOf(std::string_view stored, std::string_view name, std::string& value) {
    const std::int64_t at = InStr(1, stored, name);
    if (at == 0)
        return Stored::Absent;
    const std::int64_t end = InStr(at, stored, ";");
    if (end == 0)
        return Stored::Unended;
    // The +1 steps over the "=" after the name. For "User ID=sa;", at is 1, start is 9 and end is
    // 11, so Mid gives "sa".
    const std::int64_t start = at + static_cast<std::int64_t>(name.size()) + 1;
    value = Mid(stored, start, end - start);
    return Stored::Found;
}

} // namespace

std::optional<std::string> databaseValueOf(std::string_view text) {
    constexpr std::string_view keyword = "DATABASE=";
    const std::int64_t at = InStr(1, text, keyword);
    if (at == 0)
        return std::nullopt;
    const std::int64_t start = at + static_cast<std::int64_t>(keyword.size());
    // The delimiters are tried in turn, not the nearest first: in "DATABASE=ab cd;x", the ";" at
    // 15 wins over the blank at 12, giving "ab cd".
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

void splitStoredConnectionString(std::string_view stored, StoredConnectionValues& values) {
    storedValueOf(stored, "User ID", values.userId);
    storedValueOf(stored, "Password", values.password);
    // "No" is set only when the name is absent; a name with no ";" after it keeps the earlier
    // value.
    if (storedValueOf(stored, "Trusted_Connection", values.trustedConn) == Stored::Absent)
        values.trustedConn = "No";
    std::string database;
    // A local string is used so that only a found value, trimmed, replaces the database; absent
    // and unended names both leave it as it was.
    if (storedValueOf(stored, "Initial Catalog", database) == Stored::Found)
        values.database = vb::Trim(database);
    // Unlike the other names, an absent Data Source clears the server, so no server from an
    // earlier string remains.
    if (storedValueOf(stored, "Data Source", values.server) == Stored::Absent)
        values.server.clear();
}

} // namespace varnel::global
