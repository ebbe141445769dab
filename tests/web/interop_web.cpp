// The services server as SonavixMixer runs it (tools/vxserve), talked to by curl and ab.
#include "library/Library.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/web/VxserveProcess.h"
#include "tests/web/WebTestSupport.h"
#include "web/ApiService.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// Starts vxserve as a child process and talks HTTP to it over loopback with curl, ab and a
// headless browser, so requests pass through real clients and sockets. The fixture writes seven
// audio files and one playlist and saves them as a library cache; apart from the load test, which
// has vxserve make up its own songs, the tests start the server on that cache. The paths vector is
// the shared yardstick: its index is the song's position in the playlist. A server must have
// reported a port before anything is sent to it.
extern char** environ;

namespace sonavix::test {
namespace {

using testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so a rating that one test saves in the cache is
// not seen by another. A skip or a failed ASSERT in SetUp keeps the test's body from running.
class WebInterop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!programOnPath("curl") || !programOnPath("ab") || !programOnPath("cmp"))
            GTEST_SKIP() << "curl, ab or cmp is missing (scripts/install-deps installs them)";
        folder = utf8ToWide(dir.path().string()) + u"/music";
        std::filesystem::create_directories(wideToUtf8(folder));
        Library library;
        library.musicFolders.push_back({folder});
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = u"Odd names";
        playlist->loaded = true;
        // Names with characters that mean something in a URL: "#" and "?" would cut a path short,
        // "%" would start an escape and "+" can be read as a blank. The accented name needs UTF-8
        // bytes escaped.
        const std::u16string names[] = {
            u"plain.mp3", u"with blanks in it.mp3",    u"100% sure.mp3", u"#1 hit.mp3",
            u"a+b.mp3",   u"Caf\u00e9 cr\u00e8me.mp3", u"what?.mp3"};
        int n = 0;
        for (const std::u16string& name : names) {
            std::u16string path = folder + u"/" + name;
            std::ofstream file(wideToUtf8(path), std::ios::binary);
            // Each file has its own length and bytes, so a mixed-up song cannot compare equal:
            // file 0 has 20000 bytes, file 1 has 20777 and file 6 has 24662. The cast keeps the
            // low eight bits, so the pattern repeats every 256 bytes.
            for (int i = 0; i < 20000 + n * 777; ++i)
                file.put(static_cast<char>(i * 13 + n));
            FileSong* song = addSong(library, {.path = path, .title = name});
            playlist->addSong(song);
            paths.push_back(wideToUtf8(path));
            ++n;
        }
        library.addPlaylist(std::move(playlist));
        cache = (dir / "library.vxlib").string();
        // The server is another process, so only this saved file carries the library over; the
        // local object ends with SetUp.
        ASSERT_TRUE(library.save(utf8ToWide(cache)));
    }

    TempDir dir;
    std::u16string folder;
    std::vector<std::string> paths;
    std::string cache;
};

