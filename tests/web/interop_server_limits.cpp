// The services server against peers that open many connections and trickle their requests in:
// one address cannot fill the server, and a request that never ends is cut though its peer is
// never idle. Slow by nature: the cut comes after the server's whole-request deadline.
#include "tests/web/SlowClients.h"
#include "tests/web/WebTestSupport.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits up to the time given for the condition; whether it came true.
template <typename Condition> bool eventually(Clock::duration within, Condition condition)
{
    const auto until = Clock::now() + within;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ServerLimits, TricklingConnectionsFromOneAddressNeitherBlockOthersNorLast)
{
    RunningServer running(nullptr, {});
    ASSERT_TRUE(running.started);
    const auto opened = Clock::now();
    SlowClients slow(running.port(), 1000, kOtherLoopback, std::chrono::milliseconds(100), false);

    // The address gets its share of the connections; the rest are turned away at once.
    EXPECT_TRUE(eventually(std::chrono::seconds(3), [&] { return slow.open() <= 128; }))
        << slow.open();
    EXPECT_GT(slow.open(), 0);

    // Another client is served within a second, again and again while they trickle on.
    for (int i = 0; i < 5; ++i) {
        const auto asked = Clock::now();
        RawConnection connection(running.port(), 1);
        connection.send("GET / HTTP/1.0\r\n\r\n");
        RawAnswer answer = parseRawAnswer(connection.readAll());
        EXPECT_FALSE(connection.timedOut) << i;
        EXPECT_EQ(answer.status(), 200) << i;
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // Still sending, the tricklers are cut once their requests are 10 s late.
    EXPECT_GT(slow.open(), 0) << "cut before the deadline";
    EXPECT_TRUE(eventually(std::chrono::seconds(15), [&] { return slow.open() == 0; }))
        << slow.open();
    EXPECT_GE(Clock::now() - opened, std::chrono::seconds(9));
}

} // namespace
} // namespace sonavix::test
