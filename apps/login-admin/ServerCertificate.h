#pragma once
// The certificate a PostgreSQL server (or a pooler in front of one) shows in its TLS handshake, read
// for its expiry: the handshake alone, after the protocol's request for TLS; no login, no statement.

#include <chrono>
#include <string>

namespace varnel::admin {

struct ServerCertificate {
    bool read = false;
    std::string problem;          // why it could not be read
    std::chrono::seconds left{0}; // until it expires; negative once it has
};

// Within timeout for the connect and for each answer.
ServerCertificate serverCertificate(const std::string& host, const std::string& port,
                                    std::chrono::seconds timeout);

} // namespace varnel::admin
