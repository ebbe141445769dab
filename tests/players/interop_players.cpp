// The network players' controls against fake players in Python (their own reading of the
// protocol), and vxopen as a whole with those fakes and a recording opener.
#include "library/core/ApplicationLog.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "players/SlimServer.h"
#include "tests/players/FakePlayerServer.h"
#include "tests/players/RecordingOpener.h"
#include "tests/support/RunProgram.h"

#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using Requests = std::vector<std::string>;

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// "GET /<page>" with the test's login, as the player must receive it.
std::string audioTronRequest(const std::string& page)
{
    // The request line carries no HTTP version, and the login is the one header. The tests compare
    // these bytes exactly, so any further header would fail them.
    return "GET /" + page + "\r\nAuthorization: Basic dXNlcjpwdw==\r\n\r\n";
}

class PlayersTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, also for the fixtures derived from
        // this one.
        if (!test::programOnPath("python3"))
            GTEST_SKIP() << "python3 is not installed";
    }

    AudioTron audioTron(uint16_t port)
    {
        AudioTron player;
        // The lines are the address, the login and one pair of a local folder and the share the
        // player knows it by. EXPECT is used because ASSERT does not compile in a function that
        // returns a value.
        EXPECT_TRUE(player.parseSettings("127.0.0.1\nuser:pw\n/music\n\\\\SERVER\\Music\n"));
        // The settings text names no port, so the fake's port is set on the object afterwards.
        player.port = port;
        return player;
    }
};

TEST_F(PlayersTest, AudioTronQueuesAddingUnknownFilesFirst)
{
    // Queueing "/music/A B.mp3" replaces the folder "/music" by its share, turns the remaining
    // slash into a backslash and the space into "+", which gives \\SERVER\Music\A+B.mp3. The
    // backslashes stay unencoded.
    const std::string queue =
        audioTronRequest("apiqfile.asp?type=file&file=\\\\SERVER\\Music\\A+B.mp3");
    const std::string add =
        audioTronRequest("apiaddfile.asp?type=file&file=\\\\SERVER\\Music\\A+B.mp3");
    // Code 0 is success and code 5 makes the client add the file and queue it again; the second
    // queueing then decides, so 5, 0, 7 fails. If the addition fails, no second queueing follows.
    // Upper or lower case and ":" or "=" make no difference, nor does a chunked reply.
    const struct {
        std::vector<std::string> replies;
        bool chunked;
        bool queued;
        Requests requests;
    } cases[] = {
        {{"Error:0"}, false, true, {queue}},
        {{"error=0"}, false, true, {queue}},
        {{"Error:3"}, false, false, {queue}},
        {{"Error:5", "Error:0", "Error:0"}, false, true, {queue, add, queue}},
        {{"Error=5", "ERROR=0", "Error:7"}, false, false, {queue, add, queue}},
        {{"eRRor:5", "Error:2"}, false, false, {queue, add}},
        {{"Error:5", "Error:0", "Error:0"}, true, true, {queue, add, queue}},
        {{"Error:5", "Error:5"}, true, false, {queue, add}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.replies) + (c.chunked ? " chunked" : ""));
        // A new fake per case starts again at the first reply and with an empty record, so the
        // requests compared belong to this case alone.
        test::FakePlayerServer fake("audiotron", c.replies, c.chunked);
        ASSERT_TRUE(fake.ready());
        AudioTron player = audioTron(fake.port());
        EXPECT_EQ(player.queueFile("/music/A B.mp3"), c.queued);
        EXPECT_EQ(fake.requests(), c.requests);
    }
}

TEST_F(PlayersTest, AudioTronCommandsAndRefusedPaths)
{
    test::FakePlayerServer fake("audiotron", {"OK"});
    ASSERT_TRUE(fake.ready());
    AudioTron player = audioTron(fake.port());
    // The one reply given to the fake serves all three commands.
    player.clear();
    player.play();
    player.stop();
    EXPECT_TRUE(player.answered());
    EXPECT_EQ(player.lastReply(), "OK");
    // Nothing goes for a path that no pair maps or that would break the request.
    EXPECT_FALSE(player.queueFile("/elsewhere/a.mp3"));
    EXPECT_FALSE(player.queueFile("/music/a\r\nX-Injected: 1.mp3"));
    // Three requests and no more: both refused paths were stopped before anything was sent.
    EXPECT_EQ(fake.requests(), (Requests{audioTronRequest("apicmd.asp?cmd=clear"),
                                         audioTronRequest("apicmd.asp?cmd=play"),
                                         audioTronRequest("apicmd.asp?cmd=stop")}));
}

