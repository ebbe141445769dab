// The proxy transport and the small HTTP client: request texts, reply decoding, one
// connection per exchange, caps and deadlines, and what the connection log shows.
#include "library/text/Encodings.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "tests/server/LoopbackServer.h"
#include "tests/server/ServerFixture.h"

#include <gmock/gmock.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<uint8_t>;

std::string proxyBody(const Bytes& answer)
{
    // The body a proxy sends for an answer: the framed bytes as base64. "ok" is framed as 00 00 00
    // 02 6f 6b before encoding.
    return base64Encode(test::framed(answer));
}

class ServerProxyTest : public test::ServerTest {};

TEST_F(ServerProxyTest, RequestLineAndConnectAddressFollowTheProxySetting)
{
    // The address to connect to and the server named in the request are separate things, so each
    // row states both; they differ whenever an ordinary proxy stands between.
    struct Case {
        const char16_t* proxyHost;
        int32_t proxyPort;
        int endpoint;
        const char* connectHost;
        uint16_t connectPort;
        const char* requestLine; // up to "?"
        const char* hostField;
    };
    // Host and port must both match for the special case: songs.example at port 8000 is treated
    // like any other proxy. Endpoint 5 has the same outcome as endpoint 2.
    const Case cases[] = {
        // An ordinary proxy: absolute form for both servers.
        {u"proxy.example", 3128, 1, "proxy.example", 3128,
         "GET http://songs.example/proxy/index.jsp?", "songs.example"},
        {u"proxy.example", 3128, 2, "proxy.example", 3128,
         "GET http://ideas.example:8080/proxy/index.jsp?", "ideas.example:8080"},
        // The song server's own web front at port 80: origin form there, and the
        // recommendation server straight at its port 8080.
        {u"songs.example", 80, 1, "songs.example", 80, "GET /proxy/index.jsp?", "songs.example"},
        {u"songs.example", 80, 2, "ideas.example", 8080,
         "GET http://ideas.example:8080/proxy/index.jsp?", "ideas.example:8080"},
        {u"songs.example", 8000, 1, "songs.example", 8000,
         "GET http://songs.example/proxy/index.jsp?", "songs.example"},
        {u"songs.example", 80, 5, "ideas.example", 8080,
         "GET http://ideas.example:8080/proxy/index.jsp?", "ideas.example:8080"},
    };
    // Neither address names a port, so the direct port is 10001 for both, yet the request texts
    // never show it: they name the song server without a port and the recommendation server with
    // 8080.
    settings.setServerAddress("songs.example");
    settings.setIdeasServerAddress("ideas.example");
    // Chosen so that the base64 text, AAH7/w==, holds a slash and padding; both go into the query
    // as they are, without percent escapes.
    const Bytes message{0x00, 0x01, 0xfb, 0xff};
    for (const Case& c : cases) {
        settings.setProxy(c.proxyHost, c.proxyPort);
        const auto request =
            buildProxyRequest(settings, message, static_cast<Endpoint>(c.endpoint));
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->connectHost, c.connectHost);
        EXPECT_EQ(request->connectPort, c.connectPort);
        EXPECT_EQ(request->text, std::string(c.requestLine) +
                                     "REQUEST=AAH7/w== HTTP/1.0\r\nHost: " + c.hostField +
                                     "\r\n\r\n");
    }
}

TEST_F(ServerProxyTest, RequestCarriesLogFlagAndUtf8Credentials)
{
    settings.setServerAddress("songs.example");
    settings.setProxy(u"proxy.example", 3128);
    // The ö must go out as the two UTF-8 bytes c3 b6. The colon inside the password is kept as it
    // is, since in Basic credentials the first colon ends the user name.
    settings.setProxyCredentials(u"jörg", u"pa:ss");
    settings.connectionLogEnabled = true;
    const auto request = buildProxyRequest(settings, Bytes{1}, Endpoint::SongServer);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->text,
              "GET http://songs.example/proxy/index.jsp?LOG=1&REQUEST=AQ== HTTP/1.0\r\n"
              "Host: songs.example\r\n"
              "Proxy-Authorization: Basic " +
                  base64Encode(std::vector<uint8_t>{'j', 0xc3, 0xb6, 'r', 'g', ':', 'p', 'a', ':',
                                                    's', 's'}) +
                  "\r\n\r\n");
    // With both parts empty the whole header is left out instead of being sent with a lone colon.
    settings.setProxyCredentials(u"", u"");
    EXPECT_THAT(buildProxyRequest(settings, Bytes{1}, Endpoint::SongServer)->text,
                Not(HasSubstr("Proxy-Authorization")));
    // Switching the song server off holds on the proxy path too: no request is built for it, while
    // the recommendation server still gets one.
    settings.connectToServer = false;
    EXPECT_EQ(buildProxyRequest(settings, Bytes{1}, Endpoint::SongServer), std::nullopt);
    settings.setIdeasServerAddress("ideas.example");
    EXPECT_TRUE(buildProxyRequest(settings, Bytes{1}, Endpoint::RecommendationServer).has_value());
}

