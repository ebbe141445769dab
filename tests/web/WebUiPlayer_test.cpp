// The web pages over a network player's menu, against a fake player on loopback.
#include "devices/NetDevice.h"
#include "devices/NetDeviceManager.h"
#include "library/Library.h"
#include "tests/devices/DeviceFixture.h"
#include "tests/devices/FakePlayer.h"
#include "tests/web/WebTestSupport.h"
#include "web/SVServer.h"
#include "web/WebUiService.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <thread>

namespace sonavix::test {
namespace {

// The player's menu: playlists (node 2), artists (node 4) with one artist and its tracks;
// asked for a "like" list, it makes one more playlist.
struct PlayerMenu {
    std::atomic<bool> liked{false};
    std::atomic<int> likedIndex{0};

    static std::string node(const std::string& name, int id, const std::string& url = "")
    {
        std::vector<std::pair<std::string, std::string>> fields = {{"name", name},
                                                                   {"nodeid", std::to_string(id)}};
        if (!url.empty())
            fields.emplace_back("url", url);
        return contentData(fields);
    }
    std::string answer(const std::string& request)
    {
        if (request.starts_with("<requestlikenodes>")) {
            const size_t at = request.find("<index>");
            likedIndex = std::stoi(request.substr(at + 7));
            liked = true;
            return "<status>success</status>";
        }
        if (!request.starts_with("<requestnavdata>"))
            return "<status>fail</status>";
        const int id = std::stoi(request.substr(request.find("<nodeid>") + 8));
        std::string text = "<contentdataset><updateid>7</updateid>";
        switch (id) {
        case 0:
            text += node("Playlists", 2) + node("All tracks", 3) + node("Artists", 4);
            break;
        case 2:
            text += node("Road", 90);
            if (liked)
                text += node("Like Song 1", 95);
            break;
        case 4:
            text += node("Artist A", 40);
            break;
        case 40:
            text += node("Song 1", 1001, "http://127.0.0.1:8000/t/1.mp3") +
                    node("Song 2", 1002, "http://127.0.0.1:8000/t/2.mp3");
            break;
        case 95:
            text += node("Song 7", 1007, "http://127.0.0.1:8000/t/7.mp3");
            break;
        default:
            break;
        }
        return text + "</contentdataset>";
    }
};

class WebUiPlayerTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        registry().registerFactory(players());
        const std::filesystem::path skins = folder("WebUI");
        std::filesystem::create_directories(skins / "blue");
        std::ofstream(skins / "blue/config.txt") << "title=yes\n";
        service.setUp(skins.string() + "/", nullptr, &registry());
        service.state().likeWait = std::chrono::milliseconds(20);
        players().setMenu(&service.state());
        device = players().addServer(
            {.name = "Den", .address = htonl(INADDR_LOOPBACK), .port = player.port()});
    }
    void TearDown() override
    {
        players().setMenu(nullptr);
        device.reset();
        DeviceTest::TearDown();
    }
    std::string page(const std::string& command)
    {
        const HttpAnswer got = answer(command);
        EXPECT_EQ(got.status, 200);
        return got.body;
    }
    // The answer to the command, with the Host and Origin given (none: no such header).
    HttpAnswer answer(const std::string& command, const std::string& host = {},
                      const std::string& origin = {})
    {
        HttpExchange exchange;
        exchange.request.method = "GET";
        exchange.request.target = "/webui/" + command + "?player=blue&has=1";
        exchange.request.fromLoopback = true;
        exchange.request.host = host;
        exchange.request.hasHost = !host.empty();
        exchange.request.origin = origin;
        exchange.request.hasOrigin = !origin.empty();
        EXPECT_TRUE(server.serve(exchange));
        // Pages that may talk to the player are not answered on the server's threads.
        if (exchange.wantsWorker) {
            onWorker.push_back(command);
            exchange.onWorker = true;
            exchange.wantsWorker = false;
            EXPECT_TRUE(server.serve(exchange));
        }
        return std::move(exchange.answer);
    }
    std::vector<std::string> rows(const std::string& command) { return webUiRows(page(command)); }

    // A page over the server's sockets, and how long it took.
    struct TimedPage {
        RawAnswer answer;
        std::chrono::steady_clock::duration took{};
    };
    static TimedPage fetch(int port, const std::string& target)
    {
        const auto start = std::chrono::steady_clock::now();
        RawConnection connection(port, 60);
        connection.send("GET /webui/" + target + " HTTP/1.0\r\n\r\n");
        TimedPage page{parseRawAnswer(connection.readAll()), {}};
        page.took = std::chrono::steady_clock::now() - start;
        return page;
    }

    std::vector<std::string> onWorker;

    PlayerMenu menu;
    FakePlayer player{[this](const std::string& request) { return menu.answer(request); }};
    Library library;
    WebUiService service;
    SVServer server{&library, {&service}};
    std::shared_ptr<NetDevice> device;
};

