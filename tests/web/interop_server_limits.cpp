// The services server against peers that hold its connections or its time: many connections
// from one address trickling their requests in (one address cannot fill the server, and a
// request that never ends is cut though its peer is never idle); slow readers of a streamed
// song from two addresses (a third is still served, and the readers are cut); clients that
// ask for duplicate searches one after another (quick reads stay quick). Slow by nature: the
// cuts come after the server's deadlines, and the searches run over a large library. The
// bounds on answer times are the functional ones a user waits for, far above what the server
// needs.
#include "library/Library.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tests/web/SlowClients.h"
#include "tests/web/WebTestSupport.h"
#include "web/ApiService.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <thread>

namespace sonavix::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(ServerLimits, TricklingConnectionsFromOneAddressNeitherBlockOthersNorLast)
{
    RunningServer running(nullptr, {});
    ASSERT_TRUE(running.started);
    const auto opened = Clock::now();
    SlowClients slow(running.port(), 1000, kOtherLoopback, std::chrono::milliseconds(100), false);

    // The address gets its share of the connections; the rest are turned away at once.
    EXPECT_TRUE(eventually(std::chrono::seconds(3), [&] {
        return slow.open() <= int(ConnectionLimits{}.perAddress);
    })) << slow.open();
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

// A request from the loopback address from: its status and how long its answer took.
std::pair<int, Clock::duration> timedGet(int port, const std::string& target,
                                         const char* from = nullptr)
{
    const auto asked = Clock::now();
    RawConnection connection(port, 10, from);
    connection.send("GET " + target + " HTTP/1.0\r\n\r\n");
    const int status = parseRawAnswer(connection.readAll()).status();
    return {status, Clock::now() - asked};
}

TEST(ServerLimits, SlowReadersFromTwoAddressesLeaveRoomForAThird)
{
    // A 24 MB song, streamed by getAudio.
    TempDir dir;
    const std::filesystem::path song = dir / "long song.mp3";
    std::ofstream(song).close();
    std::filesystem::resize_file(song, 24 << 20);
    Library library;
    library.musicFolders.push_back({utf8ToWide(dir.path().string())});
    addSong(library, {.path = utf8ToWide(song.string()), .title = u"Long"});
    ApiService api;
    api.setUp(nullptr, nullptr);
    ServicesSettings settings;
    settings.remoteAccess = true;
    // A shorter window than the program's, so that the cuts come within the test.
    settings.limits.progressWindow = std::chrono::seconds(1);
    RunningServer running(&library, {&api}, &settings);
    ASSERT_TRUE(running.started);

    // 128 connections from each of two addresses, each reading a byte a second through a
    // small window, and opened again when the server ends them.
    const std::string request =
        "GET /api/getAudio?song=" + encodeUrlPath(song.string()) + " HTTP/1.0\r\n\r\n";
    SlowClients first(running.port(), 128, "127.0.0.1", std::chrono::seconds(1), true, request);
    SlowClients second(running.port(), 128, "127.0.0.3", std::chrono::seconds(1), true, request);
    const unsigned share = ConnectionLimits{}.perAddress;

    // A third address is answered quickly, every time, while they read on and are cut and
    // come back.
    for (int i = 0; i < 15; ++i) {
        const auto [status, took] = timedGet(running.port(), "/api/getSongCount", kOtherLoopback);
        EXPECT_EQ(status, 200) << i;
        EXPECT_LT(took, std::chrono::seconds(1)) << i;
        EXPECT_LE(running.server->openConnections(), 2 * share + 1) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(eventually(std::chrono::seconds(20),
                           [&] {
                               return first.endedAfterAnswer() >= int(share) &&
                                      second.endedAfterAnswer() >= int(share);
                           }))
        << first.endedAfterAnswer() << " " << second.endedAfterAnswer();
}

TEST(ServerLimits, QuickReadsStayQuickBesideLoopingDuplicateSearches)
{
    // Large enough that one search takes a good part of a second under the sanitizers.
    synthetic::SyntheticLibraryOptions options;
    options.songs = 20000;
    options.artists = 1300;
    options.albums = 1800;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    library->applyFilter();
    ApiService api;
    api.setUp(nullptr, nullptr);
    RunningServer running(library.get(), {&api});
    ASSERT_TRUE(running.started);

    std::atomic<bool> stop{false};
    std::atomic<int> searches{0};
    std::atomic<int> failedSearches{0};
    std::vector<std::thread> loops;
    for (int i = 0; i < 2; ++i) {
        loops.emplace_back([&] {
            while (!stop) {
                const auto [status, took] = timedGet(running.port(), "/api/duplicates");
                ++(status == 200 ? searches : failedSearches);
            }
        });
    }
    std::vector<Clock::duration> times;
    for (int i = 0; i < 100; ++i) {
        const auto [status, took] =
            timedGet(running.port(), "/api/getSong?index=" + std::to_string(i * 37));
        EXPECT_EQ(status, 200) << i;
        times.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread& loop : loops)
        loop.join();
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[98], std::chrono::milliseconds(100))
        << std::chrono::duration_cast<std::chrono::milliseconds>(times[98]).count() << " ms";
    EXPECT_GE(searches.load(), 2);
    EXPECT_EQ(failedSearches.load(), 0);
}

} // namespace
} // namespace sonavix::test
