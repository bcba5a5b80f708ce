#pragma once
// What would stop the environment this process uses from working, or leave it unsafe, before an
// operator finds out: each finding names what needs the administrator; a sound environment has none.

#include <string>
#include <vector>

namespace varnel::admin {

struct Finding {
    std::string check;   // a short name: unreachable, workstation-login, pooler-login, tls-mode, certificate,
                         // schema-version, statement-log, schema-open, database
    std::string problem; // one line for the administrator
};

// On a server: the server reached within the product's timeouts as the workstation login (through the
// pooler the environment names, which must know that login), the encryption of its connections and the
// days left on the server's certificate, the schema's version, the server's settings that would log the
// sign-on's parameters for that login, and the product's schemas others may create in. Over local
// files: the product database opens and holds this release's schema.
std::vector<Finding> checkEnvironment();

// Days left before a certificate expires under which it needs the administrator.
inline constexpr int kCertificateWarningDays = 30;

} // namespace varnel::admin
