// The client against tests/jobs/fake_music_server.py (its own codec in Python): both
// transports, scripted faults, and tinyproxy with a login between them.
#include "library/Library.h"
#include "library/text/Encodings.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "server/ServerConnection.h"
#include "server/ServerRequests.h"
#include "server/ServerSettings.h"
#include "tests/library/SongMaker.h"
#include "tests/server/FakeServer.h"
#include "tests/server/LoopbackServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <thread>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

class FakeServerTest : public test::ServerTest {
protected:
    void SetUp() override
    {
        test::ServerTest::SetUp();
        if (!test::programOnPath("python3"))
            GTEST_SKIP() << "python3 is not installed";
        for (const char16_t* title : {u"Blue", u"Grün\U0001F3B5", u"Night"}) {
            test::SongDraft draft;
            draft.path = u"/music/" + std::u16string(title) + u".mp3";
            draft.title = title;
            draft.flags = SongFlag::kAddedWithoutValues;
            songs.push_back(test::addSong(library, draft));
        }
        library.dirty = false;
    }

    void expectIdentified(const Song* song, int32_t id, int16_t value)
    {
        EXPECT_EQ(song->serverId, id);
        EXPECT_EQ(song->flags, SongFlag::kConfirmed | SongFlag::kAnalysed);
        EXPECT_EQ(song->values[0], value);
    }

    Library library;
    std::vector<Song*> songs;
};

TEST_F(FakeServerTest, DirectTransportLooksUpSongsAndArtists)
{
    test::FakeServer server({});
    ASSERT_NE(server.port(), 0);
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(doMultipleNameLookups(client, songs, &library));
    expectIdentified(songs[0], 1000, 1);
    expectIdentified(songs[2], 1002, 3);
    ASSERT_TRUE(talkToServer(client, songs[1], &library)); // a confirmed song keeps its values
    expectIdentified(songs[1], 1000, 2);
    Artist* artist = songs[0]->artist;
    ASSERT_TRUE(talkToServerArtists(client, {artist}, &library));
    EXPECT_EQ(artist->serverId, 500);
    ASSERT_TRUE(artist->storedProfile);
    EXPECT_EQ((*artist->storedProfile)[kAnalysisValueCount], 7.0);
    EXPECT_TRUE(library.dirty);

    const std::string requests = server.requests();
    EXPECT_THAT(requests, HasSubstr(R"("title": "Gr\u00fcn\ud83c\udfb5")"));
    EXPECT_THAT(requests, HasSubstr(R"("client": [1, 11])"));
    EXPECT_THAT(requests, HasSubstr(R"("names": ["Artist"])"));
    // The values went with the full record of the (by then confirmed) song.
    EXPECT_THAT(requests, HasSubstr(R"("values": [2, 2, 2,)"));
}

TEST_F(FakeServerTest, HttpTransportPlainAndChunked)
{
    for (const bool chunked : {false, true}) {
        test::FakeServer server(chunked ? std::vector<std::string>{"--http", "--chunked"}
                                        : std::vector<std::string>{"--http"});
        ASSERT_NE(server.port(), 0);
        // The proxy is the song server's own web front: origin-form requests to it.
        settings.setServerAddress("127.0.0.1");
        settings.setProxy(u"127.0.0.1", server.port());
        settings.setProxyTargetPorts(server.port(), 8080);
        settings.connectionLogEnabled = true;
        songs[0]->flags = SongFlag::kAddedWithoutValues;
        ASSERT_TRUE(doMultipleNameLookups(client, {songs[0]}, &library)) << chunked;
        expectIdentified(songs[0], 1000, 1);
        EXPECT_THAT(server.requests(), HasSubstr(R"("log": true)"));
    }
}

