// The deadline of a call that waits on a peer that stalls: the connection's sockets are shut down under
// the blocked call once the time is up, and only those.

#include "platform/system/CallDeadline.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace varnel::platform;
using namespace std::chrono_literals;

namespace {

// A listening socket on the loopback address that takes connections and never writes: a peer that still
// acknowledges but never answers.
class StalledPeer {
public:
    StalledPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address_;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length) != 0)
            throw std::runtime_error("no listening socket");
    }
    ~StalledPeer() { ::close(listener_); }
    StalledPeer(const StalledPeer&) = delete;
    StalledPeer& operator=(const StalledPeer&) = delete;

    // A connected client socket of this process.
    int connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0)
            throw std::runtime_error("no connection");
        return fd;
    }

private:
    int listener_ = -1;
    sockaddr_in address_{};
};

NetworkSocket find(int fd) {
    for (const NetworkSocket& socket : networkSockets())
        if (socket.fd == fd)
            return socket;
    return {};
}

// How long a read on fd waits: until the peer writes (never) or the socket is shut down.
std::chrono::milliseconds readWait(int fd) {
    const auto start = std::chrono::steady_clock::now();
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the shut socket reads as ended";
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

TEST(CallDeadline, ShutsTheCallsSocketsWhenTheTimeIsUpAndOnlyThen) {
    const StalledPeer peer;
    const int connection = peer.connect();
    const int bystander = peer.connect();
    ASSERT_NE(find(connection).inode, 0u) << "a TCP socket of this process is found";
    {
        const CallDeadline deadline(300ms, {find(connection)}, false);
        const auto waited = readWait(connection);
        EXPECT_TRUE(deadline.expired());
        EXPECT_GE(waited, 250ms);
        EXPECT_LT(waited, 5s);
    }
    // A deadline that ends before its time touches nothing.
    { const CallDeadline unused(50ms, {find(bystander)}, false); }
    std::this_thread::sleep_for(150ms);
    char byte = 0;
    EXPECT_EQ(::recv(bystander, &byte, 1, MSG_DONTWAIT), -1) << "still open, nothing to read";
    EXPECT_EQ(errno, EAGAIN);
    ::close(connection);
    ::close(bystander);
}

TEST(CallDeadline, AConnectUnderWayLosesTheSocketsItOpenedNotTheOnesBefore) {
    const StalledPeer peer;
    const int before = peer.connect();
    const CallDeadline deadline(300ms, {}, true);
    const int opened = peer.connect();
    ASSERT_EQ(deadline.openedSockets().size(), 1u);
    EXPECT_EQ(deadline.openedSockets().front().fd, opened);
    readWait(opened);
    EXPECT_TRUE(deadline.expired());
    char byte = 0;
    EXPECT_EQ(::recv(before, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(before);
    ::close(opened);
}
