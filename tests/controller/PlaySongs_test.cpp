// The play commands: the player playlist in the private work folder, store songs opened as
// pages, the sample-mix offer, the music server on this computer and the network player.
#include "controller/CommandLine.h"
#include "controller/Mixes.h"
#include "controller/PlaySongs.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "library/CratefulSong.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "tests/controller/ClientFixture.h"
#include "tests/players/RecordingOpener.h"
#include "tests/server/LoopbackServer.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <sys/stat.h>

namespace sonavix {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Gives an empty string when the file can't be opened, as the stream doesn't throw, so a playlist
// that was never written fails the text checks that follow.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The first line of every request to a fake player, which answers each with the reply.
class RecordingPlayer {
public:
    // http: the request runs to a blank line (the network player); else to its first line
    // feed (the music server on this computer).
    RecordingPlayer(bool http, std::string reply)
        : server_([this, http, reply](int fd) {
              // Runs once per connection and captures this, so the object must stay in place while
              // the server lives.
              std::string text;
              if (http) {
                  text = test::readHttpRequest(fd);
              } else {
                  char c = 0;
                  // Takes one byte at a time so that reading stops at the line feed instead of
                  // waiting for more. A closed connection, a read error or 4096 characters also
                  // end it. The line feed isn't stored.
                  while (text.size() < 4096 && ::recv(fd, &c, 1, 0) == 1 && c != '\n')
                      text.push_back(c);
              }
              {
                  // The line is stored before the reply goes out, so a client that has its reply
                  // can count on the line being in lines(). The braces release the mutex before
                  // the write.
                  std::lock_guard lock(mutex_);
                  // Cuts at the first carriage return or line feed. With neither in the text,
                  // find_first_of gives npos and the whole text is kept.
                  lines_.push_back(text.substr(0, text.find_first_of("\r\n")));
              }
              test::writeText(fd, "HTTP/1.0 200 OK\r\n\r\n" + reply);
          })
    {
    }
    uint16_t port() const { return server_.port(); }
    std::vector<std::string> lines()
    {
        // The copy is made under the lock, so the caller can go through it while further requests
        // arrive.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    // Declared last, so it is built after the mutex and the lines and destroyed before them. Moved
    // up, its handler could use members that are already gone.
    test::LoopbackServer server_;
};

class PlaySongsTest : public test::ClientFixture {
protected:
    void SetUp() override
    {
        // The digit is added to u'0', so i = 1 gives "/music/s1.mp3" and "Song 1". This holds for
        // one digit, up to 9. The files themselves are not created.
        for (int i = 0; i < 3; ++i) {
            test::SongDraft draft;
            draft.path = u"/music/s" + std::u16string(1, char16_t(u'0' + i)) + u".mp3";
            draft.title = u"Song " + std::u16string(1, char16_t(u'0' + i));
            songs.push_back(add(draft));
        }
        bind();
        show(songs);
    }

    void show(const std::vector<Song*>& list)
    {
        client.songList().showListSource(std::make_unique<SongListSource>(u"Songs", list));
        queue.drain();
    }

    // Keeps the order of the calls and reaches back to the last time dialogs.calls was cleared, so
    // a later check may need back().
    std::vector<std::u16string> messages() const
    {
        std::vector<std::u16string> texts;
        for (const auto& call : dialogs.calls) {
            if (call.operation == "message")
                texts.push_back(call.text);
        }
        return texts;
    }
    // A running total: a play asked something if the total is higher after it than before.
    int questions() const
    {
        return static_cast<int>(
            std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                          [](const auto& c) { return c.operation == "question"; }));
    }

    // The name is the same for each play, so a file left by an earlier play has to be removed
    // before its existence says anything about a later one.
    std::string playlist() const { return privateWorkFolder() + "/kqz1.m3u"; }

