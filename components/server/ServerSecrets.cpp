#include "components/server/ServerSecrets.h"

#include "platform/system/DynamicLibrary.h"
#include "platform/vb/Error.h"

#include <libpq-fe.h>
#include <sodium.h>

#include <array>
#include <exception>
#include <memory>

namespace varnel::components {

namespace {

// libpq, loaded when a verifier is first made (login-admin's work): a sign-on does not load it, nor the
// TLS, LDAP and Kerberos libraries it brings, when it starts.
struct Libpq {
    platform::DynamicLibrary library{"libpq.so.5"};
    decltype(&PQconnectStart) connectStart = library.function<decltype(&PQconnectStart)>("PQconnectStart");
    decltype(&PQfinish) finish = library.function<decltype(&PQfinish)>("PQfinish");
    decltype(&PQencryptPasswordConn) encryptPassword =
        library.function<decltype(&PQencryptPasswordConn)>("PQencryptPasswordConn");
    decltype(&PQerrorMessage) errorMessage = library.function<decltype(&PQerrorMessage)>("PQerrorMessage");
    decltype(&PQfreemem) freemem = library.function<decltype(&PQfreemem)>("PQfreemem");
};

const Libpq& libpq() {
    try {
        static const Libpq loaded;
        return loaded;
    } catch (const std::exception& e) {
        throw platform::Error(platform::errnum::Automation,
                              std::string("No password verifier could be made: ") + e.what());
    }
}

} // namespace

void ensureSodium() {
    if (sodium_init() < 0)
        throw platform::Error(platform::errnum::CannotCreateObject, "The password library cannot start");
}

std::string randomHex(std::size_t bytes) {
    ensureSodium();
    std::array<unsigned char, 32> raw{};
    randombytes_buf(raw.data(), bytes);
    std::array<char, 65> text{};
    sodium_bin2hex(text.data(), text.size(), raw.data(), bytes);
    return std::string(text.data());
}

std::string scramVerifier(const std::string& password, const std::string& user) {
    const Libpq& pq = libpq();
    // NOTE: PQencryptPasswordConn wants a connection object only for its error text; one made from
    // options that do not parse never touches the network.
    const std::unique_ptr<PGconn, decltype(pq.finish)> offline(pq.connectStart("varnel_offline=1"),
                                                               pq.finish);
    if (!offline)
        throw platform::Error(platform::errnum::Automation, "Out of memory while making a password verifier");
    char* verifier = pq.encryptPassword(offline.get(), password.c_str(), user.c_str(), "scram-sha-256");
    if (!verifier)
        throw platform::Error(platform::errnum::Automation,
                              std::string("No password verifier could be made: ") +
                                  pq.errorMessage(offline.get()));
    std::string text = verifier;
    pq.freemem(verifier);
    return text;
}

} // namespace varnel::components
