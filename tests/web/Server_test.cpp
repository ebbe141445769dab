#include "platform/LocalNetworks.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/web/SlowClients.h"
#include "tests/web/WebTestSupport.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
        if (path.find("peer") != std::string::npos && !exchange.onWorker) {
            exchange.wantsWorker = true;
            exchange.lane = HttpExchange::Lane::Peer;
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

TEST(BodyFraming, RefusalTable)
{
    using Lines = std::vector<std::pair<std::string_view, std::string_view>>;
    const std::pair<Lines, int> cases[] = {
        {{}, 0},
        {{{"Host", "x"}}, 0},
        {{{"Content-Length", "5"}}, 0},
        {{{"content-length", " 5 "}, {"Content-Length", "5"}}, 0}, // the same length twice
        {{{"Content-Length", "5"}, {"Content-Length", "6"}}, 400},
        {{{"Content-Length", ""}}, 400},
        {{{"Content-Length", "5x"}}, 400},
        {{{"Content-Length", "1048577"}}, 413},
        {{{"Content-Length", "99999999999999999999999"}}, 413},
        {{{"Transfer-Encoding", "chunked"}}, 0},
        {{{"TRANSFER-ENCODING", " Chunked ,"}}, 0}, // empty list elements do not count
        {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}, {"Content-Length", "6"}}, 0},
        {{{"Transfer-Encoding", "xchunked"}}, 501},
        {{{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}}, 501},
        {{{"Transfer-Encoding", "chunked;x=1"}}, 501},
        {{{"Transfer-Encoding", "chunked, chunked"}}, 400},
        {{{"Transfer-Encoding", " "}}, 400},
        {{{"Transfer-Encoding", ","}}, 400},
    };
    for (const auto& [lines, status] : cases) {
        std::string shown;
        for (const auto& [name, value] : lines)
            shown += std::string(name) + ": " + std::string(value) + " | ";
        EXPECT_EQ(bodyFramingRefusal(lines), status) << shown;
    }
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

// A service that answers every request with a file of its own, sent as song files are.
class FileService : public HttpService {
public:
    explicit FileService(size_t bytes) : bytes_(bytes)
    {
        std::ofstream(path_).close();
        std::filesystem::resize_file(path_, bytes);
    }
    bool accepts(std::string) override { return true; }
    bool handle(SVServer&, std::string, HttpExchange& exchange, std::atomic<bool>*) override
    {
        exchange.answer.addHeader("Content-Type", "audio/*");
        exchange.answer.file = FileDescriptor(utf8ToWide(path_.string()), O_RDONLY);
        exchange.answer.fileLength = static_cast<int64_t>(bytes_);
        return exchange.answer.file.isOpen();
    }
    std::string statusLink() override { return {}; }
    void started(SVServer&) override {}
    void stopped() override {}
    std::u16string name() override { return u"File"; }

private:
    TempDir dir_;
    std::filesystem::path path_ = dir_ / "stream.mp3";
    size_t bytes_;
};

