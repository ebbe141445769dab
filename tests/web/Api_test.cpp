/*
 * Tests the text commands under "/api" from request to answer: listings, song details, ratings,
 * lyrics, play lists, mixes, duplicates and audio. Most requests are HttpExchange values filled in
 * by hand and passed through serveWithWorker, so the server's own gate and dispatch run without
 * sockets; a few tests start a RunningServer and read raw answers. Each test fills a Library
 * first, and the server and service work on that same object, so effects are checked directly on
 * its songs and flags. The later tests use generated libraries for mixes, change songs under the
 * analysis lock while other threads read, and compare listings with counts made afresh.
 */
#include "devices/Devices.h"
#include "devices/DiskDevice.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/text/Encodings.h"
#include "mix/MixSettings.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tests/tags/Mp3Builder.h"
#include "tests/web/WebTestSupport.h"
#include "web/ApiArguments.h"
#include "web/ApiService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"
#include "web/TiVoService.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Splits a text answer at its line feeds. The feed at the end of the last line adds no empty
// entry: "a\nb\n" gives two lines and an empty body gives none, so the size can be compared with a
// number of songs.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Fixture with two songs that differ where the commands look: alpha is analysed and has a track
// number, beta is not analysed but has a server number, year, bit rate and size. One filter, one
// play list and a listener complete the library.
class ApiTest : public testing::Test {
protected:
    void SetUp() override
    {
        alpha = addSong(library, {.path = u"/music/a.mp3",
                                  .title = u"Alpha",
                                  .artist = u"Artist One",
                                  .album = u"First",
                                  .genre = u"Rock",
                                  .track = 1,
                                  .flags = SongFlag::kAnalysed});
        beta = addSong(library, {.path = u"/music/My Song.mp3",
                                 .title = u"Beta",
                                 .artist = u"Artist Two",
                                 .album = u"Second",
                                 .genre = u"Jazz"});
        // Requests with id=42 find beta by this number. Alpha is given none, so tests reach it by
        // path or index.
        beta->serverId = 42;
        beta->year = 1999;
        beta->kbps = 192;
        beta->size = 1234;
        auto filter = std::make_unique<SongFilter>();
        filter->name = u"Everything";
        library.addFilter(std::move(filter));
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = u"Mix One";
        playlist->loaded = true;
        // Beta goes in before alpha, the reverse of the library's order, so an answer that listed
        // songs in library order would not match the play list.
        playlist->addSong(beta);
        playlist->addSong(alpha);
        library.addPlaylist(std::move(playlist));
        library.setListener(&listener);
        // Cleared after all the additions, so that a dirty library later in a test is the work of
        // a request.
        library.dirty = false;
    }

    // The answer to one request, served without sockets from loopback.
    HttpAnswer ask(const std::string& target, const std::string& host = "127.0.0.1:10002",
                   bool fromLoopback = true)
    {
        HttpExchange exchange;
        exchange.request.method = "GET";
        exchange.request.target = target;
        exchange.request.host = host;
        // An empty host argument stands for a request without a Host line, which is a different
        // case from a Host line with an empty value.
        exchange.request.hasHost = !host.empty();
        exchange.request.fromLoopback = fromLoopback;
        EXPECT_TRUE(serveWithWorker(server, exchange));
        // Moved out because the answer can hold an open file, as the audio commands leave it, and
        // the exchange ends here.
        return std::move(exchange.answer);
    }

    Library library;
    RecordingListener listener;
    FileSong* alpha = nullptr;
    FileSong* beta = nullptr;
    ApiService api;
    // The server is given a pointer to these settings, so a test can turn on remoteAccess after
    // the server was built and the next request sees it.
    ServicesSettings services;
    // Declared last: it takes the addresses of the library, the service and the settings, and as
    // the last member it is destroyed before them.
    SVServer server{&library, {&api}, &services};
};

TEST_F(ApiTest, CommandsAndTheirTextAnswers)
{
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // "active" narrows both the names and the counts to analysed songs: the filter holds 2 songs,
    // but 1 with "active", and its mere presence counts, even as active=0. An unknown song is
    // rated -1 and an unrated one 0. A blank may be written %20 or +. A command that fails answers
    // 500 with an empty body, while setRating and setLyrics that find no song answer 200 with the
    // count 0.
    const Case cases[] = {
        {"/api/", 500, ""}, // empty command
        {"/api/VERSION", 200, "Quorvane Sonavix Mixer. Version 1.1.4\n"},
        {"/api/version?x=1", 200, "Quorvane Sonavix Mixer. Version 1.1.4\n"},
        {"/api?x=1", 500, ""},
        {"/API", 500, ""}, // three characters, not "api": no command to read
        {"/Api", 500, ""},
        {"/apis", 500, ""},
        {"/api/nothing", 500, ""},
        {"/api/artists", 200, "Artist One\nArtist Two\n"},
        {"/api/artists?active", 200, "Artist One\n"},
        {"/api/artists?active=0", 200, "Artist One\n"},
        {"/api/artists?showCount", 200, "1 Artist One\n1 Artist Two\n"},
        {"/api/albums?showCount&active", 200, "1 First\n"},
        {"/api/genres?showCount", 200, "1 Rock\n1 Jazz\n"},
        {"/api/genres?active&showCount", 200, "1 Rock\n"},
        {"/api/filters?showCount", 200, "2 Everything\n"},
        {"/api/filters?showCount&active", 200, "1 Everything\n"},
        {"/api/playlists", 200, "Mix One\n"},
        {"/api/getSongCount", 200, "2\n"},
        {"/api/getRating?song=%2Fmusic%2Fa.mp3&song=/music/My+Song.mp3&song=/music/none.mp3", 200,
         "0\n0\n-1\n"},
        {"/api/getRating?other=1", 200, ""},
        {"/api/setRating", 500, ""},
        {"/api/setRating?rating=6&song=/music/a.mp3", 500, ""},
        {"/api/setRating?song=/music/a.mp3", 500, ""},
        {"/api/setRating?rating=2&song=/music/none.mp3", 200, "0\n"},
        {"/api/status?artist=Artist%20One&song=/music/a.mp3&artist=Z", 200,
         "0 Artist One\n1 /music/a.mp3\n"},
        {"/api/status?song=nopath", 200, "0 nopath\n"},
        {"/api/status?other=1", 500, ""},
        {"/api/getSong", 500, ""},
        {"/api/getSong?index=-1", 500, ""},
        {"/api/getSong?index=2", 500, ""},
        {"/api/getSong?id=0", 500, ""},
        {"/api/getSong?id=42abc", 500, ""},
        {"/api/getSong?index=0&song=/music/none.mp3", 500, ""}, // the last choice decides
        {"/api/getCurrentMixSizeType", 200, "min\n"},
        {"/api/getCurrentMixSize", 200, "7\n"},
        {"/api/getCurrentMixStyle", 200, "30\n"},
        {"/api/getCurrentMixVariety", 200, "2\n"},
        {"/api/setLyrics?id=1", 500, ""},
        {"/api/setLyrics?lyrics=la&id=0", 200, "0\n"}, // no song is numbered 0 or less
        {"/api/setLyrics?lyrics=la&id=-3&id=x", 200, "0\n"},
        {"/api/getLyrics?song=/music/none.mp3", 500, ""}, // as getSong
        {"/api/getLyrics?id=999", 500, ""},
        {"/api/getAudio?song=/music/a.mp3", 500, ""}, // without remote access
        {"/api/getPlaylist?index=0", 200, "/music/My Song.mp3\n/music/a.mp3\n"},
        {"/api/getPlaylist?name=Mix%20One", 200, "/music/My Song.mp3\n/music/a.mp3\n"},
        {"/api/getPlaylist?name=mix+one", 500, ""}, // names compare exactly
        {"/api/getPlaylist?index=0&remote=x", 500, ""},
        {"/api/mix?remote=x&song=/music/a.mp3", 500, ""},
    };
    // These values are the ones the four getCurrentMix rows expect: 7, min, 30 and 2. They have to
    // be handed over before the loop, as the commands fail without settings.
    MixSettings mix;
    mix.size = 7;
    mix.sizeUnit = MixUnit::kMinutes;
    mix.style = 30;
    mix.variety = 2;
    api.setUp(&mix, nullptr);
    for (const Case& c : cases) {
        HttpAnswer answer = ask(c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.body, c.body) << c.target;
    }
    // With the settings taken away again the same command answers 500, not a default size.
    api.setUp(nullptr, nullptr);
    EXPECT_EQ(ask("/api/getCurrentMixSize").status, 500);
    // A unit forced in by the cast gives no word to answer with, so the command fails instead of
    // sending an empty line.
    mix.sizeUnit = static_cast<MixUnit>(7);
    api.setUp(&mix, nullptr);
    EXPECT_EQ(ask("/api/getCurrentMixSizeType").status, 500);
    // No row may have marked the library as changed, not even the setRating and setLyrics rows,
    // which were refused or found no song.
    EXPECT_FALSE(library.dirty);
}