    std::vector<Song*> songs;

private:
    int savedPlayer_;
};

TEST_F(PlaySongsTest, ThePlayerPlaylistHoldsTheChosenSongsInThePrivateFolder)
{
    test::RecordingOpener opener;
    // Rows 1 and 2 selected give those two songs. With no row selected the whole list is taken,
    // and with all set the selection of row 1 is ignored.
    const struct {
        std::vector<int> selected;
        bool all;
        std::vector<std::string> paths;
    } cases[] = {
        {{1, 2}, false, {"/music/s1.mp3", "/music/s2.mp3"}},
        {{}, false, {"/music/s0.mp3", "/music/s1.mp3", "/music/s2.mp3"}},
        {{1}, true, {"/music/s0.mp3", "/music/s1.mp3", "/music/s2.mp3"}},
    };
    for (const auto& c : cases) {
        client.songList().selectSongRows(c.selected);
        client.playing().playSongs(c.all);
        const std::string text = readText(playlist());
        for (const std::string& path : c.paths)
            EXPECT_THAT(text, HasSubstr(path + "\n"));
        // Counts the songs as line feeds, less one if the text starts with a "#" line. Two songs
        // under such a line make 3 - 1 = 2. This catches extra songs, which the search for each
        // path would miss.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n') - (text.starts_with("#") ? 1 : 0),
                  static_cast<long>(c.paths.size()))
            << text;
    }
    // One launch for each case, with the playlist path as its single argument rather than the song
    // paths.
    ASSERT_EQ(opener.calls().size(), 3u);
    EXPECT_THAT(opener.calls().back(), ElementsAre(playlist()));
    struct stat info {};
    ASSERT_EQ(::stat(privateWorkFolder().c_str(), &info), 0);
    // The mask drops the file type bits. 0700 leaves the folder to its owner, with no access for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(PlaySongsTest, FailuresAreShownAndNothingGoesThroughAPlantedLink)
{
    {
        test::RecordingOpener refusing(3);
        client.playing().playSongs(false);
        EXPECT_THAT(messages(), ElementsAre(u"Error sending playlist to player."));
    }
    // A link planted at the work folder's name is never written through.
    test::TempDir elsewhere;
    const std::string work = dataFilePath("work");
    // Whatever the first play left at this name must go first, since creating the link throws if
    // the name is taken.
    std::filesystem::remove_all(work);
    std::filesystem::create_directory_symlink(elsewhere.path(), work);
    test::RecordingOpener opener;
    client.playing().playSongs(false);
    // The message from the refused play is still in the list, so the last one is checked.
    EXPECT_THAT(messages().back(),
                testing::Eq(u"Error creating playlist to send songs to player."));
    // The play has to stop before the player is started, and the folder behind the link has to
    // stay empty.
    EXPECT_TRUE(opener.calls().empty());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    // Removes the link itself, not the folder it points to.
    std::filesystem::remove(work);
}

TEST_F(PlaySongsTest, AStoreSongWithALinkOpensItsPageAndPlaysNothing)
{
    test::RecordingOpener opener;
    CratefulSong linked(3);
    linked.flags = SongFlag::kRecommended;
    linked.location = u"http://store.test/song?id=7";
    CratefulSong unlinked(3);
    unlinked.flags = SongFlag::kRecommended;
    // One linked store song between two ordinary ones is enough to open its page in place of the
    // playlist. Without a location the store song doesn't get in the way, and the playlist opens
    // as usual.
    const struct {
        std::vector<Song*> list;
        std::string opened;
    } cases[] = {
        {{songs[0], &linked, songs[1]}, "http://store.test/song?id=7"},
        {{songs[0], &unlinked}, playlist()},
    };
    for (const auto& c : cases) {
        // Clears the file of the case before, so that its existence below tells what this play
        // did.
        std::filesystem::remove(playlist());
        show(c.list);
        client.playing().playSongs(false);
        ASSERT_FALSE(opener.calls().empty());
        EXPECT_THAT(opener.calls().back(), ElementsAre(c.opened));
        EXPECT_EQ(std::filesystem::exists(playlist()), c.opened == playlist());
    }
}

TEST_F(PlaySongsTest, TheFourthPlayOffersASampleMixOnce)
{
    test::RecordingOpener opener;
    // An analysed list with the offer on is asked about at play 4, which clears the pending mark.
    // With the offer off nothing is asked, yet the mark is cleared too. Songs not analysed bring
    // no question and leave the mark set for later.
    const struct {
        bool offer;
        bool analysed;
        int askedAt; // 0: never
        bool pendingAfter;
    } cases[] = {
        {true, true, 4, false},
        {false, true, 0, false},
        {true, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.askedAt);
        client.preferencesFile().preferences().offerSampleMix = c.offer;
        // The same client serves each case, so the mark, the play count and the recorded dialogs
        // are set back before the plays start.
        client.mixes().setMixOfferPending(true);
        client.playing().setPlayCount(0);
        dialogs.calls.clear();
        for (Song* song : songs)
            song->flags = c.analysed ? SongFlag::kAnalysed : 0;
        int askedAt = 0;
        // Goes two plays past the fourth to show that the question doesn't return.
        for (int play = 1; play <= 6; ++play) {
            const int before = questions();
            client.playing().playSongs(false);
            if (questions() > before) {
                EXPECT_EQ(askedAt, 0) << "asked twice";
                askedAt = play;
            }
        }
        EXPECT_EQ(askedAt, c.askedAt);
        EXPECT_EQ(client.mixes().mixOfferPending(), c.pendingAfter);
    }
    // Ticking "Don't show this dialog again." turns the offer off for good.
    client.preferencesFile().preferences().offerSampleMix = true;
    // The play count is not set back here, so the six plays of the last case still stand and a
    // single play brings the question.
    client.mixes().setMixOfferPending(true);
    for (Song* song : songs)
        song->flags = SongFlag::kAnalysed;
    // Answers no with the box ticked: it is the tick, not a yes, that has to switch the preference
    // off.
    dialogs.answers.push_back({false, true, {}});
    client.playing().playSongs(false);
    EXPECT_FALSE(client.preferencesFile().preferences().offerSampleMix);
}

TEST_F(PlaySongsTest, PlayerTenHandsTheSongsToTheMusicServerAndStillOpensThePlaylist)
{
    test::RecordingOpener opener;
    RecordingPlayer server(false, "ok");
    client.playing().slimServer().port = server.port();
    client.options().defaultPlayer = kSlimServerSlot;
    client.songList().selectSongRows({0, 2});
    client.playing().playSongs(false);
    // The server gets a clear, one add for each selected song and then a play naming the first of
    // them. Slashes in the paths are sent as %2f. The first request is matched by a fragment, the
    // rest in full.
    EXPECT_THAT(server.lines(),
                ElementsAre(HasSubstr("p0=display"), "GET /status.txt?p0=playlist&p1=clear",
                            "GET /status.txt?p0=playlist&p1=add&p2=%2fmusic%2fs0.mp3",
                            "GET /status.txt?p0=playlist&p1=add&p2=%2fmusic%2fs2.mp3",
                            "GET /status.txt?p0=playlist&p1=play&p2=%2fmusic%2fs0.mp3"));
    EXPECT_THAT(opener.calls(), ElementsAre(ElementsAre(playlist())));
    // One song played from the list goes the same way.
    client.playSong(songs[1]);
    EXPECT_THAT(server.lines().back(), "GET /status.txt?p0=playlist&p1=play&p2=%2fmusic%2fs1.mp3");
}

TEST_F(PlaySongsTest, TheNetworkPlayerQueuesTheFilesThatExist)
{
    test::TempDir folder;
    const std::string here = folder.path().string();
    // Writes a.mp3 and c.mp3 but not b.mp3, so b is a song whose file is missing.
    std::ofstream(folder / "a.mp3") << "a";
    std::ofstream(folder / "c.mp3") << "c";
    FileSong a, b, c;
    a.setPath(utf8ToWide(here + "/a.mp3"), *lib);
    b.setPath(utf8ToWide(here + "/b.mp3"), *lib);
    c.setPath(utf8ToWide(here + "/c.mp3"), *lib);
    const std::string queued = "GET /apiqfile.asp?type=file&file=\\S\\";
    // Play is sent right after the first queued file, and the remaining files follow it: a, play,
    // c. The missing b is passed over without a request. With nothing to queue, play is still sent
    // at the end.
    const struct {
        std::vector<Song*> list;
        std::vector<std::string> requests;
    } cases[] = {
        {{&a, &b, &c},
         {"GET /apicmd.asp?cmd=stop", "GET /apicmd.asp?cmd=clear", queued + "a.mp3",
          "GET /apicmd.asp?cmd=play", queued + "c.mp3"}},
        {{&b},
         {"GET /apicmd.asp?cmd=stop", "GET /apicmd.asp?cmd=clear", "GET /apicmd.asp?cmd=play"}},
    };
    for (const auto& cs : cases) {
        // A new player for each case starts with no lines, so the whole sequence can be compared
        // and a stray request fails the test.
        RecordingPlayer player(true, "Error:0");
        auto tron = std::make_unique<AudioTron>();
        // The third line is the local folder and the fourth its name on the player, so the
        // folder's a.mp3 is asked for as \S\a.mp3.
        ASSERT_TRUE(tron->parseSettings("127.0.0.1\nuser:pw\n" + here + "/\n\\S\\\n"));
        // Set after the settings are read, as their text has no port, to send the requests to the
        // fake player.
        tron->port = player.port();
        client.options().audioTron = std::move(tron);
        show(cs.list);
        client.playing().playAudioTron(true);
        EXPECT_EQ(player.lines(), cs.requests);
    }
}

} // namespace
} // namespace sonavix