TEST_F(FakeServerTest, FaultsChangeNothingAndTheClientCarriesOn)
{
    struct Step {
        const char* what;
        const char* script; // this request's entry
        bool answered;
        const char* logged;
    };
    const Step steps[] = {
        {"closed before answering", R"({"fault": "close"})", false,
         "Error communicating with server (2)"},
        {"length ffffffff", R"({"fault": "hugelength"})", false,
         "Error communicating with server (3)"},
        {"truncated", R"({"fault": "truncate", "cut": 9})", false,
         "Error communicating with server (3)"},
        {"slow", R"({"fault": "slow", "seconds": 1.5})", false,
         "Error communicating with server (2)"},
        // Each byte comes well within a socket step; only the exchange's deadline ends it.
        {"trickling", R"({"fault": "trickle", "seconds": 0.2})", false,
         "Error communicating with server (3)"},
        {"error answer", R"({"answer": "error", "text": "server says no"})", false,
         "server says no"},
        {"version 4", R"({"answer": "song", "version": 4})", false,
         "Exception in doMultipleNameLookups"},
        {"other answer", R"({"answer": "other"})", false, ""},
        {"extra results", R"({"answer": "song", "results": [{"id": 7, "flags": 3, "value": 9},
            {"id": 8, "flags": 3, "value": 9}, {"id": 9, "flags": 3, "value": 9}]})",
         true, ""},
    };
    std::string script = "[";
    for (const Step& step : steps)
        script += std::string(step.script) + ",";
    script.back() = ']';
    test::FakeServer server({}, script);
    ASSERT_NE(server.port(), 0);
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    settings.setTimeouts(500ms, 1500ms);
    applicationLog().errorLogging = true;
    for (const Step& step : steps) {
        std::ofstream(dataFilePath("log.txt"), std::ios::trunc);
        songs[0]->serverId = 0;
        songs[0]->flags = SongFlag::kAddedWithoutValues;
        EXPECT_EQ(doMultipleNameLookups(client, {songs[0]}, &library), step.answered) << step.what;
        if (step.answered)
            expectIdentified(songs[0], 7, 9);
        else
            EXPECT_EQ(songs[0]->flags, SongFlag::kAddedWithoutValues) << step.what;
        EXPECT_THAT(diagnostics(), HasSubstr(step.logged)) << step.what;
    }
}

// tinyproxy on a free port with a login; its configuration takes plain word passwords.
class Tinyproxy {
public:
    Tinyproxy(const std::string& user, const std::string& password)
    {
        port_ = test::closedPort();
        std::ofstream(folder_ / "tinyproxy.conf")
            << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
            << "Allow 127.0.0.1\nBasicAuth " << user << " " << password << "\nLogLevel Error\n";
        if (!program_.start({"tinyproxy", "-d", "-c", (folder_ / "tinyproxy.conf").string()}))
            return;
        for (int i = 0; i < 100; ++i) {
            Socket probe;
            if (probe.connect("127.0.0.1", port_, SocketWait{}))
                return;
            std::this_thread::sleep_for(50ms);
        }
        port_ = 0;
    }
    uint16_t port() const { return port_; }

private:
    test::TempDir folder_;
    test::BackgroundProgram program_;
    uint16_t port_ = 0;
};

TEST_F(FakeServerTest, ThroughTinyproxyWithALogin)
{
    if (!test::programOnPath("tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed";
    test::FakeServer server({"--http"});
    ASSERT_NE(server.port(), 0);
    Tinyproxy proxy("sonavix", "secret");
    ASSERT_NE(proxy.port(), 0);
    settings.setServerAddress("127.0.0.1");
    settings.setProxyTargetPorts(server.port(), 8080);
    settings.setProxy(u"127.0.0.1", proxy.port());

    settings.setProxyCredentials(u"sonavix", u"wrong");
    EXPECT_FALSE(doMultipleNameLookups(client, songs, &library));
    EXPECT_EQ(songs[0]->flags, SongFlag::kAddedWithoutValues);
    EXPECT_FALSE(library.dirty);
    EXPECT_EQ(server.requests(), "") << "a refused login reaches no server";
    // The refusal itself: the same request by hand shows the proxy's answer page.
    const auto request = buildProxyRequest(settings, std::vector<uint8_t>{1}, Endpoint::SongServer);
    ASSERT_TRUE(request.has_value());
    EXPECT_THAT(sendHttpRequest("127.0.0.1", proxy.port(), request->text),
                HasSubstr("401 Unauthorized"));

    settings.setProxyCredentials(u"sonavix", u"secret");
    ASSERT_TRUE(doMultipleNameLookups(client, songs, &library));
    expectIdentified(songs[1], 1001, 2);
}

} // namespace
} // namespace sonavix

namespace sonavix {
namespace {

TEST_F(FakeServerTest, VxnetLooksUpAndSavesTheCache)
{
    test::FakeServer server({});
    ASSERT_NE(server.port(), 0);
    test::TempDir folder;
    const std::string cache = (folder / "library.vxlib").string();
    songs[2]->flags = 0;
    ASSERT_TRUE(library.save(utf8ToWide(cache)));
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string vxnet = SONAVIX_VXNET;

    std::string output;
    EXPECT_EQ(test::runProgram({vxnet, "-host", host, "lookup", cache}, &output), 0);
    EXPECT_THAT(output, testing::StartsWith("song 0 | flags 00003 | server 1000 | values 1 1 1"));
    EXPECT_THAT(output, HasSubstr("\nsong 1 | flags 00003 | server 1001 | values 2 2"));
    EXPECT_THAT(output, Not(HasSubstr("song 2")));
    auto reloaded = Library::load(utf8ToWide(cache), false);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->songAt(1)->serverId, 1001);

