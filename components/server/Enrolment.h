#pragma once
// Workstations enrolled without the administrator's password. The administrator issues one-time tokens;
// each is a login of its own on the server (varnel_en_..., a member of varnel_enrolment) whose password
// is the token's secret, kept by the server as a SCRAM verifier only and valid until the token expires.
// The workstation's init signs in with it (SCRAM: the secret never travels, nor reaches a log) and calls
// an owner-run function that makes the workstation's own login, once: the token's login may not sign in
// again.

#include "components/server/ServerSignOnSchema.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// The role of the tokens' logins (one on the whole server).
inline constexpr const char* kEnrolmentRole = "varnel_enrolment";

// Creates or replaces, in the connected database (its schema's owner, in installServerSignOn's
// transaction, with the functions' search path), the tokens' table, their role and the enrolment function.
void installEnrolment(platform::OdbcConnection& db, const std::string& path);

// The longest a token may wait for its workstation.
inline constexpr std::chrono::hours kLongestTokenLife{24 * 90};

// count new tokens for the environment's product database on its server, valid for lifetime, issued by
// the administrator; the used and expired ones of that database go first. notes says what the server may
// keep of them in its log where that could not be kept off.
std::vector<std::string> issueEnrolmentTokens(const DatabaseLogin& admin, int count,
                                              std::chrono::seconds lifetime, std::vector<std::string>& notes);

// The login a token signs in as (its name and its secret); nullopt when the text is no token.
std::optional<DatabaseLogin> enrolmentTokenLogin(const std::string& token);

// Whether a connection error is the server refusing a token's login: unknown, used or expired.
bool isTokenRefused(const platform::OdbcError& error);
inline constexpr const char* kTokenRefused =
    "the enrolment token is unknown, used or expired: ask the administrator for a new one (login-admin "
    "enroll)";

// On a connection signed in with a token: the workstation's own login, made on the server by the
// enrolment function, which takes the token once. Returns the login with its password.
DatabaseLogin enrolWorkstation(platform::OdbcConnection& db, std::vector<std::string>& notes);

} // namespace varnel::components
