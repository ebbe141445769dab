// The kept-open connection: configuration, the 300-second rule, transfer errors, the busy
// flag, closing and cancelling, against servers on 127.0.0.1.
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "tests/server/LoopbackServer.h"
#include "tests/server/ServerFixture.h"

#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <optional>
#include <thread>
#include <vector>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Requests in these tests are a length byte and that many bytes; the server answers with
// those bytes. Gives false when the connection ended first.
bool echoOne(int fd)
{
    // One byte limits a request to 255 bytes, which is plenty for these tests. A length of 0 is
    // valid and is answered with an empty frame.
    uint8_t length = 0;
    Bytes body;
    if (!test::readAll(fd, &length, 1))
        return false;
    body.resize(length);
    if (!test::readAll(fd, body.data(), length))
        return false;
    // The answer has a different frame from the request: four length bytes, high byte first, then
    // the content. "abc" goes back as 00 00 00 03 61 62 63.
    const Bytes answer = test::framed(body);
    return test::writeAll(fd, answer.data(), answer.size());
}

void echoAll(int fd)
{
    // Stays with one connection until the client closes it. A second connection to the same server
    // gets no answer before that, which is why some tests close one endpoint before they use the
    // other.
    while (echoOne(fd)) {
    }
}

// Reads until the client closes.
void drain(int fd)
{
    char c;
    // recv gives 0 when the client closes and a negative value on an error; both end the loop.
    while (::recv(fd, &c, 1, 0) > 0) {
    }
}

