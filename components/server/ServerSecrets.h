#pragma once
// Secrets made on this side of the server: random ones (a workstation login's password, an enrolment
// token), and the SCRAM verifier the server keeps of a password, so that the password never reaches it.

#include <cstddef>
#include <string>

namespace varnel::components {

// Throws when the random source cannot start.
void ensureSodium();

// bytes (at most 32) random bytes as lower-case hex digits.
std::string randomHex(std::size_t bytes);

// The SCRAM-SHA-256 verifier of a password, as the server keeps it and psql's \password sends it.
std::string scramVerifier(const std::string& password, const std::string& user);

} // namespace varnel::components
