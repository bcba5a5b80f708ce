/*
 * Reads the expiry of a server's certificate without signing on. connected opens a TCP socket to
 * the first of the host's addresses that accepts. serverCertificate sends the protocol's request
 * for TLS, runs a client handshake on that socket and measures the time from now to the
 * certificate's end date. Every failure comes back as an unread ServerCertificate with its reason,
 * and the unique_ptr deleters free the address list, context, session and certificate on each
 * return.
 */
#include "login-admin/ServerCertificate.h"

#include "platform/system/FileDescriptor.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace varnel::admin {

namespace {

struct FreeAddresses {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
struct FreeContext {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct FreeSession {
    void operator()(SSL* session) const { SSL_free(session); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

ServerCertificate unread(std::string problem) {
    ServerCertificate certificate;
    certificate.problem = std::move(problem);
    return certificate;
}

std::string tlsError() {
    // Takes the oldest error in OpenSSL's queue. When none is queued, the handshake ended without
    // a TLS error and is read as the server closing it.
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return "the server ended the handshake";
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

// A socket connected to one of the host's addresses, each waited on for timeout at most.
int connected(const std::string& host, const std::string& port, std::chrono::seconds timeout,
              std::string& problem) {
    addrinfo hints{};
    // The address family is left unspecified, so IPv4 and IPv6 addresses are both tried in the
    // resolver's order, and problem keeps the last connect failure.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        problem = "the server's name does not resolve: " + std::string(gai_strerror(status));
        return -1;
    }
    const std::unique_ptr<addrinfo, FreeAddresses> addresses(found);
    const timeval wait{static_cast<time_t>(timeout.count()), 0};
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0)
            continue;
        // The wait of every connect, send and receive on it.
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            return fd;
        problem = "the server cannot be reached: " + std::string(std::strerror(errno));
        ::close(fd);
    }
    return -1;
}

} // namespace

ServerCertificate serverCertificate(const std::string& host, const std::string& port,
                                    std::chrono::seconds timeout) {
    std::string problem;
    const platform::FileDescriptor socket(connected(host, port, timeout, problem));
    if (!socket.valid())
        return unread(problem);
    // The protocol's SSLRequest: its length and code, big-endian; a server that takes TLS answers 'S'.
    constexpr std::array<unsigned char, 8> request{0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
    char answer = 0;
    // MSG_NOSIGNAL keeps a server that has closed the socket from raising SIGPIPE, and only one
    // byte is read as the answer.
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        ::recv(socket.get(), &answer, 1, 0) != 1)
        return unread("the server did not answer the request for TLS");
    if (answer != 'S')
        return unread("the server takes no TLS connection");

    const std::unique_ptr<SSL_CTX, FreeContext> context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return unread(tlsError());
    // Only its dates are read here: the connections of the environment check the certificate itself.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    const std::unique_ptr<SSL, FreeSession> session(SSL_new(context.get()));
    if (!session || SSL_set_fd(session.get(), socket.get()) != 1)
        return unread(tlsError());
    // The host name is sent in the handshake, so a server or pooler that picks its certificate by
    // name shows the one for this host.
    SSL_set_tlsext_host_name(session.get(), host.c_str());
    if (SSL_connect(session.get()) != 1)
        return unread("the TLS handshake failed: " + tlsError());
    const std::unique_ptr<X509, FreeCertificate> certificate(SSL_get1_peer_certificate(session.get()));
    if (!certificate)
        return unread("the server showed no certificate");
    int days = 0;
    int seconds = 0;
    // A null start compares with now, and days and seconds share a sign. So 2 days and 3600
    // seconds give 176400 seconds, and -2 days and -3600 seconds give -176400.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(certificate.get())) != 1)
        return unread("the certificate's end date cannot be read");
    SSL_shutdown(session.get());
    ServerCertificate read;
    read.read = true;
    read.left = std::chrono::seconds(static_cast<long long>(days) * 86400 + seconds);
    return read;
}

} // namespace varnel::admin
