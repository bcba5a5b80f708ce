/*
 * Recognises a request for a Kerberos (GSSAPI) trusted connection, keeps that request in the
 * driver's output string, and turns a failed trusted connect's driver message into advice for the
 * user. trustedConnectionAdvice looks at the workstation's ticket first, missing and then expired,
 * because no driver message can be read rightly without a usable ticket. Only when the ticket is
 * neither missing nor expired does it match the driver's text, in this order: GSSAPI refusal, a
 * demand for a password, a SQL Server login failure. withTrustedConnectionAdvice puts any advice
 * in front of the driver's unchanged message.
 */
#include "connection/TrustedConnection.h"

#include "platform/system/KerberosTicket.h"
#include "platform/vb/Text.h"

namespace varnel::connection {

namespace {

// The login named in libpq's "GSSAPI authentication failed for user "NAME"".
std::string refusedLogin(const std::string& message) {
    // For a message with 'failed for user "dbo"' in it, the login returned is dbo. The result is
    // empty when the marker is absent or the closing quote is missing, for example in a truncated
    // message.
    const std::string marker = "authentication failed for user \"";
    const auto start = message.find(marker);
    if (start == std::string::npos)
        return {};
    const auto end = message.find('"', start + marker.size());
    return end == std::string::npos ? std::string()
                                    : message.substr(start + marker.size(), end - start - marker.size());
}

} // namespace

bool asksTrustedConnection(std::string_view connectionString) {
    return asksTrustedConnection(anyCase::pairsOf(connectionString));
}

bool asksTrustedConnection(const anyCase::Pairs& pairs) {
    // The value is lowered before the comparison, so "YES" and "Yes" count as a request, while
    // "true" or "1" do not.
    return platform::asciiLower(anyCase::valueOf(pairs, "trusted_connection")) == "yes";
}

std::string keepTrustedConnection(std::string_view asked, std::string completed) {
    // The output is returned as it is when the request was not trusted, or when the output already
    // names Trusted_Connection with any value. This means the keyword is never named twice.
    if (!asksTrustedConnection(asked) || anyCase::has(anyCase::pairsOf(completed), "trusted_connection"))
        return completed;
    // A semicolon is added only when the text does not already end with one, so "DSN=x" becomes
    // "DSN=x;Trusted_Connection=Yes;". An empty output becomes just the pair.
    if (!completed.empty() && completed.back() != ';')
        completed += ';';
    return completed + "Trusted_Connection=Yes;";
}

std::string trustedConnectionAdvice(const std::string& driverMessage) {
    using State = platform::KerberosTicket::State;
    const platform::KerberosTicket ticket = platform::kerberosTicket();
    if (ticket.state == State::Missing)
        return "no Kerberos ticket for the trusted connection: get one with kinit (or log on to the "
               "workstation through the directory), then try again" +
               (ticket.detail.empty() ? std::string() : "; GSSAPI says: " + ticket.detail);
    if (ticket.state == State::Expired)
        return "the Kerberos ticket for the trusted connection has expired: renew it with kinit, then try "
               "again";
    // This check is case-insensitive. The refused login is taken from the same message, and if it
    // cannot be found the advice names "the login asked for" instead.
    if (platform::asciiContainsIgnoringCase(driverMessage, "gssapi authentication failed")) {
        const std::string login = refusedLogin(driverMessage);
        return "the server does not let the Kerberos principal " + ticket.principal + " sign on as " +
               (login.empty() ? "the login asked for" : login) +
               ": map the principal to that login in the server's pg_ident.conf";
    }
    if (platform::asciiContainsIgnoringCase(driverMessage, "no password supplied") ||
        platform::asciiContainsIgnoringCase(driverMessage, "password authentication failed"))
        return "the server asked for a password, not for the Kerberos ticket of " + ticket.principal +
               ": its pg_hba.conf needs a gss line (hostgssenc ... gss) for this login and database";
    // SQL Server's answer to a principal it has no login for.
    if (platform::asciiContainsIgnoringCase(driverMessage, "login failed"))
        return "the server refused the Kerberos principal " + ticket.principal +
               ": it needs a login on the server with the rights of the workstation login";
    return {};
}

std::string withTrustedConnectionAdvice(const std::string& driverMessage) {
    const std::string advice = trustedConnectionAdvice(driverMessage);
    // The advice comes first and the driver's text follows in parentheses. When there is no
    // advice, the message is returned unchanged.
    return advice.empty() ? driverMessage : advice + " (" + driverMessage + ")";
}

} // namespace varnel::connection