TEST_F(WebInterop, PagesPlaylistsAndAudioThroughCurl)
{
    Vxserve server({cache, "--remoteaccess"});
    ASSERT_GT(server.port, 0) << server.firstLine;

    // With "-i" curl prints the status line and headers ahead of the body, so one string serves
    // for both checks.
    std::string root = curl(server.url("/"), {"-i"});
    EXPECT_THAT(root, testing::StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(root,
                HasSubstr("<P>Active services:<UL><LI>TiVo<LI><a href=\"/api\">API</a>"
                          "<LI><a href=\"/webui/src/Ocean/index.html\">[Ocean]</a> &nbsp; </UL>"));
    const std::string apiPage = curl(server.url("/api"));
    EXPECT_THAT(apiPage, HasSubstr("<TITLE>Sonavix Mixer</TITLE>"));
    // The page's documentation link answers with the README and its "/api" section.
    const std::string learnMore = "To learn more, visit <A HREF=\"";
    // The link is taken from the page, as a reader would follow it, rather than written here; the
    // target runs up to the next quote. It has to be a path on this server, because url() is given
    // it as one.
    const size_t link = apiPage.find(learnMore);
    ASSERT_NE(link, std::string::npos) << apiPage;
    const size_t start = link + learnMore.size();
    const std::string target = apiPage.substr(start, apiPage.find('"', start) - start);
    const std::string readme = curl(server.url(target), {"-i"});
    EXPECT_THAT(readme, testing::StartsWith("HTTP/1.0 200 OK\r\n")) << target;
    EXPECT_THAT(readme, HasSubstr("\n## The \"/api\" service\n")) << target;
    EXPECT_EQ(curl(server.url("/api/version")), "Quorvane Sonavix Mixer. Version 1.1.4\n");

    std::string m3u = curl(server.url("/api/getPlaylist?index=0&content=m3u"), {"-i"});
    EXPECT_THAT(m3u, HasSubstr("Content-Type: audio/playlist\r\n"));
    EXPECT_THAT(m3u, HasSubstr("Content-Disposition: filename=\"SonavixMixer Playlist.m3u\"\r\n"));
    // The blank line that ends the headers is part of the pattern, so the first path must be the
    // very first line of the body.
    EXPECT_THAT(m3u, HasSubstr("\r\n\r\n" + paths[0] + "\n" + paths[1] + "\n"));

    // Every remote URL fetched back gives the song's file, byte for byte.
    std::string host = "127.0.0.1:" + std::to_string(server.port);
    std::string urls = curl(server.url("/api/getPlaylist?index=0&remote=" + host));
    std::istringstream lines(urls);
    size_t i = 0;
    for (std::string url; std::getline(lines, url); ++i) {
        // Stops before paths[i] would read past the end if the server lists too many songs. The
        // count after the loop catches the opposite case, a list that is too short or empty.
        ASSERT_LT(i, paths.size());
        std::string copy = (dir / ("copy" + std::to_string(i))).string();
        curl(url, {"-o", copy});
        EXPECT_EQ(runProgram({"cmp", paths[i], copy}), 0) << url;
    }
    EXPECT_EQ(i, paths.size());
    // "-D -" sends the headers to standard output while the body is thrown away. The expected
    // length is that of file 0, 20000 + 0 * 777.
    std::string head = curl(server.url("/api/getAudio?song=" + encodeUrlPath(paths[0])),
                            {"-s", "-D", "-", "-o", "/dev/null"});
    EXPECT_THAT(head, HasSubstr("Content-Type: audio/*\r\n"));
    EXPECT_THAT(head, HasSubstr("Content-Length: 20000\r\n"));

    // Many idle connections (from addresses of their own, each within its share) do not keep
    // a new request waiting.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int c = 0; c < 100; ++c)
        idle.push_back(
            std::make_unique<RawConnection>(server.port, 10, c % 2 ? "127.0.0.2" : "127.0.0.3"));
    // The time limit turns a stalled server into a failed comparison instead of a test that hangs.
    EXPECT_EQ(curl(server.url("/api/getSongCount"), {"--max-time", "5"}),
              std::to_string(paths.size()) + "\n");
}

// "--mix" gives the services the user's mix settings; without it they have none.
TEST_F(WebInterop, MixSettingsReachTheServices)
{
    // The four numbers are size, size type, style and variety, in that order. All differ, so two
    // swapped fields would show; the type 1 is read back as "min".
    Vxserve given({cache, "--mix", "7,1,30,2"});
    ASSERT_GT(given.port, 0) << given.firstLine;
    EXPECT_EQ(curl(given.url("/api/getCurrentMixSize")), "7\n");
    EXPECT_EQ(curl(given.url("/api/getCurrentMixSizeType")), "min\n");
    EXPECT_EQ(curl(given.url("/api/getCurrentMixStyle")), "30\n");
    EXPECT_EQ(curl(given.url("/api/getCurrentMixVariety")), "2\n");
    // The first server is still running here, on the same cache but with a port of its own.
    Vxserve none({cache});
    ASSERT_GT(none.port, 0) << none.firstLine;
    EXPECT_THAT(curl(none.url("/api/getCurrentMixSize"), {"-i"}),
                testing::StartsWith("HTTP/1.0 500"));
}

TEST_F(WebInterop, RatingSurvivesRestartAndForeignRequestsChangeNothing)
{
    const std::string song = "song=" + encodeUrlPath(paths[1]);
    {
        // The block ends this server's life before the next one opens the same cache.
        Vxserve server({cache});
        ASSERT_GT(server.port, 0) << server.firstLine;
        const std::vector<std::string> refusals[] = {
            {"-H", "Host: evil.example"},
            {"-H", "Origin: http://evil.example"},
            {"-H", "Referer: http://evil.example/page"},
        };
        for (const auto& headers : refusals) {
            std::vector<std::string> extra = headers;
            // With the body discarded, the status code is all that curl prints, so the whole
            // output can be compared with "403".
            extra.insert(extra.end(), {"-o", "/dev/null", "-w", "%{http_code}"});
            EXPECT_EQ(curl(server.url("/api/setRating?rating=2&" + song), extra), "403");
            // "--data" makes curl send a POST. It is added only now, so the rating above is
            // refused as a GET and the shutdown as a POST, both with the same foreign header.
            extra.insert(extra.end(), {"--data", "x=1"});
            EXPECT_EQ(curl(server.url("/api/shutdown"), extra), "403");
        }
        // Still 0: none of the three refused requests got its rating of 2 through.
        EXPECT_EQ(curl(server.url("/api/getRating?" + song)), "0\n");
        // A POST's body is the query.
        EXPECT_EQ(curl(server.url("/api/setRating"), {"--data", "rating=4&" + song}), "1\n");
        EXPECT_EQ(curl(server.url("/api/shutdown"), {"-o", "/dev/null", "-w", "%{http_code}"}),
                  "500");
        EXPECT_EQ(server.waitForExit(), 0);
    }
    Vxserve again({cache});
    ASSERT_GT(again.port, 0) << again.firstLine;
    // This process never received the rating, so the 4 can only have come from what the first
    // server saved.
    EXPECT_EQ(curl(again.url("/api/getRating?" + song)), "4\n");
}

// A page of another site cannot make the user's browser write: its image requests carry
// neither Origin nor Referer, only the browser's Sec-Fetch-Site.
TEST_F(WebInterop, BrowserRefusesWritesFromAnotherSitesPage)
{
    if (!programOnPath("chromium"))
        GTEST_SKIP() << "chromium is missing (scripts/install-deps installs it)";
    Vxserve server({cache});
    ASSERT_GT(server.port, 0) << server.firstLine;
    const std::string song = "song=" + encodeUrlPath(paths[1]);
    const std::string page = (dir / "attack.html").string();
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before the browser opens it.
    std::ofstream(page) << "<html><body>"
                        << "<img referrerpolicy=\"no-referrer\" src=\""
                        << server.url("/api/setRating?rating=5&" + song) << "\">"
                        << "<img src=\"" << server.url("/api/getSong?index=0") << "\">"
                        << "</body></html>";
    // A profile inside the temporary folder keeps the user's own browser data out of the test.
    // Chromium refuses to start as root without "--no-sandbox".
    const std::vector<std::string> browser = {
        "chromium",      "--headless",     "--no-sandbox",
        "--disable-gpu", "--no-first-run", "--user-data-dir=" + (dir / "profile").string()};
    std::vector<std::string> attack = browser;
    attack.insert(attack.end(), {"--dump-dom", "file://" + page});
    std::string dom;
    runProgram(attack, &dom, {}, 120);
    // Shows that the browser really loaded the page. Without this check a browser that failed to
    // start would also leave the rating at 0 and pass.
    EXPECT_THAT(dom, HasSubstr("setRating"));
    EXPECT_EQ(curl(server.url("/api/getRating?" + song)), "0\n");

    // The same request typed by the user is the user's own.
    std::vector<std::string> typed = browser;
    // A URL on the command line is opened like one typed in the address bar, with no page behind
    // it. The rating 3 differs from the 5 in the page above, so the value read back tells which
    // request wrote it.
    typed.insert(typed.end(), {"--dump-dom", server.url("/api/setRating?rating=3&" + song)});
    runProgram(typed, &dom, {}, 120);
    EXPECT_THAT(dom, HasSubstr("1"));
    EXPECT_EQ(curl(server.url("/api/getRating?" + song)), "3\n");
}

TEST_F(WebInterop, ApacheBenchLoadFailsNothingAndThreadsStayBounded)
{
    Vxserve server({"--synthetic", "2000:5"});
    ASSERT_GT(server.port, 0) << server.firstLine;
    std::string report;
    ASSERT_EQ(runProgram({"ab", "-q", "-n", "5000", "-c", "50", server.url("/api/getSong?index=7")},
                         &report, {}, 300),
              0);
    // The blanks are those of ab's aligned report and must match exactly.
    EXPECT_THAT(report, HasSubstr("Complete requests:      5000"));
    // ab also counts an answer as failed when its length differs from the first one's, so asking
    // for the same song each time checks that the answers stay alike in size.
    EXPECT_THAT(report, HasSubstr("Failed requests:        0"));
    size_t threads = 0;
    // Linux lists one directory here for each thread of the process. The count is taken while the
    // server still runs, just after the load of 50 simultaneous requests.
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/task")) {
        (void)entry;
        ++threads;
    }
    // The main thread, the server's thread, its pool of at most 8 and three workers (one for
    // heavy work, two for waits on network players).
    EXPECT_LE(threads, 13u);
}

} // namespace
} // namespace sonavix::test