TEST_F(ApiTest, ApiPageAndCacheId)
{
    HttpAnswer page = ask("/api");
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, StartsWith("<HTML><HEAD><TITLE>Sonavix Mixer</TITLE><SCRIPT>"));
    // The link to "duplicates", which marks songs, carries the page token.
    const std::string token = services.key.pageToken();
    // Checked before the page is searched, because the expected link below is built from the
    // token: an empty one would make that search look for the wrong text.
    ASSERT_EQ(token.size(), 32u);
    EXPECT_THAT(page.headers,
                testing::Contains(std::pair<std::string, std::string>("X-Frame-Options", "DENY")));
    EXPECT_THAT(page.body, HasSubstr("<A HREF=\"/api/version\">[version]</A> "
                                     "<A HREF=\"/api/duplicates?token=" +
                                     token + "\">[duplicates]</A> <BR>"));
    EXPECT_THAT(page.body, HasSubstr(".</P></BODY></HTML>\n"));
    // The cache id is this time in decimal, so a client can tell from one number whether the
    // library changed.
    library.modifiedTime = 1234567890;
    EXPECT_EQ(ask("/api/cacheid").body, "1234567890\n");
}

TEST_F(ApiTest, GetSongDescribesTheChosenSong)
{
    // Lines for unknown values are left out: alpha has no year or bitrate line and beta no track
    // line, while a size of 0 is still sent as "bytes 0". The album number is computed with
    // recordId here, so the test does not depend on its value.
    EXPECT_EQ(ask("/api/getSong?index=0").body,
              "name Alpha\nartist Artist One\nalbum First\nalbum-id " +
                  std::to_string(recordId(*alpha->album())) +
                  "\nfile /music/a.mp3\ngenre Rock\ntrack 1\nactive yes\nseconds 200\nbytes 0\n");
    EXPECT_EQ(ask("/api/getSong?id=42").body,
              "name Beta\nartist Artist Two\nalbum Second\nalbum-id " +
                  std::to_string(recordId(*beta->album())) +
                  "\nfile /music/My Song.mp3\ngenre Jazz\nactive no\nseconds 200\nbytes 1234\n"
                  "year 1999\nbitrate 192\n");
    // The albums list names albums by the same numbers.
    EXPECT_EQ(ask("/api/albums?showID").body,
              std::to_string(recordId(*alpha->album())) + " First\n" +
                  std::to_string(recordId(*beta->album())) + " Second\n");
}

TEST_F(ApiTest, SetRatingChangesRatingsAndMarksTheLibrary)
{
    // The answer counts the songs that were rated. The second path arrives with its slashes
    // escaped and has to name the same song as the plain spelling used below.
    EXPECT_EQ(ask("/api/setRating?rating=4&song=/music/a.mp3&song=%2Fmusic%2FMy%20Song.mp3").body,
              "2\n");
    EXPECT_TRUE(library.dirty);
    EXPECT_EQ(ask("/api/getRating?song=/music/a.mp3&song=/music/My+Song.mp3").body, "4\n4\n");
    // A rating of 0 removes the attribute instead of storing a zero, yet still counts as one song
    // changed. getRating answers 0 for a song without the attribute, so the difference shows only
    // on the song itself.
    EXPECT_EQ(ask("/api/setRating?rating=0&song=/music/a.mp3").body, "1\n");
    EXPECT_EQ(alpha->findAttribute(SongAttributeType::kRating), nullptr);
}

TEST_F(ApiTest, StateChangesRefuseForeignHostsAndOrigins)
{
    struct Case {
        std::string host;
        bool fromLoopback;
        std::string target;
    };
    // Being on loopback does not help when the Host names another site: a page there can have its
    // name resolve to this machine, and the browser then connects locally but still sends the
    // foreign name. A port after the name changes nothing. The last row turns it round: the host
    // is a plain address, but the request comes from elsewhere.
    const Case cases[] = {
        {"evil.example", true, "/api/setRating?rating=5&song=/music/a.mp3"},
        {"evil.example:10002", true, "/api/setLyrics?lyrics=x&song=/music/a.mp3"},
        {"evil.example", true, "/api/duplicates"},
        {"evil.example", true, "/api/shutdown"},
        {"192.168.1.2", false, "/api/shutdown"}, // only from this machine
    };
    for (const Case& c : cases) {
        HttpAnswer answer = ask(c.target, c.host, c.fromLoopback);
        EXPECT_EQ(answer.status, 403) << c.target;
    }
    // The status alone would not show that a command ran before it was refused, so rating, stop
    // flag and dirty flag are looked at after all the requests.
    EXPECT_EQ(alpha->attributeNumber(SongAttributeType::kRating), 0);
    EXPECT_FALSE(server.stopRequested);
    EXPECT_FALSE(library.dirty);
    // Reading is refused to a foreign host as well (the gate in front of every service).
    EXPECT_EQ(ask("/api/getSongCount", "evil.example").status, 403);
    // The same read with the fixture's usual host is answered, so it was the host that decided
    // above.
    EXPECT_EQ(ask("/api/getSongCount").body, "2\n");
    // From this machine the shutdown request answers 500 and asks the server to stop.
    EXPECT_EQ(ask("/api/shutdown").status, 500);
    // The stop flag is the real result of the command, as its status is 500 even when it is
    // obeyed.
    EXPECT_TRUE(server.stopRequested);
}