TEST(HttpReplies, StripHeadersKeepsTheBody)
{
    // After the header end, a line of blanks or the chunk-size line is dropped as well, but the
    // closing chunk of size 0 stays in the body. A reply without an empty line after its headers
    // comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\n  \r\nbody\r\n", "body\r\n"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1c\r\nbody\r\n0\r\n\r\n",
         "body\r\n0\r\n\r\n"},
        {"no header end\r\nbody", "no header end\r\nbody"},
        {"HTTP/1.0 200 OK\r\n\r\n", ""},
    };
    for (const auto& [reply, body] : cases)
        EXPECT_EQ(stripHttpHeaders(reply), body) << reply;
}

TEST(HttpReplies, ProxyReplyDecodesTheAnswerOrNothing)
{
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    const std::string abc = proxyBody({'a', 'b', 'c'}); // AAAAA2FiYw==
    struct Case {
        std::string reply;
        std::optional<Bytes> answer;
    };
    // The chunk size in the third row, hexadecimal 10, is 16 while the text has 12 characters, so
    // decoding must not depend on it. A length of 0 gives an empty answer only if more bytes
    // follow: five decoded bytes are accepted, the bare four are not.
    const Case cases[] = {
        {ok + abc, Bytes{'a', 'b', 'c'}},
        {ok + abc + "\r\n0\r\n\r\n", Bytes{'a', 'b', 'c'}},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + abc + "\r\n0\r\n\r\n",
         Bytes{'a', 'b', 'c'}},
        // Extra decoded bytes after the announced length are a trailer, not the answer.
        {ok + base64Encode(Bytes{0, 0, 0, 1, 'a', 'b'}), Bytes{'a'}},
        {ok + base64Encode(Bytes{0, 0, 0, 0, 'z'}), Bytes{}},
        {ok + "AAAAA2FiYw", Bytes{'a', 'b', 'c'}}, // padding left off
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n" + abc, std::nullopt},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n" + abc, std::nullopt},
        {ok + base64Encode(Bytes{0, 0, 0, 9, 'a', 'b'}), std::nullopt}, // length beyond the bytes
        {ok + base64Encode(Bytes{0, 0, 0, 0}), std::nullopt},           // 4 bytes or fewer
        {ok + "<html>", std::nullopt},
        {"HTTP/1.0 200 OK\r\n" + abc, std::nullopt}, // no header end
        {abc, std::nullopt},
        {"", std::nullopt},
    };
    // Comparing optionals keeps an empty answer and no answer apart, which a comparison of the
    // bytes alone would not.
    for (const Case& c : cases)
        EXPECT_EQ(decodeProxyReply(c.reply), c.answer) << c.reply;
}

// A proxy that answers every request with the reply the test gives and closes. The test and
// the proxy's thread meet only through the socket, which race checkers cannot see: the mutex
// orders them for those checkers.
struct FakeProxy {
    std::mutex mutex;
    std::string replyText;
    std::vector<std::string> requestTexts;
    // Declared last because the handler uses the mutex and both texts: they exist before the
    // server starts and are destroyed after it.
    LoopbackServer server{[this](int fd) {
        std::string request = test::readHttpRequest(fd);
        std::string answer;
        {
            // The request is stored before the reply is written, so a test that has its answer
            // will find the request in the list. The reply is copied here so that the lock is not
            // held during the socket write.
            std::lock_guard lock(mutex);
            requestTexts.push_back(std::move(request));
            answer = replyText;
        }
        test::writeText(fd, answer);
    }};

    void setReply(std::string text)
    {
        std::lock_guard lock(mutex);
        replyText = std::move(text);
    }
    std::vector<std::string> requests()
    {
        // Returns a copy made under the lock, so the caller can read it while the proxy goes on
        // adding requests.
        std::lock_guard lock(mutex);
        return requestTexts;
    }
};

TEST_F(ServerProxyTest, EveryExchangeOpensItsOwnConnectionToTheProxy)
{
    FakeProxy proxy;
    proxy.setReply("HTTP/1.0 200 OK\r\n\r\n" + proxyBody({'o', 'k'}));
    settings.setServerAddress("songs.example");
    settings.setProxy(u"127.0.0.1", proxy.server.port());
    // With a proxy set there is no connection to keep open, so establish gives none. It must not
    // connect either, or the count below would be 3 and not 2.
    EXPECT_EQ(client.establish(Endpoint::SongServer), nullptr);
    client.close(Endpoint::SongServer);
    EXPECT_EQ(client.exchange(Bytes{'h', 'i'}, Endpoint::SongServer), (Bytes{'o', 'k'}));
    EXPECT_EQ(client.exchange(Bytes{'h', 'i'}, Endpoint::SongServer), (Bytes{'o', 'k'}));
    EXPECT_EQ(proxy.server.accepted(), 2);
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET http://songs.example/proxy/index.jsp?REQUEST=aGk= HTTP/1.0\r\n"
                           "Host: songs.example\r\n\r\n");

    // The body is the same valid answer as before, so only the status 403 can make the exchange
    // fail.
    proxy.setReply("HTTP/1.0 403 Forbidden\r\n\r\n" + proxyBody({'o', 'k'}));
    EXPECT_EQ(client.exchange(Bytes{'h', 'i'}, Endpoint::SongServer), std::nullopt);
}