    EXPECT_EQ(test::runProgram({vxnet, "-host", host, "artists", cache}, &output), 0);
    EXPECT_THAT(output, testing::MatchesRegex("artist Artist \\| number 500 \\| type 10 \\| time "
                                              "[1-9][0-9]* \\| profile( 0.5){35} 7\n"));

    EXPECT_EQ(test::runProgram({vxnet, "-host", host, "-noserver", "talk", cache, "2"}, &output),
              1);
    EXPECT_EQ(output, "song 2 | flags 00000 | server 0 | values -\n");
    EXPECT_EQ(test::runProgram({vxnet, "-host", host, "talk", cache, "9"}, &output), 2);

    Song* const asked[] = {songs[0]};
    const std::vector<uint8_t> request = encodeSongRequest(asked, false, client.reservedNumber());
    std::ofstream(folder / "request.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(request.data()),
               static_cast<std::streamsize>(request.size()));
    const std::string answer = (folder / "answer.bin").string();
    EXPECT_EQ(test::runProgram({vxnet, "-host", host, "exchange", "1",
                                (folder / "request.bin").string(), answer}),
              0);
    EXPECT_THAT(test::readFile(answer), HasSubstr("music.cpp.server.SongResponse"));
    EXPECT_EQ(test::runProgram({vxnet, "exchange", "1", (folder / "request.bin").string(), answer}),
              1)
        << "no host, no answer";
}

TEST_F(FakeServerTest, VxnetHttpPrintsTheBody)
{
    test::FakeServer server({"--http"});
    ASSERT_NE(server.port(), 0);
    test::TempDir folder;
    Song* const asked[] = {songs[0]};
    std::ofstream(folder / "request.txt")
        << "GET /proxy/index.jsp?REQUEST="
        << base64Encode(encodeSongRequest(asked, false, client.reservedNumber()))
        << " HTTP/1.0\r\n\r\n";
    std::string output;
    EXPECT_EQ(test::runProgram({SONAVIX_VXNET, "http", "127.0.0.1", std::to_string(server.port()),
                                (folder / "request.txt").string()},
                               &output),
              0);
    const auto answer = decodeProxyReply("HTTP/1.0 200 OK\r\n\r\n" + output);
    ASSERT_TRUE(answer.has_value());
    EXPECT_THAT(std::string(answer->begin(), answer->end()), HasSubstr("SongResponse"));
}

// The exit status tells a whole reply, however short, from none and from one past the 4-MiB
// cap, which would otherwise both print nothing.
TEST(VxnetHttp, ExitStatusTellsAReplyFromNoneAndFromOneOverTheCap)
{
    constexpr size_t kCap = 4u << 20;
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply; // empty: nothing listens
        int status;
        std::string printed; // standard output and error
    };
    const Case cases[] = {
        {"empty body", head, 0, ""},
        {"at the cap", head + std::string(kCap - head.size(), 'x'), 0,
         std::string(kCap - head.size(), 'x')},
        {"one byte over", head + std::string(kCap - head.size() + 1, 'x'), 1,
         "vxnet: the reply from 127.0.0.1:PORT is larger than 4194304 bytes\n"},
        {"nobody listening", "", 1, "vxnet: no reply from 127.0.0.1:PORT\n"},
    };
    test::TempDir folder;
    std::ofstream(folder / "request.txt") << "GET / HTTP/1.0\r\n\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server([&](int fd) {
            test::readHttpRequest(fd);
            test::writeText(fd, c.reply);
        });
        const std::string port =
            std::to_string(c.reply.empty() ? test::closedPort() : server.port());
        std::string output;
        EXPECT_EQ(test::runProgram({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", SONAVIX_VXNET, "http",
                                    "127.0.0.1", port, (folder / "request.txt").string()},
                                   &output),
                  c.status);
        std::string expected = c.printed;
        if (const size_t at = expected.find("PORT"); at != std::string::npos)
            expected.replace(at, 4, port);
        EXPECT_EQ(output.size(), expected.size());
        EXPECT_TRUE(output == expected) << output.substr(0, 200);
    }
}

// In a network namespace of its own, where a name lookup can reach no resolver, so that no
// query leaves the machine.
TEST(VxnetAlone, HostThatDoesNotResolveIsAFailedExchange)
{
    if (!test::programOnPath("unshare") || test::runProgram({"unshare", "-rn", "true"}) != 0)
        GTEST_SKIP() << "no network namespace";
    test::TempDir folder;
    std::ofstream(folder / "request.bin") << "x";
    EXPECT_EQ(test::runProgram({"unshare", "-rn", SONAVIX_VXNET, "-host", "no-such-host.invalid",
                                "exchange", "1", (folder / "request.bin").string(),
                                (folder / "answer.bin").string()}),
              1);
    EXPECT_FALSE(std::filesystem::exists(folder / "answer.bin"));
}

} // namespace
} // namespace sonavix