// Through the machine's network address a browser sends nothing that tells another site's
// image from the user's own request: a change needs the key, the page token of the server's
// own pages or an Origin of this server; reads stay open.
TEST_F(ApiTest, ChangesThroughTheNetworkAddressNeedProof)
{
    // Key and token are not interchangeable. The key counts in its header line and the token as a
    // request parameter; the third and fifth rows swap them and are refused.
    const std::string key = services.key.value();
    const std::string token = services.key.pageToken();
    const std::string lan = "192.168.1.2:10002";
    const std::string rate = "/api/setRating?song=/music/a.mp3&rating=";
    struct Case {
        std::string target;
        std::string header; // "Name: value", or empty
        int status;
    };
    // The order matters, since each row starts from the rating the rows before it left. Refused
    // rows try a digit that is not the current rating, so a change that slipped through would
    // show: after "2" is accepted, the refused "3" has to leave 2, and only the row with the token
    // makes it 3.
    const Case cases[] = {
        {rate + "1", "", 403},
        {rate + "2", "X-Sonavix-Key: " + key, 200},
        {rate + "3", "X-Sonavix-Key: " + token, 403},
        {rate + "3&token=" + token, "", 200},
        {rate + "4&token=" + key, "", 403},
        {rate + "4", "Origin: http://" + lan, 200},
        {"/api/setLyrics?lyrics=x&song=/music/a.mp3", "", 403},
        {"/api/duplicates", "", 403},
        {"/api/duplicates?token=" + token, "", 200},
        {"/api/shutdown", "X-Sonavix-Key: " + key, 403}, // from this machine only
        {"/api/getRating?song=/music/a.mp3", "", 200},
        {"/api/getPlaylist?index=0", "", 200},
        {"/api/mix?song=/music/a.mp3", "", 200},
    };
    // The rating alpha should have at this point: 0 at first, then the digit of the last accepted
    // row.
    int rating = 0;
    for (const Case& c : cases) {
        // Filled in by hand because ask() has no way to set an Origin or a key. The request is not
        // marked as coming from loopback.
        HttpExchange exchange;
        HttpRequest& request = exchange.request;
        request.method = "GET";
        request.target = c.target;
        request.host = lan;
        request.hasHost = true;
        if (c.header.starts_with("Origin: ")) {
            // "Origin: " is eight characters long, so the rest is the bare value.
            request.origin = c.header.substr(8);
            request.hasOrigin = true;
        } else if (!c.header.empty()) {
            // Skips the colon and the blank, so only the value goes into the request, as after
            // header parsing.
            request.key = c.header.substr(c.header.find(": ") + 2);
            request.hasKey = true;
        }
        ASSERT_TRUE(serveWithWorker(server, exchange));
        EXPECT_EQ(exchange.answer.status, c.status) << c.target << " " << c.header;
        // The prefix ends in "rating=", so the character at its length is the digit: "3&token=..."
        // gives '3' - '0' = 3. Rows for other commands do not start with the prefix and leave the
        // expected rating alone.
        if (c.target.starts_with(rate) && c.status == 200)
            rating = c.target[rate.size()] - '0';
        EXPECT_EQ(alpha->attributeNumber(SongAttributeType::kRating), rating) << c.target;
    }
    // Shows that the accepted rows really took effect; comparing row by row could not tell if the
    // expected value had never moved.
    EXPECT_EQ(rating, 4);
    EXPECT_FALSE(server.stopRequested);
}

TEST_F(ApiTest, RemoteUrlsComeBackThroughThePathForm)
{
    TempDir dir;
    services.remoteAccess = true;
    // The names hold bytes that mean something in a URL or a form: blank, %, #, +, ?, &, =, ; and
    // a quote, as well as letters outside ASCII. One of them left unescaped would cut the path or
    // change it on the way back.
    const std::u16string names[] = {u"a b.mp3", u"100% #1+?&=.mp3", u"Caf\u00e9 \u00e0.mp3",
                                    u"x;y'z.mp3"};
    library.musicFolders.push_back({utf8ToWide(dir.path().string())});
    for (const std::u16string& name : names) {
        // Joining an empty name gives the folder with a separator at its end, to which the file
        // name can be added as text.
        std::u16string path = utf8ToWide((dir / "").string()) + name;
        // Each file holds nine bytes of text and then its own name in UTF-8, so its length tells
        // the files apart wherever their names differ in length.
        std::ofstream(wideToUtf8(path)) << "bytes of " << wideToUtf8(name);
        addSong(library, {.path = path, .title = name});
    }
    std::vector<Song*> songs;
    // Starts at 2 because SetUp put alpha and beta at 0 and 1, and those have no files on disk.
    for (size_t i = 2; i < library.songCount(); ++i)
        songs.push_back(library.songAt(i));
    HttpAnswer playlist;
    // Called directly, so that the host in the addresses is the one given here and not one taken
    // from a request.
    ApiService::sendPlaylist(playlist, songs, true, "10.0.0.5:10002", false);
    ASSERT_EQ(playlist.headers.size(), 2u);
    EXPECT_EQ(playlist.headers[0].second, "audio/playlist");
    EXPECT_EQ(playlist.headers[1].first, "Content-Disposition");
    EXPECT_EQ(playlist.headers[1].second, "filename=\"SonavixMixer Playlist.m3u\"");
    std::vector<std::string> urls = lines(playlist.body);
    ASSERT_EQ(urls.size(), songs.size());
    const std::string prefix = "http://10.0.0.5:10002";
    for (size_t i = 0; i < urls.size(); ++i) {
        // The path follows "getAudio/" and starts with a slash of its own, hence the two slashes.
        // The form has no query, so the whole rest is the song's path.
        ASSERT_THAT(urls[i], StartsWith(prefix + "/api/getAudio//"));
        EXPECT_EQ(urls[i].find_first_of(" #?+&=;'", prefix.size()), std::string::npos)
            << urls[i]; // every special byte is escaped
        // Host and port are cut off, leaving the target a player would send to that address. It
        // has to name the same song again.
        HttpAnswer audio = ask(urls[i].substr(prefix.size()));
        EXPECT_EQ(audio.status, 200) << urls[i];
        // Nine bytes for "bytes of " and then the name: "a b.mp3" is 7 bytes, so 16 are expected.
        // The name is counted in UTF-8 bytes, where an accented letter takes two.
        EXPECT_EQ(audio.fileLength,
                  static_cast<int64_t>(9 + wideToUtf8(songs[i]->fileName()).size()));
    }
}

