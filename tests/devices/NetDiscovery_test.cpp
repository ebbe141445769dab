/*
 * Tests how players on the network are found. A scan sends out a datagram naming an address and a
 * port, and a player answers by connecting to that port over TCP with its name, port and address.
 * The fixture points the datagrams at a DatagramCatcher and puts the listener on a free loopback
 * port, so the test itself can act as the player. AttachCounter shows when an answer has become a
 * device.
 */
#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "tests/devices/DeviceFixture.h"
#include "tests/devices/FakePlayer.h"
#include "tests/support/RecordingListener.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

class AttachCounter : public RecordingListener {
public:
    // Atomic because the test polls it while the listener may be reporting from another thread.
    std::atomic<int> attached{0};
    void deviceAttached(DeviceThunk*, ListenerContext) override { ++attached; }
};

// A UDP socket on a free port that takes datagrams sent to loopback addresses.
class DatagramCatcher {
public:
    DatagramCatcher()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~DatagramCatcher() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // The next datagram, or empty after the wait.
    std::string next(int waitMs)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0)
            return {};
        char text[2048];
        const ssize_t got = ::recv(fd_, text, sizeof text, 0);
        return got > 0 ? std::string(text, size_t(got)) : std::string();
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The port is passed in host order and the address in network order, as inet_pton leaves it; the
// protocol functions turn both into the numbers that are sent as decimal text.
std::string answerText(const std::string& name, const std::string& ip, uint16_t port)
{
    in_addr address{};
    inet_pton(AF_INET, ip.c_str(), &address);
    return "<PCLinkServer><name>" + name + "</name><Port>" +
           std::to_string(protocolPortValue(port)) + "</Port><IP>" +
           std::to_string(protocolAddressValue(address.s_addr)) + "</IP></PCLinkServer>";
}

// Gives up after 300 waits of 50 ms, about 15 s. The condition is checked once more at the end, so
// a change during the last wait still counts.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 300 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

class NetDiscoveryTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        NetDiscoverySettings settings;
        settings.destination = sockaddr_in{};
        settings.destination->sin_family = AF_INET;
        inet_pton(AF_INET, "127.255.255.255", &settings.destination->sin_addr);
        settings.destination->sin_port = htons(catcher.port());
        settings.listen.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose; listenPort() tells which port it became.
        settings.listen.sin_port = 0;
        players().setSettings(settings);
    }
    void TearDown() override
    {
        // The listener is stopped before the fixture's members go, since an answer taken later
        // would be reported to a destroyed counter.
        players().stopListener();
        players().setSettings(NetDiscoverySettings());
        DeviceTest::TearDown();
    }
    DatagramCatcher catcher;
    AttachCounter listener;
};

TEST_F(NetDiscoveryTest, WithoutThePlayerTypeNothingIsSentOrHeard)
{
    registry().scanAll(&listener);
    EXPECT_EQ(catcher.next(300), "");
    // No player factory is registered here, so the scan has nobody to announce for, and port 0
    // means that no listener was started.
    EXPECT_EQ(players().listenPort(), 0);
}

TEST_F(NetDiscoveryTest, ScansAnnounceAndAnswersConnect)
{
    registry().registerFactory(players());
    registry().scanAll(&listener);
    const uint16_t port = players().listenPort();
    ASSERT_NE(port, 0);
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    EXPECT_EQ(catcher.next(5000), discoveryText(loopback.s_addr, port));
    registry().scanAll(&listener);
    EXPECT_EQ(catcher.next(5000), discoveryText(loopback.s_addr, port));
    EXPECT_EQ(players().listenPort(), port); // one listener for both scans

    // A connection that says nothing is given up and the next answer is still taken; an
    // answer naming another address than its sender's is ignored.
    const int silent = connectTo(port);
    const int foreign = connectTo(port);
    sendText(foreign, answerText("Elsewhere", "10.1.2.3", 8080));
    ::shutdown(foreign, SHUT_WR);
    const int real = connectTo(port);
    // Closing only the sending side below marks the end of the answer.
    sendText(real, answerText("Den", "127.0.0.1", 8080));
    ::shutdown(real, SHUT_WR);
    ASSERT_TRUE(waitFor([&] { return listener.attached > 0; }));
    ::close(silent);
    ::close(foreign);
    ::close(real);
    const auto devices = registry().devices();
    // One device only: neither the silent connection nor the foreign answer made one.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->displayName(), u"Den");
    EXPECT_TRUE(devices[0]->connected);
}

} // namespace
} // namespace sonavix::test
