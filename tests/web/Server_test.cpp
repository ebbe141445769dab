#include "platform/LocalNetworks.h"
#include "tests/web/WebTestSupport.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <atomic>
#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

// A service that takes paths with a prefix and answers with the path it was given.
class EchoService : public HttpService {
public:
    EchoService(std::string prefix, std::string link, bool result = true)
        : prefix_(std::move(prefix)), link_(std::move(link)), result_(result)
    {
    }
    bool accepts(std::string path) override
    {
        ++asked;
        return path.starts_with(prefix_);
    }
    bool handle(SVServer&, std::string path, HttpExchange& exchange, std::atomic<bool>*) override
    {
        if (path.find("slow") != std::string::npos && !exchange.onWorker) {
            exchange.wantsWorker = true;
            return true;
        }
        if (path.find("slow") != std::string::npos) {
            std::unique_lock lock(mutex);
            slowStarted = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
        exchange.answer.setText("text/plain", "handled " + path);
        lastPath = path;
        return result_;
    }
    std::string statusLink() override { return link_; }
    void started(SVServer&) override { ++startedCount; }
    void stopped() override { ++stoppedCount; }
    std::u16string name() override { return u"Echo"; }

    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void waitForSlow()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return slowStarted; });
    }

    std::atomic<int> asked{0};
    std::atomic<int> startedCount{0};
    std::atomic<int> stoppedCount{0};
    std::string lastPath;
    std::mutex mutex;
    std::condition_variable changed;
    bool slowStarted = false;
    bool released = false;

private:
    std::string prefix_;
    std::string link_;
    bool result_;
};

TEST(RequestPath, CutFromTheTarget)
{
    struct Case {
        const char* method;
        const char* target;
        std::string body;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"GET", "/", "", ""},
        {"GET", "x", "", ""},
        {"GET", "/api", "", "api"},
        {"GET", "/api/version?x=1", "", "api/version?x=1"},
        {"GET", "/api/a%20b", "", "api/a%20b"}, // not decoded
        {"GET", "/api/a b", "", "api/a"},       // up to a blank
        {"GET", "/api/x", "ignored", "api/x"},  // only a POST's body counts
        {"POST", "/api/mix", "song=a&size", "api/mix?song=a&size"},
        {"POST", "/api/mix?x=1", "y=2", "api/mix?x=1?y=2"},            // a second "?"-part
        {"POST", "/api/mix", std::string("a=1\0b", 5), "api/mix?a=1"}, // text ends at a 0
        {"GET", "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutRequestPath(c.method, c.target, c.body), c.path)
            << c.method << " " << c.target;
}

TEST(SameOrigin, HostOriginAndRefererTable)
{
    const std::string me = machineName();
    struct Case {
        std::string host, origin, referer;
        bool hasHost, hasOrigin, hasReferer;
        bool allowed;
        std::string fetchSite = {};
    };
    const Case cases[] = {
        {"", "", "", false, false, false, true}, // a program, no Host
        {"127.0.0.1:10002", "", "", true, false, false, true},
        {"192.168.1.7", "", "", true, false, false, true},
        {"[::1]:80", "", "", true, false, false, true},
        {"LOCALHOST:10002", "", "", true, false, false, true},
        {me + ":10002", "", "", true, false, false, !me.empty()},
        {"evil.example", "", "", true, false, false, false}, // DNS rebinding
        {"127.0.0.1.evil.example", "", "", true, false, false, false},
        {"localhost:10002", "http://localhost:10002", "", true, true, false, true},
        {"localhost:10002", "http://evil.example", "", true, true, false, false},
        {"localhost:10002", "null", "", true, true, false, false},
        {"localhost:10002", "", "http://localhost:10002/api", true, false, true, true},
        {"localhost:10002", "", "http://evil.example/x", true, false, true, false},
        {"localhost:10002", "", "http://localhost:10002.evil/x", true, false, true, false},
        {"", "http://localhost", "", false, true, false, false},
        // A browser's Sec-Fetch-Site counts when the page held Origin and Referer back.
        {"127.0.0.1:10002", "", "", true, false, false, false, "cross-site"},
        {"127.0.0.1:10002", "", "", true, false, false, false, "Same-Site"},
        {"127.0.0.1:10002", "", "", true, false, false, true, "same-origin"},
        {"127.0.0.1:10002", "", "", true, false, false, true, "none"}, // typed by the user
        {me + ".local:10002", "", "", true, false, false, !me.empty()},
        {"local", "", "", true, false, false, false},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.host = c.host;
        request.origin = c.origin;
        request.referer = c.referer;
        request.hasHost = c.hasHost;
        request.hasOrigin = c.hasOrigin;
        request.hasReferer = c.hasReferer;
        request.fetchSite = c.fetchSite;
        request.hasFetchSite = !c.fetchSite.empty();
        EXPECT_EQ(isSameOriginRequest(request), c.allowed)
            << c.host << " / " << c.origin << " / " << c.referer << " / " << c.fetchSite;
    }
}

TEST(LocalNetworksTest, LoopbackAndForeignAddresses)
{
    LocalNetworks networks;
    const auto v4 = [](const char* text) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, text, &address.sin_addr);
        return address;
    };
    sockaddr_in loopback = v4("127.0.0.9");
    sockaddr_in foreign = v4("203.0.113.5"); // a documentation network, never an interface's
    EXPECT_TRUE(networks.isLocal(reinterpret_cast<sockaddr*>(&loopback)));
    EXPECT_TRUE(LocalNetworks::isLoopback(reinterpret_cast<sockaddr*>(&loopback)));
    EXPECT_FALSE(networks.isLocal(reinterpret_cast<sockaddr*>(&foreign)));

    ServicesSettings settings;
    SVServer server(nullptr, {}, &settings);
    EXPECT_FALSE(server.admits(reinterpret_cast<sockaddr*>(&foreign)));
    settings.remoteAccess = true;
    EXPECT_TRUE(server.admits(reinterpret_cast<sockaddr*>(&foreign)));
    EXPECT_FALSE(SVServer(nullptr, {}).admits(reinterpret_cast<sockaddr*>(&foreign)));
}