TEST(ApiEncoding, UrlPathEscapesAllButUnreservedAndSlash)
{
    EXPECT_EQ(encodeUrlPath("/a-b_c.d~e/F9"), "/a-b_c.d~e/F9");
    // Escaping works on bytes: the two bytes of the accented letter become %C3%A9. The percent
    // sign itself has to be escaped too, or a name such as "a%20b" would come back with a blank.
    EXPECT_EQ(encodeUrlPath("a b%#+?&=\xC3\xA9"), "a%20b%25%23%2B%3F%26%3D%C3%A9");
}

TEST_F(ApiTest, AudioIsSentFromTheFileWithItsHeaderLines)
{
    TempDir dir;
    services.remoteAccess = true;
    std::string content(300000, '\0');
    // The values step by 7, which is odd, so each run of 256 bytes holds every byte value once.
    // NUL and line ends are among them, and any treatment of the body as text would show.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    std::string path = (dir / "My Song.mp3").string();
    std::ofstream(path, std::ios::binary) << content;
    // Opening the stream for writing is enough to create the file, and the temporary closes it at
    // once with nothing in it.
    std::ofstream((dir / "empty.mp3").string());
    library.musicFolders.push_back({utf8ToWide(dir.path().string())});
    FileSong* song = addSong(library, {.path = utf8ToWide(path)});
    song->serverId = 77;
    addSong(library, {.path = utf8ToWide((dir / "empty.mp3").string())});
    addSong(library, {.path = u"/music/gone/missing.mp3"});

    // A real server on a port, since the header lines and the body of 300000 bytes are put
    // together only when an answer goes out over a connection. The songs are added before it
    // starts.
    RunningServer running(&library, {&api}, &services);
    ASSERT_TRUE(running.started);
    RawAnswer audio = rawGet(running.port(), "/api/getAudio/" + encodeUrlPath(path));
    EXPECT_EQ(audio.statusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(audio.header("Content-Type"), "audio/*");
    EXPECT_EQ(audio.header("Content-Length"), std::to_string(content.size()));
    EXPECT_EQ(audio.header("Cache-control"), "no-cache");
    EXPECT_EQ(audio.header("Server"), "Quorvane Sonavix Mixer");
    EXPECT_EQ(audio.header("Connection"), "close");
    // Compared inside EXPECT_TRUE, so that a difference does not print both bodies in full.
    EXPECT_TRUE(audio.body == content);
    EXPECT_TRUE(rawGet(running.port(), "/api/getAudio?id=77").body == content);

    // An empty file and a missing one fail although both are library songs. The last target is a
    // good path with a NUL added: cut off at the NUL, as C functions do, it would name the real
    // song, so it has to be refused as a whole.
    const std::string failing[] = {
        "/api/getAudio/" + encodeUrlPath((dir / "empty.mp3").string()),
        "/api/getAudio//music/gone/missing.mp3",
        "/api/getAudio?id=0",
        "/api/getAudio?id=77&song=/music/none.mp3", // the later choice of nothing decides
        "/api/getAudio/" + encodeUrlPath(path) + "%00",
    };
    for (const std::string& target : failing)
        EXPECT_EQ(rawGet(running.port(), target).status(), 500) << target;
}

// Only library songs leave, through "/api" and TiVo alike: a song's file, links resolved, as
// long as it is a regular file of the song's format, wherever it lies; a link swapped in for
// a song that leads to a file of another kind stays, and so does a path of no library song.
TEST_F(ApiTest, LibrarySongFilesOfTheirFormatLeaveWhereverTheyLie)
{
    TempDir dir;
    services.remoteAccess = true;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "music");
    fs::create_directories(dir / "outside");
    // A folder with the ending of a song, so that the name alone cannot decide what may be sent.
    fs::create_directories(dir / "folder.mp3");
    for (const char* name : {"music/real.mp3", "music/swapped.mp3", "music/secret.txt",
                             "outside/secret.mp3", "outside/free.mp3", "outside/other.mp3"})
        std::ofstream((dir / name).string()) << "bytes of " << name;
    // The music folder is named through a link of its own.
    fs::create_directory_symlink(dir / "music", dir / "linked music");
    // The library knows the folder by the name of the link, so song paths and resolved paths begin
    // differently even for ordinary files.
    library.musicFolders.push_back({utf8ToWide((dir / "linked music").string())});
    const fs::path folder = dir / "linked music";
    // A relative target is resolved from the folder that holds the link, so this leads to
    // music/real.mp3.
    fs::create_symlink("real.mp3", folder / "inside.mp3");
    fs::create_symlink("secret.txt", folder / "text.mp3");
    fs::create_symlink(dir / "outside" / "secret.mp3", folder / "out.mp3");
    fs::create_symlink(dir / "folder.mp3", folder / "folder.mp3");
    // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so a
    // server that opened it that way would hang in this test instead of answering.
    ASSERT_EQ(::mkfifo((folder / "pipe.mp3").c_str(), 0600), 0);

    struct Case {
        fs::path path;
        bool leaves;
    };
    const Case cases[] = {
        {folder / "real.mp3", true},
        {folder / "inside.mp3", true},   // a link to a song of the folder
        {folder / "out.mp3", true},      // a link to a song elsewhere
        {folder / "swapped.mp3", false}, // made a link to a text file after it was added
        {folder / "text.mp3", false},    // a link to a file of another kind
        {folder / "folder.mp3", false},  // a link to a folder
        {folder / "pipe.mp3", false},
        {folder / "gone.mp3", false},
        {dir / "outside" / "free.mp3", true}, // in no music folder
        {folder / ".." / "outside" / "free.mp3", true},
    };
    // Kept in the order of the cases, so added[i] is the song of cases[i] when it is streamed
    // directly below.
    std::vector<FileSong*> added;
    for (const Case& c : cases)
        added.push_back(addSong(library, {.path = utf8ToWide(c.path.string())}));
    // The swap has to come after the songs were added: the library then holds an mp3 song whose
    // path now leads to a text file, so the check must be made when the file is sent, not when the
    // song is added.
    fs::remove(folder / "swapped.mp3");
    fs::create_symlink("secret.txt", folder / "swapped.mp3");

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        HttpAnswer audio = ask("/api/getAudio/" + encodeUrlPath(c.path.string()));
        EXPECT_EQ(audio.status, c.leaves ? 200 : 500) << c.path;
        // A refused answer must not carry an open file either, as its content could still be sent
        // with the error status.
        EXPECT_EQ(audio.file.isOpen(), c.leaves) << c.path;
        HttpAnswer stream;
        // The same file goes out by a second way that skips the path lookup and starts from the
        // song. Refusal is 400 here and 500 under "/api".
        TiVoService::streamSong(*added[i], stream, 0, 0);
        EXPECT_EQ(stream.status, c.leaves ? 200 : 400) << c.path;
        EXPECT_EQ(stream.file.isOpen(), c.leaves) << c.path;
    }
    // A file of no library song, beside one that is.
    EXPECT_EQ(
        ask("/api/getAudio/" + encodeUrlPath((dir / "outside" / "other.mp3").string())).status,
        500);
}

