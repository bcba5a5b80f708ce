#pragma once
// A database call that ends on this process's own clock. NOTE: a server that stalls after the connect
// (a stopped backend, a proxy that stops forwarding) still acknowledges every TCP segment, so neither
// the driver's timeouts nor TCP keepalives end the wait. When a deadline passes, the call's sockets are
// shut down under the driver, whose blocked read then fails at once; the connection is lost, the
// process goes on.

#include <chrono>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace varnel::platform {

// One TCP socket of this process, by descriptor and inode: a descriptor closed meanwhile may name
// another file by the time it is shut down.
struct NetworkSocket {
    int fd = -1;
    ino_t inode = 0;
};

// The TCP sockets (IPv4 and IPv6 streams) this process holds open now.
std::vector<NetworkSocket> networkSockets();

class CallDeadline {
public:
    // After limit (none when zero) the sockets given are shut down, and with opensSockets also those
    // the process opened since the deadline began (what a connect under way has opened).
    CallDeadline(std::chrono::milliseconds limit, std::vector<NetworkSocket> sockets, bool opensSockets);
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    // Whether the time ran out (and the sockets were shut down).
    bool expired() const;
    // The TCP sockets the process opened since the deadline began and still holds.
    std::vector<NetworkSocket> openedSockets() const;

    struct Watch;

private:
    std::unique_ptr<Watch> watch_;
};

} // namespace varnel::platform