std::string local(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

class ServerConnectionTest : public test::ServerTest {
protected:
    // Endpoint 1 is the song server, 2 the recommendation server; any other number is tried
    // as it is.
    std::optional<Bytes> exchange(const Bytes& request, int endpoint = 1,
                                  const std::atomic<bool>* cancel = nullptr)
    {
        // The result has two kinds of nothing: nullopt when no answer came, and an empty vector
        // when the server sent an answer of length 0.
        return client.exchange(request, static_cast<Endpoint>(endpoint), cancel);
    }
};

TEST_F(ServerConnectionTest, KeptOpenConnectionCarriesEveryExchangeAndEmptyAnswers)
{
    LoopbackServer server(echoAll);
    // The address can be set after the client was built, because the client works on the fixture's
    // settings object itself.
    settings.setServerAddress(local(server.port()));
    EXPECT_EQ(exchange({3, 'a', 'b', 'c'}), (Bytes{'a', 'b', 'c'}));
    const auto empty = exchange({0});
    // The next line dereferences the optional, so a missing answer has to stop the test here.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(exchange({1, 'x'}), (Bytes{'x'}));
    // Three exchanges, one of them with an empty answer, went over a single accepted connection.
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(ServerConnectionTest, EndpointWithoutHostIsNotConfigured)
{
    LoopbackServer server(echoAll);
    // The text before the colon is empty while the port is that of a live server, so only the
    // absent host can be the reason for the refusal.
    settings.setServerAddress(":" + std::to_string(server.port()));
    settings.setIdeasServerAddress(":" + std::to_string(server.port()));
    EXPECT_EQ(settings.endpoint(Endpoint::SongServer).port, server.port());
    EXPECT_EQ(exchange({0}, 1), std::nullopt);
    EXPECT_EQ(exchange({0}, 2), std::nullopt);
    // With the same live server as proxy, an attempt that ignored the absent host would reach it
    // and raise the count checked below.
    settings.setProxy(u"127.0.0.1", server.port());
    EXPECT_EQ(exchange({0}, 1), std::nullopt);
    EXPECT_EQ(exchange({0}, 2), std::nullopt);
    EXPECT_EQ(server.accepted(), 0);
}

TEST_F(ServerConnectionTest, ConnectToServerOffStopsOnlyTheSongServer)
{
    LoopbackServer server(echoAll);
    settings.setServerAddress(local(server.port()));
    settings.setIdeasServerAddress(local(server.port()));
    EXPECT_EQ(exchange({1, 'a'}, 1), (Bytes{'a'}));
    // The exchange before this left a connection open, so the refusal that follows shows that the
    // setting is checked even when no connect is needed.
    settings.connectToServer = false;
    EXPECT_EQ(exchange({1, 'a'}, 1), std::nullopt) << "not even over the open connection";
    client.close(Endpoint::SongServer); // the server serves one connection at a time
    EXPECT_EQ(exchange({1, 'b'}, 2), (Bytes{'b'}));
    // Any other number shares endpoint 2's busy flag and proxy target, but has no kept-open
    // connection of its own.
    EXPECT_EQ(exchange({1, 'c'}, 7), std::nullopt);
}

TEST_F(ServerConnectionTest, FailedConnectBlocksTheSongServerFor300Seconds)
{
    // A clock under the test's control, in seconds, so that the 300 seconds pass without waiting.
    // It is atomic so that it may be read from any thread.
    std::atomic<int64_t> clock{1'000'000};
    settings.setClock([&clock] { return clock.load(); });
    const uint16_t port = test::closedPort();
    settings.setServerAddress(local(port));
    settings.setIdeasServerAddress(local(port));
    EXPECT_EQ(exchange({1, 'a'}), std::nullopt);

    // From here on a server listens on the port that refused before, so the next failure can only
    // come from the block.
    LoopbackServer server(echoAll, port);
    // The failure was at 1000000, so at 1000299 the block still holds. One second later, at
    // 1000300, the full 300 seconds have passed and a connect is tried again.
    clock += 299;
    EXPECT_EQ(exchange({1, 'a'}), std::nullopt);
    EXPECT_EQ(server.accepted(), 0) << "no attempt while blocked";
    EXPECT_EQ(exchange({1, 'b'}, 2), (Bytes{'b'})) << "the recommendation server is not blocked";
    client.close(Endpoint::RecommendationServer); // the server serves one connection at a time
    clock += 1;
    EXPECT_EQ(exchange({1, 'a'}), (Bytes{'a'}));
}

TEST_F(ServerConnectionTest, TransferErrorClosesAndTheNextExchangeReconnectsAtOnce)
{
    // The clock stands still: if a transfer error started the 300-second block as a failed connect
    // does, the third exchange would be refused.
    settings.setClock([] { return int64_t{1'000'000}; });
    LoopbackServer server(echoOne); // one answer per connection
    settings.setServerAddress(local(server.port()));
    EXPECT_EQ(exchange({1, 'a'}), (Bytes{'a'}));
    // The server finished with the connection after its first answer, so this request meets a
    // closed peer.
    EXPECT_EQ(exchange({1, 'b'}), std::nullopt);
    EXPECT_THAT(diagnostics(), HasSubstr("Error communicating with server ("));
    EXPECT_EQ(exchange({1, 'c'}), (Bytes{'c'}));
    // Requests "a" and "b" shared the first connection and "c" opened the second.
    EXPECT_EQ(server.accepted(), 2);
}

TEST_F(ServerConnectionTest, AnnouncedLengthAbove16MiBClosesTheConnectionUnread)
{
    std::atomic<int> connections{0};
    LoopbackServer server([&connections](int fd) {
        // Only the first connection gets the oversized length; later ones are served normally to
        // show that the client recovers.
        if (++connections > 1)
            return echoAll(fd);
        // Two bytes are the whole request: the length byte 1 and the letter.
        uint8_t request[2];
        test::readAll(fd, request, 2);
        const uint8_t word[] = {0x01, 0x00, 0x00, 0x01}; // 16 MiB + 1, and nothing follows
        test::writeAll(fd, word, 4);
        // Holding the connection open matters: if the server closed it, the client could fail on
        // the end of the stream instead of on the length. The second connection is also served
        // only once the client has closed this one.
        drain(fd);
    });
    settings.setServerAddress(local(server.port()));
    EXPECT_EQ(exchange({1, 'a'}), std::nullopt);
    EXPECT_THAT(diagnostics(), HasSubstr("Error communicating with server (3) : 16777217/0"));
    EXPECT_EQ(exchange({1, 'b'}), (Bytes{'b'}));
    EXPECT_EQ(server.accepted(), 2);
}

// A server that answers each request only when the test lets it.
struct GatedServer {
    // Counts requests that were read completely; it is raised before the wait at the gate, so a
    // test can tell that an exchange is under way.
    std::atomic<int> requests{0};
    std::promise<void> open;
    // A shared future can be waited on once per request and stays open after the promise is set,
    // so later requests pass straight through.
    std::shared_future<void> gate = open.get_future().share();
    // Has to remain the last member: its handler uses the count and the gate, which are therefore
    // built before it and destroyed after it.
    LoopbackServer server{[this](int fd) {
        for (;;) {
            uint8_t length = 0;
            if (!test::readAll(fd, &length, 1))
                return;
            Bytes body(length);
            test::readAll(fd, body.data(), length);
            ++requests;
            gate.wait();
            const Bytes answer = test::framed(body);
            test::writeAll(fd, answer.data(), answer.size());
        }
    }};

    void waitForRequest(int count) const
    {
        // Looks at most 500 times with 10 ms between, so about 5 seconds, and then returns
        // whatever the count is.
        for (int i = 0; i < 500 && requests.load() < count; ++i)
            std::this_thread::sleep_for(10ms);
    }
};

TEST_F(ServerConnectionTest, BusyEndpointAdmitsOneExchangeAtATime)
{
    GatedServer gated;
    LoopbackServer ideas(echoAll);
    settings.setServerAddress(local(gated.server.port()));
    settings.setIdeasServerAddress(local(ideas.port()));
    auto first = std::async(std::launch::async, [this] { return exchange({1, 'a'}); });
    // Once the server holds the request, the first exchange is certain to occupy the endpoint;
    // without this wait the second could get there first.
    gated.waitForRequest(1);

    // Three waits of 10 ms end long before the gate opens, so this exchange must give up.
    settings.setBusyWait(3, 10ms);
    EXPECT_EQ(exchange({1, 'b'}), std::nullopt) << "gives up after its waits";
    EXPECT_EQ(exchange({1, 'i'}, 2), (Bytes{'i'})) << "the other endpoint never waits";

    // Now 600 waits of 10 ms, about 6 seconds, leave the waiter ample time to get its turn after
    // the gate opens.
    settings.setBusyWait(600, 10ms);
    auto waiter = std::async(std::launch::async, [this] { return exchange({1, 'c'}); });
    // Gives the waiter time to start and find the endpoint busy before the first exchange is let
    // go.
    std::this_thread::sleep_for(50ms);
    gated.open.set_value();
    EXPECT_EQ(first.get(), (Bytes{'a'}));
    EXPECT_EQ(waiter.get(), (Bytes{'c'}));
    EXPECT_EQ(gated.server.accepted(), 1);
}

TEST_F(ServerConnectionTest, CloseDuringAnExchangeTakesEffectWhenItEnds)
{
    GatedServer gated;
    settings.setServerAddress(local(gated.server.port()));
    auto first = std::async(std::launch::async, [this] { return exchange({1, 'a'}); });
    gated.waitForRequest(1);
    // The request is already at the server, so the answer to "a" must still arrive. The second
    // accepted connection checked below shows that the close was carried out afterwards and not
    // forgotten.
    client.close(Endpoint::SongServer);
    gated.open.set_value();
    EXPECT_EQ(first.get(), (Bytes{'a'}));
    EXPECT_EQ(exchange({1, 'b'}), (Bytes{'b'}));
    EXPECT_EQ(gated.server.accepted(), 2);
}

TEST_F(ServerConnectionTest, CancelGivesNoneAndFreesTheEndpoint)
{
    std::atomic<int> connections{0};
    LoopbackServer server([&connections](int fd) {
        if (++connections > 1)
            return echoAll(fd);
        drain(fd); // never answers
    });
    settings.setServerAddress(local(server.port()));
    // Limits of a minute, far above the 100 ms before the cancel, so a timeout cannot be what ends
    // the exchange.
    settings.setTimeouts(60s, 60s);
    std::atomic<bool> cancel{false};
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    EXPECT_EQ(exchange({1, 'a'}, 1, &cancel), std::nullopt);
    // The thread writes to a local variable and has to end before that variable goes away.
    stopper.join();
    EXPECT_EQ(exchange({1, 'b'}), (Bytes{'b'})) << "busy flag released, connection renewed";
    EXPECT_EQ(server.accepted(), 2);
}

TEST_F(ServerConnectionTest, TheRecommendationServersAnswersSetItsFlag)
{
    LoopbackServer server(echoAll);
    settings.setServerAddress(local(server.port()));
    EXPECT_FALSE(client.recommendationServerAnswered.load());
    EXPECT_TRUE(exchange({1, 'a'}, 1).has_value());
    EXPECT_FALSE(client.recommendationServerAnswered.load())
        << "the song server is another endpoint";
    client.close(Endpoint::SongServer);
    settings.setIdeasServerAddress(local(server.port()));
    EXPECT_TRUE(exchange({1, 'b'}, 2).has_value());
    EXPECT_TRUE(client.recommendationServerAnswered.load());
    // A cancelled exchange tells nothing about the server; a failed one clears the flag.
    std::atomic<bool> cancel{true};
    // The flag is already set when the exchange starts, so cancelling counts at the very beginning
    // as well as during a wait.
    EXPECT_EQ(exchange({1, 'c'}, 2, &cancel), std::nullopt);
    EXPECT_TRUE(client.recommendationServerAnswered.load());
    // Makes the next exchange connect anew, this time to the closed port.
    client.close(Endpoint::RecommendationServer);
    settings.setIdeasServerAddress(local(test::closedPort()));
    EXPECT_EQ(exchange({1, 'd'}, 2), std::nullopt);
    EXPECT_FALSE(client.recommendationServerAnswered.load());
}

TEST_F(ServerConnectionTest, DirectExchangesGoToTheConnectionLog)
{
    LoopbackServer server(echoAll);
    settings.setServerAddress(local(server.port()));
    settings.connectionLogEnabled = true;
    EXPECT_EQ(exchange({2, 'h', 'i'}), (Bytes{'h', 'i'}));
    // The log shows both directions in base64. Amhp is 02 68 69, the request with its length byte;
    // aGk= is "hi" alone, without the four length bytes of the answer.
    EXPECT_EQ(connectionLog(), "****************************\nSEND DATA - DIRECT CONNECTION\n"
                               "*** REQUEST ***\nAmhp\n*** RESPONSE ***\naGk=\n");
}

TEST(ServerSettings, AddressTakesAPortAfterTheColon)
{
    struct Case {
        const char* address;
        const char* host;
        uint16_t port;
    };
    // A port that is empty, not a number or above 65535 falls back to 10001, and the host before
    // the colon is kept in all these cases.
    const Case cases[] = {
        {"songs.example", "songs.example", 10001},
        {"songs.example:8000", "songs.example", 8000},
        {"songs.example:", "songs.example", 10001},
        {"songs.example:x1", "songs.example", 10001},
        {"songs.example:70000", "songs.example", 10001},
        {"10.0.0.1:1", "10.0.0.1", 1},
    };
    for (const Case& c : cases) {
        ServerSettings settings;
        settings.setServerAddress(c.address);
        EXPECT_EQ(settings.endpoint(Endpoint::SongServer).host, c.host) << c.address;
        EXPECT_EQ(settings.endpoint(Endpoint::SongServer).port, c.port) << c.address;
        // Setting the song server's address leaves the other endpoint at its default port.
        EXPECT_EQ(settings.endpoint(Endpoint::RecommendationServer).port, 10001);
    }
}

} // namespace
} // namespace sonavix