// A device's library serves its songs the same way: wherever they lie, links resolved, but
// only as files of their format.
TEST_F(ApiTest, SongsOfADiskDevicesLibraryLeave)
{
    TempDir dir;
    services.remoteAccess = true;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "stick");
    fs::create_directories(dir / "outside");
    for (const char* name : {"stick/on.mp3", "stick/notes.txt", "outside/secret.mp3"})
        std::ofstream((dir / name).string()) << "bytes of " << name;
    // The device's root is reached through a link, so the same file has a path below "mounted" and
    // another below "stick".
    fs::create_directory_symlink(dir / "stick", dir / "mounted");
    fs::create_symlink(dir / "outside" / "secret.mp3", dir / "stick" / "out.mp3");
    // The name ends in .mp3 but the file behind it is a text file, which makes this the one case
    // that stays.
    fs::create_symlink("notes.txt", dir / "stick" / "notes.mp3");
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    DiskDevice disk(devices.disks, u"stick");
    disk.setRoot(utf8ToWide((dir / "mounted").string()));
    // The library now stands for that of a device and has no music folders, so nothing but the
    // device's root could tie the songs to a place.
    library.device = &disk;

    const std::pair<fs::path, bool> cases[] = {
        {dir / "mounted" / "on.mp3", true},     {dir / "stick" / "on.mp3", true},
        {dir / "mounted" / "out.mp3", true},    {dir / "outside" / "secret.mp3", true},
        {dir / "mounted" / "notes.mp3", false},
    };
    for (const auto& [path, leaves] : cases) {
        // The paths are added one at a time, and two of them lead to the same file. They are
        // compared as written, so each is a song of its own.
        FileSong* song = addSong(library, {.path = utf8ToWide(path.string())});
        EXPECT_EQ(ask("/api/getAudio/" + encodeUrlPath(path.string())).status, leaves ? 200 : 500)
            << path;
        HttpAnswer stream;
        TiVoService::streamSong(*song, stream, 0, 0);
        EXPECT_EQ(stream.status, leaves ? 200 : 400) << path;
    }
    // The library belongs to the fixture and outlives the disk, which ends with this function, so
    // the pointer has to be taken out first.
    library.device = nullptr;
}

// A song added as Library > Add Songs adds it, from a folder that is no music folder of the
// library, streams through both forms of "getAudio" and through TiVo, byte for byte.
TEST_F(ApiTest, SongsAddedFromAnUnwatchedFolderStream)
{
    TempDir dir;
    services.remoteAccess = true;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "watched");
    fs::create_directories(dir / "elsewhere" / "sub folder");
    // Only "watched" is a music folder; the song goes into "elsewhere", whose subfolder has a
    // blank in its name to test the escaping as well.
    library.musicFolders.push_back({utf8ToWide((dir / "watched").string())});
    const fs::path file = dir / "elsewhere" / "sub folder" / "Added song.mp3";
    // A tag with a title followed by MPEG frames, since addPath reads the file and plain text
    // would not do for a song.
    const Bytes bytes = join({id3Tag(3, {id3Frame("TIT2", latin1("Added"))}, 64), mpegFrames(40)});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::vector<Song*> added;
    ASSERT_TRUE(addPath(library, utf8ToWide(file.string()), &added, ScanOptions{}));
    ASSERT_EQ(added.size(), 1u);
    const std::string expected(bytes.begin(), bytes.end());
    // Reads the range that the answer describes, fileLength bytes from fileOffset, through the
    // file it left open. pread leaves the file position alone. A closed file or a short read gives
    // a text that cannot equal the expected bytes.
    const auto sent = [](const HttpAnswer& answer) {
        std::string text(static_cast<size_t>(answer.fileLength), '\0');
        if (!answer.file.isOpen() ||
            ::pread(answer.file.get(), text.data(), text.size(), answer.fileOffset) !=
                static_cast<ssize_t>(text.size()))
            return std::string("(not sent)");
        return text;
    };
    // One path, once as a parameter and once as part of the target. The two forms are parsed
    // differently but have to end at the same song.
    for (const std::string& target : {"/api/getAudio?song=" + encodeUrlPath(file.string()),
                                      "/api/getAudio/" + encodeUrlPath(file.string())}) {
        const HttpAnswer answer = ask(target);
        EXPECT_EQ(answer.status, 200) << target;
        EXPECT_EQ(sent(answer), expected) << target;
    }
    HttpAnswer stream;
    TiVoService tivo;
    // TiVo names a song by container: with %2F decoded this is /TivoMusic/Song/ and the song's
    // record number. The number is computed from the song that was added, so the request has to
    // find it in the library.
    tivo.dispatch(&library,
                  "TiVoConnect?Command=QueryContainer&Container=%2FTivoMusic%2FSong%2F" +
                      std::to_string(recordId(*added[0])),
                  stream);
    EXPECT_EQ(stream.status, 200);
    EXPECT_EQ(sent(stream), expected);
}

TEST_F(ApiTest, LyricsAreWrittenToAndReadFromTheSongFile)
{
    TempDir dir;
    const std::string path = (dir / "tagged.mp3").string();
    // Lyrics are stored in the file, so the song needs a real tag and audio after it; a path
    // without a file would not do.
    const Bytes start = join({id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 100), mpegFrames(5)});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(start.data()),
               static_cast<std::streamsize>(start.size()));
    addSong(library, {.path = utf8ToWide(path)}); // no server number: 0
    // Used in all the requests for this song, so that writing and reading name it in the same way.
    const std::string song = "song=" + encodeUrlPath(path);

    // Numbers of 0 or less name no song, not every song without a number.
    EXPECT_EQ(ask("/api/setLyrics?lyrics=never&id=0&id=-1").body, "0\n");
    // Reads the lyrics after the refused write: had the number 0 matched this song, "never" would
    // be here.
    EXPECT_EQ(ask("/api/getLyrics?" + song).body, "");
    // The text arrives form encoded: + is a blank, %2C a comma and %C3%A9 one letter of two bytes.
    EXPECT_EQ(ask("/api/setLyrics?lyrics=Hello+there%2C+%C3%A9t%C3%A9&" + song).body, "1\n");
    // Lyrics are sent as they are, with no line feed added at the end, unlike the counts and
    // listings.
    EXPECT_EQ(ask("/api/getLyrics?" + song).body, "Hello there, \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(ask("/api/getLyrics?id=42").body, ""); // a song whose file is missing
}

