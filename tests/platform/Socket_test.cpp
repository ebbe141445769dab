// The client socket over loopback: addresses, whole sends and receives, and waits that end
// by their step, their deadline or a cancel flag.
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <gmock/gmock.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sonavix {
namespace {

using namespace std::chrono_literals;

TEST(Socket, NumericAddressesNeedNoLookup)
{
    const auto address = resolveIPv4("10.1.2.3");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(ntohl(address->s_addr), 0x0A010203u);
    EXPECT_EQ(ntohl(resolveIPv4("255.255.255.255")->s_addr), 0xFFFFFFFFu);
    EXPECT_FALSE(resolveIPv4("").has_value());
}

// A listening socket on 127.0.0.1 whose one accepted peer the test drives by hand.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    Listener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

TEST(Socket, SendsAndReceivesWholeBlocksUntilThePeerCloses)
{
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port, SocketWait{}));
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const std::string big(1 << 20, 'x'); // more than the buffers hold: sends must wait
    std::thread reader([peer, &big] {
        std::string got(big.size(), 0);
        size_t n = 0;
        while (n < got.size()) {
            const ssize_t r = ::recv(peer, got.data() + n, got.size() - n, 0);
            if (r <= 0)
                break;
            n += static_cast<size_t>(r);
        }
        EXPECT_EQ(got, big);
        ::send(peer, "abc", 3, 0);
        ::close(peer);
    });
    EXPECT_EQ(socket.sendAll(big.data(), big.size(), SocketWait{}), big.size());
    char buffer[8] = {};
    EXPECT_EQ(socket.receiveExactly(buffer, 8, SocketWait{}), 3u) << "the peer closed after 3";
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(socket.receiveSome(buffer, 8, SocketWait{}), 0);
    reader.join();
}

TEST(Socket, WaitsEndByStepDeadlineOrCancel)
{
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port, SocketWait{}));
    const int peer = ::accept(listener.fd, nullptr, nullptr); // never sends
    char c;
    SocketWait wait;
    wait.step = 50ms;
    EXPECT_EQ(socket.receiveSome(&c, 1, wait), -1);
    wait.step = 60s;
    wait.deadline = std::chrono::steady_clock::now() + 50ms;
    EXPECT_EQ(socket.receiveSome(&c, 1, wait), -1);
    std::atomic<bool> cancel{true};
    SocketWait cancelled;
    cancelled.cancel = &cancel;
    EXPECT_EQ(socket.receiveSome(&c, 1, cancelled), -1);
    EXPECT_FALSE(Socket().connect("127.0.0.1", listener.port, cancelled));
    ::close(peer);
}

} // namespace
} // namespace sonavix