class ServerTest : public testing::Test {
protected:
    EchoService first{"api", "<a href=\"/api\">API</a>"};
    EchoService second{"api", "<a href=\"/two\">Two</a>"};
    EchoService failing{"fail", "", false};
};

TEST_F(ServerTest, ActiveServicesPageListsEnabledServicesWithLinks)
{
    RunningServer running(nullptr, {&first, &failing, &second});
    ASSERT_TRUE(running.started);
    RawAnswer page = rawGet(running.port(), "/");
    EXPECT_EQ(page.statusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(page.header("Content-Type"), "text/html");
    EXPECT_EQ(page.header("Connection"), "close");
    EXPECT_EQ(page.body, "<P>Active services:<UL><LI><a href=\"/api\">API</a>"
                         "<LI><a href=\"/two\">Two</a></UL>");

    first.enabled = false;
    second.enabled = false;
    EXPECT_EQ(rawGet(running.port(), "/").body, "<P>Active services:<UL><LI>none</UL>");
    first.enabled = true;
    second.enabled = true;
}

TEST_F(ServerTest, FirstAcceptingServiceAnswersAndOthersFail500)
{
    RunningServer running(nullptr, {&first, &failing, &second});
    ASSERT_TRUE(running.started);
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/api", 200, "handled api"},
        {"/api/version?x=1", 200, "handled api/version?x=1"},
        {"/nobody", 500, ""},
        {"/fail/x", 500, ""}, // the service's own text is dropped
    };
    for (const Case& c : cases) {
        RawAnswer answer = rawGet(running.port(), c.target);
        EXPECT_EQ(answer.status(), c.status) << c.target;
        EXPECT_EQ(answer.body, c.body) << c.target;
    }
    EXPECT_EQ(second.lastPath, ""); // the second of two accepting services is never asked
}