// An answer holds its connection only while its peer takes it at a pace: readers that take a
// byte now and then through a small window are cut after a window or two, one that reads
// steadily gets the whole file however long that takes.
TEST(ServerPace, SlowReadersAreCutAndSteadyReadersServed)
{
    // More than the system buffers, so that the server is still sending while peers read.
    constexpr size_t kBytes = 4 << 20;
    FileService file(kBytes);
    ServicesSettings settings;
    settings.limits.progressWindow = std::chrono::milliseconds(500);
    RunningServer running(nullptr, {&file}, &settings);
    ASSERT_TRUE(running.started);
    const std::string request = "GET /song HTTP/1.0\r\n\r\n";
    {
        SlowClients slow(running.port(), 4, kOtherLoopback, std::chrono::milliseconds(100), false,
                         request);
        // At most 16 KiB every 10 ms through a small window: the file takes several windows.
        RawConnection steady(running.port(), 10, nullptr, 64 * 1024);
        steady.send(request);
        std::string received;
        std::vector<char> buffer(16 * 1024);
        for (ssize_t got; (got = steady.readSome(buffer.data(), buffer.size())) > 0;) {
            received.append(buffer.data(), static_cast<size_t>(got));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(parseRawAnswer(received).body.size(), kBytes);
        EXPECT_TRUE(eventually(std::chrono::seconds(20), [&] { return slow.open() == 0; }))
            << slow.open();
        EXPECT_EQ(slow.endedAfterAnswer(), 4);
    }
    EXPECT_TRUE(eventually(std::chrono::seconds(10),
                           [&] { return running.server->openConnections() == 0; }));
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
    struct Case {
        std::string request;
        int status; // 0: any refusal
    };
    const std::string post = "POST /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Case cases[] = {
        {"POST /api/x HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n", 413},
        {"POST /api/x HTTP/1.0\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"POST /api/x HTTP/1.0\r\nContent-Length: -5\r\n\r\n", 0},
        {"POST /api/x HTTP/1.0\r\nContent-Length: abc\r\n\r\n", 0},
        {"GET /api/" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n", 0},
        {"GET /api/x HTTP/1.0\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n", 0},
        // Which body counts would be a guess: the request is not read on.
        {post + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400},
        // Transfer codings other than chunked are not read: said at once, before the body.
        {post + "Transfer-Encoding: xchunked\r\n\r\nabc", 501},
        {post + "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 501},
        {post + "Transfer-Encoding: chunked, gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 501},
        {post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {post + "Transfer-Encoding: \r\n\r\nabc", 400},
    };
    for (const Case& c : cases) {
        RawConnection connection(running.port(), 5);
        connection.send(c.request);
        RawAnswer answer = parseRawAnswer(connection.readAll());
        EXPECT_FALSE(connection.timedOut) << c.request.substr(0, 60);
        if (c.status == 0) {
            EXPECT_GE(answer.status(), 400) << c.request.substr(0, 60);
        } else {
            EXPECT_EQ(answer.status(), c.status) << c.request.substr(0, 60);
        }
        EXPECT_EQ(first.lastPath, "") << c.request.substr(0, 60);
    }

    // What may be read still is.
    const std::pair<std::string, std::string> framed[] = {
        {post + "Content-Length: 3\r\ncontent-length: 3\r\n\r\nabc", "handled api/x?abc"},
        {post + "Transfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "handled api/x?abc"},
        {post + "Content-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "handled api/x?abc"},
    };
    for (const auto& [request, body] : framed)
        EXPECT_EQ(rawRequest(running.port(), {request}).body, body) << request.substr(0, 60);
}

TEST_F(ServerTest, SlowHandlerWaitsOnWorkerWithoutBlockingOthers)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    RawAnswer slow;
    std::thread client([&] { slow = rawGet(running.port(), "/api/slow"); });
    first.waitForSlow();
    // While the slow one waits, others are answered, also by many idle connections (from
    // addresses of their own, each within its share).
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(
            std::make_unique<RawConnection>(running.port(), 10, i % 2 ? "127.0.0.2" : "127.0.0.3"));
    EXPECT_EQ(rawGet(running.port(), "/api/quick").body, "handled api/quick");
    first.release();
    client.join();
    EXPECT_EQ(slow.body, "handled api/slow");
}

// Heavy work has a lane of its own with a short queue: when it is full, more heavy work is
// refused at once, and neither quick requests nor work on the other lane wait behind it.
TEST_F(ServerTest, AFullHeavyLaneRefusesAtOnceAndHoldsUpNothingElse)
{
    RunningServer running(nullptr, {&first});
    ASSERT_TRUE(running.started);
    // One runs, eight wait in the queue, one is refused.
    constexpr int kHeavy = 10;
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<int> statuses;
    std::vector<std::thread> clients;
    for (int i = 0; i < kHeavy; ++i) {
        clients.emplace_back([&] {
            const int status = rawGet(running.port(), "/api/slow").status();
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            answered.notify_all();
        });
        if (i == 0)
            first.waitForSlow();
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            answered.wait_for(lock, std::chrono::seconds(30), [&] { return !statuses.empty(); }));
        EXPECT_EQ(statuses, std::vector<int>{503});
    }
    EXPECT_EQ(rawGet(running.port(), "/api/quick").body, "handled api/quick");
    EXPECT_EQ(rawGet(running.port(), "/api/peer").body, "handled api/peer");
    first.release();
    for (std::thread& client : clients)
        client.join();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 200, 503}));
}

// Neither one address nor a few can take every connection: each holds at most its share, and
// near the limit an address that holds several gets no more while a new one still gets in.
TEST_F(ServerTest, ConnectionsAreSharedOutByAddress)
{
    ServicesSettings settings;
    settings.limits.total = 12;
    settings.limits.perAddress = 4;
    settings.limits.keptFree = 4;
    settings.limits.crowded = 2;
    RunningServer running(nullptr, {&first}, &settings);
    ASSERT_TRUE(running.started);
    std::vector<std::unique_ptr<RawConnection>> held;
    // Opens a connection from the address: whether the server keeps it (it counts it) rather
    // than closing it at once.
    const auto kept = [&](const char* from) {
        const size_t before = running.server->openConnections();
        auto connection = std::make_unique<RawConnection>(running.port(), 10, from);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (running.server->openConnections() > before) {
                held.push_back(std::move(connection));
                return true;
            }
            if (connection->closedWithin(std::chrono::milliseconds(20)))
                return false;
        }
        ADD_FAILURE() << "neither kept nor closed: " << from;
        return false;
    };
    struct Step {
        const char* from;
        bool kept;
    };
    const Step steps[] = {
        {"127.0.0.2", true},
        {"127.0.0.2", true},
        {"127.0.0.2", true},
        {"127.0.0.2", true},
        {"127.0.0.2", false}, // its share is taken
        {"127.0.0.3", true},
        {"127.0.0.3", true},
        {"127.0.0.3", true},
        {"127.0.0.3", true},
        // Four left: an address gets two more, then others come first.
        {"127.0.0.4", true},
        {"127.0.0.4", true},
        {"127.0.0.4", false},
        {"127.0.0.5", true},
        {"127.0.0.5", true}, // all taken
    };
    for (const Step& step : steps)
        ASSERT_EQ(kept(step.from), step.kept)
            << step.from << " with " << running.server->openConnections() << " open";
    // One of the first address's ends: the address still holds too many for the room left,
    // a new address gets the place.
    held.erase(held.begin());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running.server->openConnections() > 11 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(kept("127.0.0.2"));
    EXPECT_TRUE(kept("127.0.0.6"));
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

// Heavy work that ends only some time after the stop was asked for (the last step of a long
// search): the one under way finishes, the queued ones are not begun, and every connection is
// answered before the server ends, however long the queued work would have taken.
class LingeringService : public HttpService {
public:
    bool accepts(std::string) override { return true; }
    bool handle(SVServer&, std::string, HttpExchange& exchange, std::atomic<bool>* stop) override
    {
        if (!exchange.onWorker) {
            exchange.wantsWorker = true;
            return true;
        }
        {
            std::unique_lock lock(mutex);
            ++begun;
            changed.notify_all();
        }
        while (!stop->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        exchange.answer.setText("text/plain", "done");
        return true;
    }
    std::string statusLink() override { return {}; }
    void started(SVServer&) override {}
    void stopped() override {}
    std::u16string name() override { return u"Lingering"; }

    std::mutex mutex;
    std::condition_variable changed;
    int begun = 0;
};

TEST(ServerStop, WaitingHeavyWorkIsAnsweredOrCancelledBeforeTheServerEnds)
{
    LingeringService service;
    RunningServer running(nullptr, {&service});
    ASSERT_TRUE(running.started);
    // One runs, eight wait in the lane's queue, three are refused at once.
    constexpr int kRequests = 12;
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<int> statuses;
    std::vector<std::thread> clients;
    for (int i = 0; i < kRequests; ++i) {
        clients.emplace_back([&] {
            const int status = rawGet(running.port(), "/work").status();
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            answered.notify_all();
        });
        if (i == 0) {
            std::unique_lock lock(service.mutex);
            service.changed.wait(lock, [&] { return service.begun == 1; });
        }
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(answered.wait_for(lock, std::chrono::seconds(30),
                                      [&] { return statuses.size() == 3; }));
    }
    running.stopAndWait();
    for (std::thread& client : clients)
        client.join();
    EXPECT_FALSE(running.server->running);
    EXPECT_EQ(service.begun, 1);
    std::sort(statuses.begin(), statuses.end());
    std::vector<int> expected(kRequests, 503);
    expected.front() = 200;
    EXPECT_EQ(statuses, expected);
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