// The answer of the server to a request from loopback without Host.
HttpAnswer askLoopback(SVServer& server, const std::string& target)
{
    HttpExchange exchange;
    exchange.request.method = "GET";
    exchange.request.target = target;
    exchange.request.fromLoopback = true;
    serveWithWorker(server, exchange);
    return std::move(exchange.answer);
}

// Without a library only the commands that need none answer.
TEST(ApiWithoutLibrary, OnlyCommandsThatNeedNoLibraryAnswer)
{
    ApiService api;
    // The null library is allowed, and commands have to test for it before they look at songs.
    SVServer server{nullptr, {&api}};
    EXPECT_EQ(askLoopback(server, "/api/version").body, "Quorvane Sonavix Mixer. Version 1.1.4\n");
    for (const char* target : {"/api/getSongCount", "/api/albums?showID", "/api/artists?showCount",
                               "/api/cacheid", "/api/getCurrentMixSize"})
        EXPECT_EQ(askLoopback(server, target).status, 500) << target;
}

// Fixture for mixes over one generated library of 400 songs that all its tests share, built once
// for the suite. What one test changes in it stays for the next, so tests should not count on
// songs being untouched. Service and server are new for each test, so settings given to one do not
// reach another.
class ApiMixTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        synthetic::SyntheticLibraryOptions options;
        // A fixed seed, so that each run works on the same songs and a failure can be repeated.
        options.seed = 3;
        options.songs = 400;
        options.artists = 30;
        options.albums = 40;
        options.nearDuplicates = 3;
        // The pointer is taken out of its unique_ptr, so the suite owns the library and has to
        // delete it in TearDownTestSuite.
        library_ = synthetic::makeSyntheticLibrary(options).release();
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }

    HttpAnswer ask(const std::string& target) { return askLoopback(server, target); }
    // The songs of a text play list.
    std::vector<Song*> songsOf(const HttpAnswer& answer)
    {
        std::vector<Song*> songs;
        for (const std::string& line : lines(answer.body)) {
            // Each line is a path and is looked up as a request argument would be. A line without
            // a song fails the test, but its null still goes into the list, so the size stays the
            // number of lines.
            Song* song = ApiService::findSongArgument(*library_, line);
            EXPECT_NE(song, nullptr) << line;
            songs.push_back(song);
        }
        return songs;
    }
    // The path of the n-th analysed song, as a URL carries it.
    std::string pathOf(size_t n)
    {
        for (size_t i = 0; i < library_->songCount(); ++i) {
            // The number goes down only at analysed songs, because && stops before the decrement
            // for the rest. With n = 2 the first two analysed songs count it down to 0 and the
            // third is returned. Too large a number gives an empty text.
            if (library_->songAt(i)->isAnalysed() && n-- == 0)
                return encodeUrlPath(wideToUtf8(library_->songAt(i)->fullPath()));
        }
        return {};
    }

    static Library* library_;
    ApiService api;
    SVServer server{library_, {&api}};
};

Library* ApiMixTest::library_ = nullptr;

TEST_F(ApiMixTest, MixesFromSeedsFiltersAndDefaults)
{
    HttpAnswer plain = ask("/api/mix");
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.headers.at(0).second, "text/plain");
    std::vector<Song*> songs = songsOf(plain);
    // No settings were given to the service in this fixture, so the size is the built-in one.
    EXPECT_EQ(songs.size(), 12u); // the default size without the user's settings

    const std::u16string genre = library_->genreAt(0)->name;
    HttpAnswer filtered =
        ask("/api/mix?filter=" + encodeUrlPath(wideToUtf8(genre)) + "&size=5&sizetype=minutes");
    // Stops here on failure, since the body of a refused request would say nothing about the
    // songs.
    ASSERT_EQ(filtered.status, 200);
    std::vector<Song*> genreSongs = songsOf(filtered);
    EXPECT_EQ(genreSongs.size(), 5u); // "minutes" is not a unit: still tracks
    // A genre's name was given as the filter, so each song of the mix has to belong to it; one
    // from outside would mean that the filter was only a hint.
    for (const Song* song : genreSongs)
        EXPECT_EQ(song->genre->name, genre);

    // Written in capitals here and in small letters in the duplicates test, so the content word is
    // read in either case.
    HttpAnswer m3u = ask("/api/mix?content=M3U&song=" + pathOf(10));
    ASSERT_EQ(m3u.status, 200) << pathOf(10);
    EXPECT_EQ(m3u.headers.at(0).second, "audio/playlist");
    EXPECT_EQ(m3u.headers.at(1).second, "filename=\"SonavixMixer Playlist.m3u\"");

    EXPECT_EQ(ask("/api/mix?song=file://" + pathOf(10)).status, 200);
    const std::string artist = wideToUtf8(library_->artistAt(0)->name);
    EXPECT_EQ(ask("/api/mix?artist=" + encodeUrlPath(artist) + "&song=" + pathOf(1)).status, 200);

    // A name that matches nothing must not fall back to a mix without seed or filter, which would
    // answer 200 with songs nobody asked for.
    const std::string failing[] = {
        "/api/mix?filter=NoSuchThing",
        "/api/mix?song=/nowhere/x.mp3", // a seed was named but none found
        "/api/mix?artist=NoSuchArtist",
        "/api/mix?album=NoSuchArtist@@X",
        "/api/mix?remote=10.0.0.5&song=" + pathOf(3),
    };
    for (const std::string& target : failing)
        EXPECT_EQ(ask(target).status, 500) << target;
}

// The user's settings that the service was given size the mix; the request's own words win.
TEST_F(ApiMixTest, MixesTakeTheSettingsTheServiceWasGiven)
{
    MixSettings mix;
    mix.size = 5;
    api.setUp(&mix, nullptr);
    EXPECT_EQ(songsOf(ask("/api/mix")).size(), 5u);
    EXPECT_EQ(songsOf(ask("/api/mix?size=7")).size(), 7u);
    // Changed after setUp and not handed over again: the service keeps the pointer, so the next
    // mix sees the new values. The object therefore has to live as long as requests use it.
    mix.size = 20;
    mix.sizeUnit = MixUnit::kMinutes;
    const std::vector<Song*> minutes = songsOf(ask("/api/mix?song=" + pathOf(2)));
    int seconds = 0;
    for (const Song* song : minutes)
        seconds += song->seconds;
    // 20 minutes are 1200 seconds, and the songs together may not go over that. The sum must also
    // be above 0, or an empty mix would pass.
    EXPECT_LE(seconds, 20 * 60);
    EXPECT_GT(seconds, 0);
}