TEST_F(PlayersTest, AudioTronThatNeverAnswersFloodsOrIsNotThere)
{
    test::FakePlayerServer silent("audiotron", {"SILENT"});
    ASSERT_TRUE(silent.ready());
    AudioTron player = audioTron(silent.port());
    // Shortened because this reply does not come, and the test has to sit out the whole timeout.
    player.timeout = 300ms;
    EXPECT_FALSE(player.queueFile("/music/a.mp3"));
    EXPECT_FALSE(player.answered());
    // The request did reach the player, so the failure is a missing answer and not a failed
    // connection; it is not sent a second time.
    EXPECT_EQ(silent.requests().size(), 1u);

    // A flood is cut at the cap; what arrived still counts.
    test::FakePlayerServer flood("audiotron", {"HUGE"});
    ASSERT_TRUE(flood.ready());
    AudioTron flooded = audioTron(flood.port());
    EXPECT_TRUE(flooded.queueFile("/music/a.mp3"));
    // The cap applies to everything received, headers included. The 45 bytes of the header
    // therefore come off kMaxReply, and the reply is the part of the body that still fitted.
    EXPECT_EQ(flooded.lastReply().size(),
              AudioTron::kMaxReply -
                  std::strlen("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"));

    // The caller sees just false when the connection fails; the reason goes to the log, which is
    // directed to the data folder for this attempt so that it can be read back.
    setLogPathToDataFolder();
    AudioTron absent = audioTron(test::closedPort());
    EXPECT_FALSE(absent.queueFile("/music/a.mp3"));
    setLogPath(u"");
    EXPECT_THAT(readText(dataFilePath("log.txt")), HasSubstr("Unable to connect to AudioTron"));
}

TEST_F(PlayersTest, SlimServerGetsEachCommandAsARequestLine)
{
    test::FakePlayerServer fake("slim", {});
    ASSERT_TRUE(fake.ready());
    SlimServer server;
    server.port = fake.port();
    // Two songs give five requests: a message on the display, clearing the list, one addition per
    // song and playing the first song.
    EXPECT_TRUE(slimServerPlay(server, {u"/My Music/a b.mp3", u"/music/Gr\u00fcn & Co.ogg"}));
    EXPECT_TRUE(slimServerProbe(server));
    EXPECT_TRUE(slimServerStop(server));
    // In the parameters a slash becomes %2f, a space "+" and "&" %26, with lower-case hex digits.
    // The u with umlaut is sent as its two UTF-8 bytes, %c3%bc. The probe asks for the plain
    // status page.
    EXPECT_THAT(
        fake.requests(),
        ElementsAre("GET /status.txt?p0=display&p1=Loading+Sonavix+Playlist...&p2=\n",
                    "GET /status.txt?p0=playlist&p1=clear\n",
                    "GET /status.txt?p0=playlist&p1=add&p2=%2fMy+Music%2fa+b.mp3\n",
                    "GET /status.txt?p0=playlist&p1=add&p2=%2fmusic%2fGr%c3%bcn+%26+Co.ogg\n",
                    "GET /status.txt?p0=playlist&p1=play&p2=%2fMy+Music%2fa+b.mp3\n",
                    "GET /status.txt\n", "GET status.txt?p0=stop\n"));
}

TEST_F(PlayersTest, SlimServerFailuresAreQuiet)
{
    test::FakePlayerServer empty("slim", {""});
    ASSERT_TRUE(empty.ready());
    SlimServer server;
    server.port = empty.port();
    EXPECT_FALSE(slimServerProbe(server)); // a reply without a body

    test::FakePlayerServer flood("slim", {"HUGE"});
    ASSERT_TRUE(flood.ready());
    server.port = flood.port();
    EXPECT_TRUE(slimServerProbe(server)); // cut at the cap, not waited for

    test::FakePlayerServer silent("slim", {"SILENT"});
    ASSERT_TRUE(silent.ready());
    server.port = silent.port();
    server.timeout = 300ms;
    EXPECT_FALSE(slimServerPlay(server, {u"/music/a.mp3"}));
    // One song needs four requests: display, clear, add and play. A timeout does not end the
    // sequence, so the wait adds up to as much as four times 300 ms.
    EXPECT_EQ(silent.requests().size(), 4u); // every request is still tried

    server.port = test::closedPort();
    EXPECT_FALSE(slimServerPlay(server, {u"/music/a.mp3", u"/music/b.mp3"}));
    EXPECT_FALSE(slimServerPlay(server, {}));
}

