#pragma once
// What login-admin asks of the person who runs it: passwords (and other secrets) on standard input, never
// on the command line, unseen when typed at a terminal; and the administrator of a server environment.

#include "components/server/ServerSignOnSchema.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel::admin {

// One line of standard input; from a terminal the prompt is shown and the typing is not.
std::string readPassword(const std::string& prompt = "Password: ");

// The administrator of a server environment: --user NAME [--trusted] among the words after the command,
// which are taken out; his password is read then (not with --trusted, where his Kerberos ticket proves
// him). nullopt in an environment over local files; a server without --user is refused (ok false, the
// reason on standard error).
struct AdminChoice {
    bool ok = true;
    std::optional<components::DatabaseLogin> admin;
};
AdminChoice adminOf(std::vector<std::string>& words);

} // namespace varnel::admin
