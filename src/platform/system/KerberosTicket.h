#pragma once
// The Kerberos ticket of this process's user, as GSSAPI finds it in the credential cache
// (KRB5CCNAME, else the user's default cache): what a trusted connection proves the user with.

#include <string>

namespace varnel::platform {

struct KerberosTicket {
    enum class State { Valid, Missing, Expired };
    State state = State::Missing;
    std::string principal; // "name@REALM" of a valid ticket
    std::string detail;    // GSSAPI's own words when there is none
};

KerberosTicket kerberosTicket();

} // namespace varnel::platform
