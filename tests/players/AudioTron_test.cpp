// The network player's settings, the paths it is sent, the request bytes and its replies.
#include "players/AudioTron.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

TEST(AudioTron, SettingsLoadWithHostCredentialsAndAtLeastOnePair)
{
    const std::string longLine(AudioTron::kMaxSettingsLine, 'x');
    const struct {
        std::string text;
        bool loads;
        size_t pairs;
    } cases[] = {
        {"tron\nuser:pw\n/music\n\\\\SERVER\\Music\n", true, 1},
        {"tron \r\nuser:pw\t\r\n/music \r\n/share\r\n/odd last line\r\n", true, 1},
        {"tron\nuser:pw\n/a\n/b\n/c\n/d", true, 2},
        {"tron\nuser:pw\n", false, 0},
        {"tron\nuser:pw\n/music only\n", false, 0},
        {"\nuser:pw\n/a\n/b\n", false, 1},
        {"tron\n  \n/a\n/b\n", false, 1},
        {"", false, 0},
        {"tron\nuser:pw\n/a\n" + longLine + "\n", true, 1},
        {"tron\nuser:pw\n/a\n" + longLine + "y\n/b\n/c\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AudioTron player;
        EXPECT_EQ(player.parseSettings(c.text), c.loads);
        EXPECT_EQ(player.pairs.size(), c.pairs);
    }
    AudioTron trimmed;
    ASSERT_TRUE(trimmed.parseSettings(cases[1].text));
    EXPECT_EQ(trimmed.host, "tron");
    EXPECT_EQ(trimmed.credentials, "user:pw");
    EXPECT_EQ(trimmed.pairs[0].localPrefix, "/music");
    EXPECT_EQ(trimmed.pairs[0].playerPrefix, "/share");
}

TEST(AudioTron, SettingsFilesThatCannotBeReadDoNotLoad)
{
    test::TempDir folder;
    AudioTron player;
    EXPECT_FALSE(player.loadSettings((folder / "missing.txt").string()));
    EXPECT_FALSE(player.loadSettings(folder.path().string()));
    std::ofstream(folder / "settings.txt") << "tron\nuser:pw\n/music\n/share\n";
    EXPECT_TRUE(player.loadSettings((folder / "settings.txt").string()));
    // Without a pair every file is refused, before anything is sent.
    std::ofstream(folder / "nopair.txt") << "127.0.0.1\nuser:pw\n";
    AudioTron unpaired;
    EXPECT_FALSE(unpaired.loadSettings((folder / "nopair.txt").string()));
    unpaired.port = 1;
    EXPECT_FALSE(unpaired.queueFile("/music/a.mp3"));
    EXPECT_FALSE(unpaired.answered());
}

TEST(AudioTron, PathsAreMappedByPrefixAndEncodedForTheQuery)
{
    AudioTron player;
    player.pairs = {{"/music", "\\\\SERVER\\Music"}, {"/other", "/share/other"}, {"/", "/root"}};
    const struct {
        std::string local;
        std::string sent;
    } cases[] = {
        {"/music/A B.mp3", "\\\\SERVER\\Music\\A+B.mp3"},
        {"/music/Sub Dir/Mixed Case.mp3", "\\\\SERVER\\Music\\Sub+Dir\\Mixed+Case.mp3"},
        {"/other/sub/x.mp3", "/share/other/sub/x.mp3"},
        // Linux names are case-sensitive: the next pair that fits takes it.
        {"/Music/a.mp3", "/rootMusic/a.mp3"},
        {"/other/R&B #1 = 100%+?.mp3", "/share/other/R%26B+%231+%3d+100%25%2b%3f.mp3"},
        {"/other/Gr\xc3\xbcn\t~!*'();:@$,[].mp3", "/share/other/Gr%c3%bcn%09~!*'();:@$,[].mp3"},
        {"/other/a\rb.mp3", ""},
        {"/other/a\nb.mp3", ""},
        {std::string("/other/a\0b.mp3", 15), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player.playerPath(c.local), c.sent) << c.local;

    AudioTron unmapped;
    unmapped.pairs = {{"/music", "/share"}};
    EXPECT_EQ(unmapped.playerPath("/elsewhere/a.mp3"), "");
}

TEST(AudioTron, RequestsAreBareGetLinesWithBasicAuthorisation)
{
    AudioTron player;
    player.credentials = "user:pass";
    EXPECT_EQ(player.requestText("apicmd.asp?cmd=play"),
              "GET /apicmd.asp?cmd=play\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

TEST(AudioTron, RepliesLoseTheirHeadersAndChunkSize)
{
    const struct {
        std::string reply;
        std::string body;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nError:0", "Error:0"},
        {"Error:5 no headers", "Error:5 no headers"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nError:0\r\n0\r\n\r\n",
         "Error:0\r\n0\r\n\r\n"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7", ""},
        {"HTTP/1.0 200 OK\r\n\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioTron::decodeChunked(c.reply), c.body) << c.reply;
}

} // namespace
} // namespace sonavix