// Every request passes the gate before any service hears of it, reads as much as writes.
TEST_F(ServerTest, GateRefusesForeignMethodsHostsAndSitesBeforeAnyService)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    struct Case {
        std::string head;
        int status;
    };
    const Case cases[] = {
        {"GET /api/x HTTP/1.0\r\n", 200}, // a player without Host
        {"GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\n", 200},
        {"HEAD /api/x HTTP/1.1\r\nHost: localhost:8\r\n", 200},
        {"GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n", 200},
        {"DELETE /api/x HTTP/1.0\r\n", 405},
        {"FOO /api/x HTTP/1.0\r\n", 405},
        {"GET /api/x HTTP/1.1\r\n", 400},
        {"GET /api/x HTTP/1.0\r\nHost: evil.example\r\n", 403}, // DNS rebinding
        {"GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n", 403},
        {"GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: same-site\r\n", 403},
        {"GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n", 403},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://evil.example/\r\n", 403},
    };
    for (const Case& c : cases) {
        first.lastPath.clear();
        RawAnswer answer = rawRequest(running.port(), {c.head + "\r\n"});
        EXPECT_EQ(answer.status(), c.status) << c.head;
        EXPECT_EQ(first.lastPath,
                  c.status == 200 && c.head.find(" / ") == std::string::npos ? "api/x" : "")
            << c.head;
        if (c.status == 405) {
            EXPECT_EQ(answer.header("Allow"), "GET, HEAD, POST");
        }
    }
}

TEST_F(ServerTest, RequestsSplitOverSegmentsAreReadWhole)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    RawAnswer post =
        rawRequest(running.port(),
                   {"POST /api/mix HTTP/1.0\r\nContent-Length: 11\r\n\r\n", "song=", "a&size"});
    EXPECT_EQ(post.body, "handled api/mix?song=a&size");
    // The header name in any case.
    post =
        rawRequest(running.port(), {"POST /api/mix HTTP/1.0\r\ncontent-length: 6\r\n\r\nsong=a"});
    EXPECT_EQ(post.body, "handled api/mix?song=a");
    RawAnswer get = rawRequest(running.port(), {"GE", "T /api/ver", "sion HTTP/1.0\r\n", "\r\n"});
    EXPECT_EQ(get.body, "handled api/version");
}

TEST_F(ServerTest, BadLengthsAndHeadsAreRefusedWithoutWaiting)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    const std::string cases[] = {
        "POST /api/x HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n",
        "POST /api/x HTTP/1.0\r\nContent-Length: 2000000\r\n\r\n",
        "POST /api/x HTTP/1.0\r\nContent-Length: -5\r\n\r\n",
        "POST /api/x HTTP/1.0\r\nContent-Length: abc\r\n\r\n",
        "GET /api/" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n",
        "GET /api/x HTTP/1.0\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n",
    };
    for (const std::string& request : cases) {
        RawConnection connection(running.port(), 5);
        connection.send(request);
        RawAnswer answer = parseRawAnswer(connection.readAll());
        EXPECT_FALSE(connection.timedOut) << request.substr(0, 60);
        EXPECT_GE(answer.status(), 400) << request.substr(0, 60);
        EXPECT_EQ(first.lastPath, "") << request.substr(0, 60);
    }
}

TEST_F(ServerTest, SlowHandlerWaitsOnWorkerWithoutBlockingOthers)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    RawAnswer slow;
    std::thread client([&] { slow = rawGet(running.port(), "/api/slow"); });
    first.waitForSlow();
    // While the slow one waits, others are answered, also by many idle connections.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(std::make_unique<RawConnection>(running.port()));
    EXPECT_EQ(rawGet(running.port(), "/api/quick").body, "handled api/quick");
    first.release();
    client.join();
    EXPECT_EQ(slow.body, "handled api/slow");
}

TEST_F(ServerTest, StopLetsAnswersFinishAndTellsServicesOnce)
{
    auto running = std::make_unique<RunningServer>(nullptr, std::vector<HttpService*>{&first});
    ASSERT_TRUE(running->started);
    EXPECT_EQ(first.startedCount, 1);
    RawAnswer slow;
    std::thread client([&] { slow = rawGet(running->port(), "/api/slow"); });
    first.waitForSlow();
    std::thread stopper([&] { running->stopAndWait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.release();
    client.join();
    stopper.join();
    EXPECT_EQ(slow.body, "handled api/slow");
    EXPECT_FALSE(running->server->running);
    EXPECT_EQ(first.stoppedCount, 1);
    // Stopping again changes nothing.
    running->server->stop();
    EXPECT_EQ(first.stoppedCount, 1);
}

TEST_F(ServerTest, PortInUseLeavesRunningFalse)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    SVServer other(nullptr, {&first});
    other.run(running.port());
    EXPECT_FALSE(other.running);
    EXPECT_FALSE(other.waitUntilStarted());
    EXPECT_EQ(first.startedCount, 1);
}

} // namespace
} // namespace sonavix::test