// vxopen as a whole: its exit status, with the recording opener on its PATH.
class VxopenTest : public PlayersTest {
protected:
    // Runs the tool with the arguments and gives its exit status; the output is wanted by some
    // callers only, hence the null default. The PATH handed over begins with the opener's folder,
    // so the tool's xdg-open is the recorder.
    int vxopen(const std::vector<std::string>& args, const test::RecordingOpener& opener,
               std::string* output = nullptr)
    {
        std::vector<std::string> argv{SONAVIX_VXOPEN};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProgram(argv, output, {"PATH=" + opener.path()}, 60);
    }
};

TEST_F(VxopenTest, PagesAndFilesGoToTheOpener)
{
    test::RecordingOpener opener;
    // Exit status 0 means opened, 1 refused or failed, and 2, checked further down, wrong
    // arguments.
    EXPECT_EQ(vxopen({"page", "https://example.invalid/a b"}, opener), 0);
    EXPECT_EQ(vxopen({"page", "javascript:alert(1)"}, opener), 1);
    EXPECT_EQ(vxopen({"page", "--help"}, opener), 1);
    EXPECT_EQ(vxopen({"play", "--player", "0", "/music/x y.mp3"}, opener), 0);
    EXPECT_EQ(vxopen({"play", "/music/no extension"}, opener), 1);
    // Five runs leave two entries: the refused addresses and the name without an extension did not
    // start the opener. The space in an address or a file name does not split the argument.
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{
                                  {"https://example.invalid/a b"}, {"/music/x y.mp3"}}));

    // The opener's own status 3 is not passed on; the tool reports any failed opening as 1.
    test::RecordingOpener refusing(3);
    EXPECT_EQ(vxopen({"play", "/music/a.ogg"}, refusing), 1);
    // Covers missing arguments, a player number outside the table or not numeric, an unknown
    // command, a queue command without a file, port 0 and a slim call without songs.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                  {"page"},
                                                  {"play", "--player", "12", "/music/a.mp3"},
                                                  {"play", "--player", "x", "/a.mp3"},
                                                  {"audiotron", "s.txt", "jump"},
                                                  {"audiotron", "s.txt", "queue"},
                                                  {"slim", "--port", "0", "/a.mp3"},
                                                  {"slim"}})
        EXPECT_EQ(vxopen(wrong, refusing), 2) << testing::PrintToString(wrong);
}

TEST_F(VxopenTest, PlayersThroughTheTool)
{
    test::RecordingOpener opener;
    test::TempDir folder;
    const std::string settings = (folder / "audiotron.txt").string();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // tool reads it. The second file lacks the folder pair, which makes its settings invalid.
    std::ofstream(settings) << "127.0.0.1\nuser:pw\n/music\n/share\n";
    std::ofstream(folder / "bad.txt") << "127.0.0.1\nuser:pw\n";

    // The replies lead the tool through the longest path: queueing gives 5, the addition 0 and the
    // second queueing 0. They are sent chunked.
    test::FakePlayerServer tron("audiotron", {"Error:5", "Error:0", "Error=0 queued"}, true);
    ASSERT_TRUE(tron.ready());
    const std::string port = std::to_string(tron.port());
    std::string output;
    EXPECT_EQ(
        vxopen({"audiotron", settings, "--port", port, "queue", "/music/a b.mp3"}, opener, &output),
        0);
    // The tool prints the last reply, not the earlier ones. The text after "queued" is the end of
    // the chunked body, kept as it was received, and the final line break comes from the tool.
    EXPECT_EQ(output, "Error=0 queued\r\n0\r\n\r\n\n");
    EXPECT_EQ(vxopen({"audiotron", settings, "--port", port, "play"}, opener), 0);
    EXPECT_EQ(vxopen({"audiotron", (folder / "bad.txt").string(), "--port", port, "play"}, opener),
              1);
    // Three requests come from queueing and one from play. The run with the invalid settings sent
    // none, although it was given a working port.
    EXPECT_EQ(tron.requests().size(), 4u);
    const std::string closed = std::to_string(test::closedPort());
    EXPECT_EQ(vxopen({"audiotron", settings, "--port", closed, "stop"}, opener), 1);

    test::FakePlayerServer slim("slim", {});
    ASSERT_TRUE(slim.ready());
    EXPECT_EQ(vxopen({"slim", "--port", std::to_string(slim.port()), "/music/a.mp3"}, opener), 0);
    // The same four requests as for one song through the library: display, clear, add and play.
    EXPECT_EQ(slim.requests().size(), 4u);
    EXPECT_EQ(vxopen({"slim", "--port", closed, "/music/a.mp3"}, opener), 1);
}

} // namespace
} // namespace sonavix