// A peer may ask for any size: in every unit the mix ends at its cap, and a server that is
// stopping answers no mix at all. The songs all sound alike, so that whichever seed is drawn
// every song is near enough to it and only the cap can end the mix (a seed of a real library
// may have fewer songs than the cap near enough to mix, and its mix then ends with them).
TEST(ApiMixCap, HugeMixesStopAtTheCapAndAtTheServersStop)
{
    const auto library = std::make_unique<Library>();
    // 600 songs more than the cap, so that the library cannot run out before the cap is reached.
    for (size_t i = 0; i < kMostNetworkMixSongs + 600; ++i) {
        const std::u16string n = utf8ToWide(std::to_string(i));
        FileSong* song =
            addSong(*library, {.path = u"/music/" + n + u".mp3",
                               .title = u"Song " + n,
                               .artist = u"Artist " + utf8ToWide(std::to_string(i % 300)),
                               .album = u"Album " + utf8ToWide(std::to_string(i % 400)),
                               .seconds = 240,
                               .flags = SongFlag::kAnalysed});
        // 5 MiB each. With 240 seconds per song, 100000 minutes would hold 25000 songs and 100000
        // megabytes about 20000, so in these units too the size asked for must not be what ends
        // the mix.
        song->size = int64_t{5} << 20;
    }
    ApiService api;
    SVServer server{library.get(), {&api}};
    for (const char* unit : {"tracks", "min", "mbytes"}) {
        const HttpAnswer answer =
            askLoopback(server, std::string("/api/mix?size=100000&sizetype=") + unit);
        EXPECT_EQ(answer.status, 200) << unit;
        EXPECT_EQ(lines(answer.body).size(), kMostNetworkMixSongs) << unit;
    }
    // Set directly, as the shutdown command would set it, to see a mix asked for after the stop
    // refused and not merely shortened.
    server.stopRequested = true;
    EXPECT_EQ(askLoopback(server, "/api/mix?size=100000").status, 500);
}