TEST_F(WebUiPlayerTest, NodesTracksAndTheLikeList)
{
    const std::string top = page("top");
    EXPECT_THAT(top, testing::HasSubstr("<TD CLASS=title>Home (HAS)<HR>"));
    EXPECT_EQ(webUiRows(top), (std::vector<std::string>{"Playlists", "Artists"}));
    page("down");
    EXPECT_EQ(rows("right"), (std::vector<std::string>{"Artist A"}));
    EXPECT_EQ(rows("right"), (std::vector<std::string>{"Song 1", "Song 2"}));

    // Through the network address another site's page could ask for it: the player is not
    // asked to make a playlist for a request without proof.
    const std::string lan = "192.168.1.2:10002";
    EXPECT_EQ(answer("mix", lan).status, 403);
    EXPECT_EQ(menu.likedIndex, 0);
    testing::internal::CaptureStdout();
    const std::vector<std::string> liked = webUiRows(answer("mix", lan, "http://" + lan).body);
    // Standard output is the unattended program's own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(menu.likedIndex, 1001);
    EXPECT_EQ(liked, (std::vector<std::string>{"Song 7"}));
    EXPECT_EQ(service.state().cursorEntry()->parent->name(), u"Like Song 1");

    // A synchronisation rebuilds the menu: the next request shows its root, runs no command.
    ASSERT_TRUE(NetDevice::resyncIfNetwork(*device));
    EXPECT_EQ(service.state().cursor, 0);
    EXPECT_EQ(rows("down"), (std::vector<std::string>{"Playlists", "Artists"}));
    EXPECT_EQ(service.state().cursor, 1);
    // Building the player's menu, opening its nodes and the like list (the refused one too:
    // its proof is judged where the command runs); moves do not wait.
    EXPECT_EQ(onWorker, (std::vector<std::string>{"top", "right", "right", "mix", "mix"}));
}

TEST_F(WebUiPlayerTest, WithoutAutoNavigationTheLikeListLeavesThePage)
{
    service.state().autoNavigate = false;
    page("top");
    page("down");
    page("right");
    page("right");
    page("down");
    testing::internal::CaptureStdout();
    EXPECT_EQ(rows("mix"), (std::vector<std::string>{"Song 1", "Song 2"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(menu.likedIndex, 1002);
    EXPECT_EQ(service.state().cursor, 2);
}

TEST_F(WebUiPlayerTest, APageWaitingOnATricklingPlayerHoldsNoOtherPage)
{
    // Only the server's stop ends this page's wait: its deadline lies far beyond the test.
    device->playerRecord()->exchangeDeadlineMs = 10 * 60 * 1000;
    RunningServer running(&library, {&service});
    ASSERT_TRUE(running.started);
    const int port = running.port();
    EXPECT_EQ(webUiRows(fetch(port, "top?player=blue&has=1").answer.body),
              (std::vector<std::string>{"Playlists", "Artists"}));
    fetch(port, "down?player=blue&has=1");

    player.trickle(true);
    const size_t asked = player.requests().size();
    TimedPage waiting;
    std::atomic<bool> answered{false};
    std::thread opening([&] {
        waiting = fetch(port, "right?player=blue&has=1");
        answered = true;
    });
    EXPECT_TRUE(player.awaitRequests(asked + 1));
    // Meanwhile the other pages are answered: moves, a page that would ask the player too
    // (drawn from what the menus hold), the skins' files, pages without the player's menu.
    for (const char* target : {"up?player=blue&has=1", "right?player=blue&has=1",
                               "src/blue/config.txt", "top?player=blue", "down?player=blue"})
        EXPECT_EQ(fetch(port, target).answer.status(), 200) << target;
    EXPECT_FALSE(answered);
    EXPECT_EQ(player.requests().size(), asked + 1);

    // The server's stop ends the wait at once, and the waiting page is still answered: the
    // stop takes no longer than its grace, though the player's exchange could go on for
    // minutes.
    const auto stopping = std::chrono::steady_clock::now();
    running.stopAndWait();
    opening.join();
    EXPECT_EQ(waiting.answer.status(), 200);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, kStopGrace);
}

TEST_F(WebUiPlayerTest, PagesWaitingOnATricklingPlayerAnswerByTheDeadline)
{
    device->playerRecord()->exchangeDeadlineMs = 1000;
    RunningServer running(&library, {&service});
    ASSERT_TRUE(running.started);
    using Rows = std::vector<std::string>;
    const Rows songs = {"Song 1", "Song 2"};
    struct Step {
        std::string command;
        bool trickling;
        Rows rows;
    };
    // A page that waits on a player who never finishes a reply is drawn from what the menus
    // hold, as when the player cannot be reached.
    const std::vector<Step> steps = {
        // The player's menu cannot be built: the home menu.
        {"top", true, {"Instant Mix", "Playlists", "Filters", "Genres", "Artists", "Albums"}},
        {"top", false, {"Playlists", "Artists"}},
        {"down", false, {"Playlists", "Artists"}},
        {"right", false, {"Artist A"}},
        // A node whose children do not come: the page stays.
        {"right", true, {"Artist A"}},
        {"right", false, songs},
        // The like list: no playlist comes, the page stays.
        {"mix", true, songs},
    };
    for (const Step& step : steps) {
        player.trickle(step.trickling);
        const TimedPage page = fetch(running.port(), step.command + "?player=blue&has=1");
        EXPECT_EQ(page.answer.status(), 200) << step.command;
        EXPECT_EQ(webUiRows(page.answer.body), step.rows) << step.command;
        EXPECT_LT(page.took, std::chrono::seconds(15)) << step.command;
    }
}

} // namespace
} // namespace sonavix::test