TEST_F(ServerProxyTest, SlowProxyEndsAtTheExchangeDeadline)
{
    // The handler refers to the server it is being passed to; that works because it runs only when
    // a connection has been accepted.
    LoopbackServer server([&](int fd) {
        test::readHttpRequest(fd);
        test::writeText(fd, "HTTP/1.0 200 OK\r\n\r\n");
        // Would send for about 4 seconds, 200 letters 20 ms apart, but stops early when the server
        // is shutting down so that the test need not wait for the rest.
        for (int i = 0; i < 200 && !server.stopping(); ++i) {
            if (!test::writeText(fd, "A"))
                return;
            std::this_thread::sleep_for(20ms);
        }
    });
    settings.setServerAddress("songs.example");
    settings.setProxy(u"127.0.0.1", server.port());
    // A letter every 20 ms stays well within both limits, so no single wait runs out and only the
    // limit on the whole exchange can end it.
    settings.setTimeouts(200ms, 300ms);
    // Without the deadline the outcome would differ: 200 letters A decode to 150 zero bytes, which
    // is a length of 0 with bytes after it and thus an empty answer, not nullopt.
    EXPECT_EQ(client.exchange(Bytes{1}, Endpoint::SongServer), std::nullopt);
}

TEST_F(ServerProxyTest, ConnectionLogHidesTheProxyCredentials)
{
    FakeProxy proxy;
    proxy.setReply("HTTP/1.0 200 OK\r\n\r\n" + proxyBody({'o', 'k'}));
    settings.setServerAddress("songs.example");
    settings.setProxy(u"127.0.0.1", proxy.server.port());
    settings.setProxyCredentials(u"user", u"secret");
    settings.connectionLogEnabled = true;
    EXPECT_EQ(client.exchange(Bytes{'h', 'i'}, Endpoint::SongServer), (Bytes{'o', 'k'}));
    const std::string log = connectionLog();
    EXPECT_THAT(log, HasSubstr("SEND DATA - USING PROXY\n*** REQUEST ***\n"
                               "GET http://songs.example/proxy/index.jsp?LOG=1&REQUEST=aGk= "));
    EXPECT_THAT(log, HasSubstr("Proxy-Authorization: Basic ***\r\n"));
    EXPECT_THAT(log, HasSubstr("*** RESPONSE ***\nHTTP/1.0 200 OK"));
    // Six base64 characters cover 36 bits, which lie wholly within the five bytes of "user:", so
    // this start is the same whatever password follows and would reveal the header in the log.
    EXPECT_THAT(log, Not(HasSubstr(base64Encode(Bytes{'u', 's', 'e', 'r', ':'}).substr(0, 6))));
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The masking concerns the log alone; the proxy still receives the real credentials.
    EXPECT_THAT(requests[0], HasSubstr("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"));
}

TEST_F(ServerProxyTest, HttpClientGivesTheBodyWithinItsCap)
{
    // The handler runs on the server's thread while the test changes the reply between requests,
    // so both sides take this lock.
    std::mutex mutex;
    std::string reply = "HTTP/1.0 200 OK\r\n\r\nstatus: playing";
    LoopbackServer server([&](int fd) {
        test::readHttpRequest(fd);
        std::string answer;
        {
            std::lock_guard lock(mutex);
            answer = reply;
        }
        test::writeText(fd, answer);
    });
    EXPECT_EQ(sendHttpRequest("127.0.0.1", server.port(), "GET /status HTTP/1.0\r\n\r\n"),
              "status: playing");
    {
        std::lock_guard lock(mutex);
        // The body alone is one byte over 4 MiB, 4194305 bytes. It must be given up entirely, not
        // cut to the cap.
        reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string((4u << 20) + 1, 'x');
    }
    EXPECT_EQ(sendHttpRequest("127.0.0.1", server.port(), "GET / HTTP/1.0\r\n\r\n"), "");
    // A refused connection gives the same empty string as a reply over the cap, so a caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(sendHttpRequest("127.0.0.1", test::closedPort(), "GET / HTTP/1.0\r\n\r\n"), "");
}

} // namespace
} // namespace sonavix