// Listings, song answers and mixes on several threads while a writer takes songs out and puts
// equal ones back, each change whole under the analysis lock: every answer is the one the
// library gives between changes, byte for byte, never one read halfway through a change.
TEST(ApiUnderLoad, AnswersStayWholeWhileSongsComeAndGo)
{
    Library library;
    std::vector<SongDraft> drafts;
    for (int a = 0; a < 30; ++a) {
        // Eight songs in each of 30 albums make 240. With one song out at a time, no album, artist
        // or genre is ever left empty.
        for (int t = 1; t <= 8; ++t) {
            const std::u16string album = u"Album " + utf8ToWide(std::to_string(a));
            drafts.push_back(
                {.path = u"/music/" + album + u"/" + utf8ToWide(std::to_string(t)) + u".mp3",
                 .title = album + u" " + utf8ToWide(std::to_string(t)),
                 .artist = u"Artist " + utf8ToWide(std::to_string(a % 12)),
                 .album = album,
                 .genre = u"Genre " + utf8ToWide(std::to_string(a % 5)),
                 .track = static_cast<uint8_t>(t),
                 .flags = SongFlag::kAnalysed});
        }
    }
    for (const SongDraft& draft : drafts)
        addSong(library, draft);
    ApiService api;
    SVServer server{&library, {&api}};
    // Draft 17 is the second song of the third album, "/music/Album 2/2.mp3", as 17 = 2 * 8 + 1
    // and tracks start at 1.
    const std::string seed = encodeUrlPath(wideToUtf8(drafts[17].path));
    // None of these answers depends on a song's position: the single song is asked for by path,
    // since a song that was put back may stand at another index.
    const std::vector<std::string> targets = {
        "/api/albums?showCount&showID", "/api/artists?showCount&active",
        "/api/genres?showCount",        "/api/getSongCount",
        "/api/getSong?song=" + seed,
    };
    // Taken before the threads start. The writer restores what it removes, so these bodies stay
    // right for the whole run.
    std::vector<std::string> expected;
    for (const std::string& target : targets) {
        const HttpAnswer answer = askLoopback(server, target);
        ASSERT_EQ(answer.status, 200) << target;
        expected.push_back(answer.body);
    }
    // Filled before the threads start and only read by them, so it needs no lock.
    std::set<std::string> paths;
    for (const SongDraft& draft : drafts)
        paths.insert(wideToUtf8(draft.path));

    // Tells the writer when to end: it goes on changing songs until all four readers have counted
    // themselves out.
    std::atomic<int> readersLeft{4};
    std::atomic<size_t> changes{0};
    std::thread writer([&] {
        for (size_t i = 0; readersLeft.load() > 0; ++i) {
            // 7 and 240 have no common factor, so the steps 0, 7, 14 and so on reach each song
            // once before one repeats. The seed, draft 17, is taken out at i = 71, as 497 - 480 =
            // 17.
            const SongDraft& draft = drafts[(i * 7) % drafts.size()];
            // Held over both the removal and the addition: released between them, it would let a
            // reader see 239 songs or miss the seed. It ends with each pass, which gives the
            // readers their turn.
            const AnalysisLockGuard lock(library.analysisLock());
            // The song is looked up again each time and under the lock, because the object that an
            // earlier pass removed is gone and an equal one took its place.
            library.removeSong(ApiService::findSongArgument(library, wideToUtf8(draft.path)));
            addSong(library, draft);
            ++changes;
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (int round = 0; round < 60; ++round) {
                for (size_t t = 0; t < targets.size(); ++t) {
                    // Each reader starts at another target, so different commands run at the same
                    // moment: reader 0 begins with the albums and reader 1 with the artists.
                    const HttpAnswer answer =
                        askLoopback(server, targets[(t + r) % targets.size()]);
                    if (answer.status != 200 || answer.body != expected[(t + r) % targets.size()])
                        ++wrong;
                }
                // A mix has no single right answer, so only its length and the membership of its
                // songs are tested. A song missing halfway through a change would make it fail or
                // leave an unknown line.
                const HttpAnswer mix = askLoopback(server, "/api/mix?size=10&song=" + seed);
                const std::vector<std::string> listed = lines(mix.body);
                if (mix.status != 200 || listed.size() != 10 ||
                    !std::all_of(listed.begin(), listed.end(),
                                 [&paths](const std::string& p) { return paths.count(p) != 0; }))
                    ++wrong;
            }
            // Reached on each way through the reader. A reader that returned before it would leave
            // the writer looping, and the join of the writer would not end.
            --readersLeft;
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without a single change the readers would have had nothing to disturb them.
    EXPECT_GT(changes.load(), 0u);
}

// The listings as the records give them, counted afresh: what every listing answers, also
// when it keeps counts between requests.
std::map<std::string, std::string> freshListings(const Library& library)
{
    // Keys are the request targets and values the bodies expected for them, so the caller can loop
    // over the map without knowing the listings. The references below stay valid while entries are
    // added, as a std::map does not move its elements.
    std::map<std::string, std::string> out;
    std::string& artists = out["/api/artists?showCount=1"];
    std::string& active = out["/api/artists?active&showCount"];
    for (size_t i = 0; i < library.artistCount(); ++i) {
        const Artist* artist = library.artistAt(i);
        std::vector<Song*> songs;
        // The artist itself gives its songs, so the result follows the artist view set in the
        // library's settings at this moment.
        artist->songs(songs);
        const size_t analysed = static_cast<size_t>(std::count_if(
            songs.begin(), songs.end(), [](const Song* s) { return s->isAnalysed(); }));
        const std::string name = wideToUtf8(artist->name);
        artists += std::to_string(songs.size()) + " " + name + "\n";
        // An artist without analysed songs is left out of the active listing, while the full one
        // names it with all its songs.
        if (analysed > 0)
            active += std::to_string(analysed) + " " + name + "\n";
    }
    std::string& albums = out["/api/albums?showCount=1&showID=1"];
    for (size_t i = 0; i < library.albumCount(); ++i) {
        const Album* album = library.albumAt(i);
        // The number comes first, then the count, then the name, whatever the order of the
        // parameters.
        albums += std::to_string(recordId(*album)) + " " + std::to_string(album->songs().size()) +
                  " " + wideToUtf8(album->name) + "\n";
    }
    std::string& genres = out["/api/genres?showCount=1&showID=1"];
    for (size_t i = 0; i < library.genreCount(); ++i) {
        const Genre* genre = library.genreAt(i);
        // Found by going through all the songs for each genre. That is slow, but it uses no count
        // kept anywhere and so can check one.
        size_t count = 0;
        for (size_t s = 0; s < library.songCount(); ++s)
            count += library.songAt(s)->genre == genre ? 1 : 0;
        // showID was asked for, but the genre lines carry no number.
        genres += std::to_string(count) + " " + wideToUtf8(genre->name) + "\n";
    }
    std::string& playlists = out["/api/playlists?showCount=1&showID=1"];
    for (size_t i = 0; i < library.playlistCount(); ++i)
        playlists += wideToUtf8(library.playlistAt(i)->name) + "\n";
    return out;
}

// Listings keep their counts between requests: after every kind of change that moves a song
// between artists, albums or genres, and after the artist view changes, each answers what
// counting afresh gives, asked twice.
TEST(ApiListings, KeptCountsFollowEveryChange)
{
    // The changes below set the artist view in this object without calling setSettings again, so
    // it has to outlive the library and is declared before it.
    LibrarySettings settings;
    synthetic::SyntheticLibraryOptions options;
    options.seed = 5;
    options.songs = 600;
    options.artists = 50;
    options.albums = 70;
    options.genres = 9;
    // Compilations and songs not yet analysed are needed here: without them the artist views and
    // the active counts would have little to tell apart.
    options.compilationShare = 0.2;
    options.unanalysedShare = 0.3;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    library->setSettings(settings);
    ApiService api;
    SVServer server{library.get(), {&api}};

    // Moves one song to the given artist, genre and composer and passes its present album and
    // track along, because regroupSong takes the full set and a field left out would count as
    // empty.
    const auto regroup = [&library](size_t index, std::u16string_view artist,
                                    std::u16string_view genre, std::u16string_view composer) {
        Song& song = *library->songAt(index);
        // A copy, not a view, as regrouping can take the song out of the album whose name this is.
        // A song without an album passes an empty name.
        const std::u16string album = song.album() ? song.album()->name : u"";
        library->regroupSong(song, {.artist = artist,
                                    .album = album,
                                    .track = song.track,
                                    .genre = genre,
                                    .composer = composer});
    };
    // The steps build on each other and run in this order; each index means the library as the
    // earlier steps left it. The first step changes nothing and checks the starting counts. The
    // flag of song 30 is flipped with XOR, so it changes whichever value it had and the active
    // count has to follow.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a song leaves", [&] { library->removeSong(library->songAt(3)); }},
        {"a song of a new artist and genre comes",
         [&] {
             addSong(*library, {.path = u"/new/one.mp3",
                                .artist = u"Newcomer",
                                .album = u"Debut",
                                .genre = u"Polka",
                                .flags = SongFlag::kAnalysed});
         }},
        {"a song moves to another artist and genre",
         [&] { regroup(10, library->artistAt(0)->name, library->genreAt(1)->name, u""); }},
        {"a song gets a composer",
         [&] {
             // The composer is the name of an artist already in the library, so that in the
             // composer view the song counts for a known record.
             regroup(20, library->songAt(20)->artist->name, library->songAt(20)->genre->name,
                     library->artistAt(2)->name);
         }},
        {"the artist view shows contributors",
         [&] { settings.artistViewMode = ArtistView::Contributors; }},
        {"the artist view shows composers",
         [&] { settings.artistViewMode = ArtistView::Composer; }},
        {"a song is analysed",
         [&] { library->songAt(30)->flags = library->songAt(30)->flags ^ SongFlag::kAnalysed; }},
        {"the artist view shows artists", [&] { settings.artistViewMode = ArtistView::Artist; }},
    };
    for (const auto& [what, change] : changes) {
        {
            // The block ends the lock before any request is made: a command waiting for it on a
            // worker would never get it while this thread waits for the answer.
            const AnalysisLockGuard lock(library->analysisLock());
            change();
        }
        // Counted after the change and before the requests, from the songs themselves.
        const std::map<std::string, std::string> expected = freshListings(*library);
        // The first round may have to count anew, while the second can be answered from what was
        // kept; both have to give the same body.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [target, body] : expected) {
                const HttpAnswer answer = askLoopback(server, target);
                EXPECT_EQ(answer.status, 200) << what << ": " << target;
                EXPECT_EQ(answer.body, body) << what << ": " << target;
            }
        }
    }
}

TEST_F(ApiMixTest, DuplicatesRunOnAWorkerAndListGroups)
{
    // Started with sockets, so that the long search is handed to a worker and its answer sent as
    // for a real client.
    RunningServer running(library_, {&api});
    ASSERT_TRUE(running.started);
    RawAnswer answer = rawGet(running.port(), "/api/duplicates?content=m3u");
    EXPECT_EQ(answer.status(), 200);
    EXPECT_EQ(answer.header("Content-Type"), "audio/playlist");
    // The library was made with three near duplicates, and each group lists at least two songs,
    // one per line without a heading.
    EXPECT_GE(lines(answer.body).size(), 6u); // three pairs at least
    // The third argument is a raw header line and needs its own CR LF. Although the request comes
    // from this machine, the foreign Origin alone gets it refused.
    EXPECT_EQ(rawGet(running.port(), "/api/duplicates", "Origin: http://evil.example\r\n").status(),
              403);
}

} // namespace
} // namespace sonavix::test
