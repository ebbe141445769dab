/*
 * Checks how M3U playlists are read, opened and saved, using real playlist files in a temporary
 * folder and songs that exist just as library entries. Playlist bytes are written to disk, the
 * client reads them, and the resulting Song pointers are compared with those the fixture keeps by
 * relative path. Dialogs are scripted: file names and answers are pushed before the command that
 * will ask for them, and the recorded calls are examined afterwards. Showing lists and messages
 * can leave work on the queue, so tests drain it before they look at such results.
 */
#include "ClientFixture.h"
#include "controller/ClientTexts.h"
#include "controller/Playlists.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/UserPlaylist.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace sonavix::test {
namespace {

// Songs under <tmp>/music and <tmp>/lists; playlists are written to <tmp>/lists.
class PlaylistsTest : public ClientFixture {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp / "lists");
        // Two of the names differ just in case, so a match that ignored case would find the wrong
        // song. The last name is "café" in UTF-8.
        for (const char* name :
             {"music/A.mp3", "music/a.mp3", "lists/sub/b.mp3", "lists/caf\xC3\xA9.mp3"})
            songs[name] = songAt(name);
        // At 284 characters the name is longer than the 255 bytes common file systems allow, so
        // this song can be matched through the library but not by looking for a file.
        longName = std::string(280, 'x') + ".mp3";
        songs["long"] = songAt("music/" + longName);
        bind();
    }

    Song* songAt(const std::string& relative)
    {
        SongDraft draft;
        draft.path = utf8ToWide((tmp / relative).string());
        draft.title = utf8ToWide(relative);
        draft.flags = SongFlag::kAnalysed;
        return add(draft);
    }
    // Binary mode keeps line ends as given. The stream is a temporary that closes at the end of
    // its statement, so the bytes are on file before the path is returned.
    std::u16string write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((tmp / name).parent_path());
        std::ofstream(tmp / name, std::ios::binary) << bytes;
        return utf8ToWide((tmp / name).string());
    }
    // Overwrites the same file each time. It lies in lists, so "sub/b.mp3" means lists/sub/b.mp3
    // and "../music/A.mp3" leads to the music folder.
    std::vector<Song*> read(const std::string& bytes, bool& notAllFound,
                            UserPlaylist* playlist = nullptr)
    {
        return client.playlists().readM3uPlaylist(write("lists/x.m3u", bytes), notAllFound,
                                                  playlist);
    }
    // Matches on the text alone, whatever kind of dialog showed it, and counts from the last time
    // the calls were cleared.
    int calls(std::u16string_view text)
    {
        return static_cast<int>(std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                                              [&](const auto& call) { return call.text == text; }));
    }

    TempDir tmp;
    std::string longName;
    std::map<std::string, Song*> songs;
};

TEST_F(PlaylistsTest, LinesResolveAgainstThePlaylistAndMatchExactly)
{
    const std::string root = tmp.path().string();
    // Carriage returns, backslashes and a leading byte order mark don't hinder a match. The lone
    // byte E9 is not valid UTF-8 and is read as "é". Lines starting with "#" are skipped, but an
    // empty or blank line counts as a song not found: "A, blank, a" gives both songs and still
    // sets the flag. A last line without a line feed is read, and repeated songs stay in their
    // order.
    const struct {
        std::string bytes;
        std::vector<std::string> expected;
        bool notAllFound;
    } cases[] = {
        {"../music/A.mp3\n", {"music/A.mp3"}, false},
        {"../music/a.mp3\n", {"music/a.mp3"}, false},
        {"../music/B.MP3\n../music/A.MP3\n", {}, true},
        {root + "/music/A.mp3\r\n", {"music/A.mp3"}, false},
        {"sub\\b.mp3\r\n", {"lists/sub/b.mp3"}, false},
        {"\xEF\xBB\xBFsub/b.mp3\n", {"lists/sub/b.mp3"}, false},
        {"caf\xE9.mp3\r\n", {"lists/caf\xC3\xA9.mp3"}, false},
        {"../music/" + longName + "\n", {"long"}, false},
        {"../music/A.mp3\n\n../music/a.mp3\n", {"music/A.mp3", "music/a.mp3"}, true},
        {"   \n", {}, true},
        {"#EXTM3U\n#EXTINF:12,A\n# ../music/A.mp3\n", {}, false},
        {"../music/a.mp3\n../music/A.mp3\n../music/a.mp3",
         {"music/a.mp3", "music/A.mp3", "music/a.mp3"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Starts as the opposite of the expected value, so a read that leaves the flag untouched
        // fails.
        bool notAllFound = !c.notAllFound;
        const std::vector<Song*> found = read(c.bytes, notAllFound);
        std::vector<Song*> expected;
        for (const std::string& name : c.expected)
            expected.push_back(songs.at(name));
        // Compares pointers in order, so it must be the library's own songs and not equal copies.
        EXPECT_EQ(found, expected);
        EXPECT_EQ(notAllFound, c.notAllFound);
    }
}

TEST_F(PlaylistsTest, SongsAddedOrRenamedLaterAreMatchedAsTheyAreNow)
{
    bool notAllFound = false;
    // This first read finds nothing, and gives any lookup built from the library the chance to go
    // stale before the song is added.
    EXPECT_TRUE(read("new.mp3\n", notAllFound).empty());
    SongDraft draft;
    // Placed in lists, beside the playlist, so that the bare name "new.mp3" resolves to it.
    draft.path = utf8ToWide((tmp / "lists/new.mp3").string());
    Song* added = addSong(*lib, draft);
    EXPECT_EQ(read("new.mp3\n", notAllFound), std::vector<Song*>{added});
    // A song renamed behind the index's back no longer answers its old path.
    added->setPath(utf8ToWide((tmp / "lists/renamed.mp3").string()), *lib);
    EXPECT_TRUE(read("new.mp3\n", notAllFound).empty());
    EXPECT_TRUE(notAllFound);
}

TEST_F(PlaylistsTest, APlaylistTakesTheSongsAndItsFlags)
{
    const std::string root = tmp.path().string();
    // Relative lines alone turn relativePaths on and absolute ones alone turn it off. A mix keeps
    // the earlier value, which is why that case runs with both. "#extm3u" counts in lower case
    // too.
    const struct {
        std::string bytes;
        bool relativeBefore;
        bool relativeAfter;
        bool extended;
        bool modified;
    } cases[] = {
        {"../music/A.mp3\nsub/b.mp3\n", false, true, false, false},
        {root + "/music/A.mp3\n", true, false, false, false},
        {root + "/music/A.mp3\nsub/b.mp3\n", true, true, false, false},
        {root + "/music/A.mp3\nsub/b.mp3\n", false, false, false, false},
        {"#extm3u\nsub/b.mp3\n", false, true, true, false},
        // A missing song leaves the flags and marks the playlist changed.
        {"sub/b.mp3\nsub/gone.mp3\n", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        UserPlaylist playlist;
        // A leftover entry that the read has to drop: were it kept, the entries would outnumber
        // the songs found.
        playlist.addPath(u"/stale.mp3");
        playlist.relativePaths = c.relativeBefore;
        // Set beforehand, so the cases that expect false show that a complete read clears it.
        playlist.modified = true;
        bool notAllFound = false;
        const std::vector<Song*> found = read(c.bytes, notAllFound, &playlist);
        EXPECT_TRUE(playlist.loaded);
        EXPECT_EQ(playlist.relativePaths, c.relativeAfter);
        EXPECT_EQ(playlist.extended, c.extended);
        EXPECT_EQ(playlist.modified, c.modified);
        ASSERT_EQ(playlist.entries().size(), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(playlist.entries()[i].song, found[i]);
        // The file time is checked just for complete reads; nothing is asserted about it when a
        // song was missing.
        if (!c.modified) {
            EXPECT_NE(playlist.fileTime, 0);
        }
    }

    // The file none.m3u is never written, so opening it fails. The result is an empty list, a
    // playlist marked as changed and one message.
    UserPlaylist playlist;
    bool notAllFound = false;
    EXPECT_TRUE(
        client.playlists()
            .readM3uPlaylist(utf8ToWide((tmp / "none.m3u").string()), notAllFound, &playlist)
            .empty());
    queue.drain();
    EXPECT_TRUE(playlist.modified);
    EXPECT_EQ(calls(texts::unableToOpenFile.text()), 1);
}

TEST_F(PlaylistsTest, OpenPlaylistShowsTheSongsAndSaysWhatWasMissing)
{
    // Some songs missing, none found and no song lines at all each have their own message. A file
    // with just "#EXTM3U" is reported as empty, not as missing songs.
    const struct {
        std::string bytes;
        int rows;
        std::u16string message;
    } cases[] = {
        {"../music/A.mp3\n", 1, {}},
        {"../music/A.mp3\ngone.mp3\n", 1, texts::unableToLoadAllSongs.text()},
        {"gone.mp3\n", 0, texts::unableToLoadSongs.text()},
        {"#EXTM3U\n", 0, texts::playlistEmpty.text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Puts an empty list under another title in place first, so rows or a title left by the
        // case before can't pass for this one's.
        client.songList().showNamedList({}, false, u"Before", false);
        dialogs.calls.clear();
        // Stands for the file the user picks when openPlaylist asks.
        dialogs.texts.push_back(write("lists/open.m3u", c.bytes));
        client.playlists().openPlaylist();
        queue.drain();
        EXPECT_EQ(client.songList().songRowCount(), c.rows);
        if (c.rows) {
            EXPECT_EQ(client.songList().listTitle(), texts::playlistName.text());
        }
        // Counts messages of whatever text, so a second, unexpected one fails even if the right
        // one was shown too.
        size_t messages = 0;
        for (const auto& call : dialogs.calls)
            messages += call.operation == "message";
        EXPECT_EQ(messages, c.message.empty() ? 0u : 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(calls(c.message), 1);
        }
    }
}

TEST_F(PlaylistsTest, SaveAsPlaylistWritesPathsThatResolve)
{
    // Nothing has been listed yet, so the command reports that instead of saving.
    client.playlists().saveAsPlaylist();
    queue.drain();
    EXPECT_EQ(calls(texts::noSongsListed.text()), 1);

    // Songs from both folders and the overlong name: whichever form the paths are written in, they
    // must lead back to the same songs when read from lists.
    const std::vector<Song*> listed{songs["lists/sub/b.mp3"], songs["music/a.mp3"], songs["long"]};
    client.songList().showNamedList(listed, false, u"Listed", false);
    // Given without an extension; the file is read back below as saved.m3u, so saving has to add
    // it.
    dialogs.texts.push_back(utf8ToWide((tmp / "lists/saved").string()));
    // Declines adding the playlist to the library, which is why the count stays at 0 below.
    dialogs.answers.push_back({.yes = false, .checked = {}, .code = {}});
    client.playlists().saveAsPlaylist();
    const std::u16string saved = utf8ToWide((tmp / "lists/saved.m3u").string());
    // Starts true, so the read itself must clear it.
    bool notAllFound = true;
    EXPECT_EQ(client.playlists().readM3uPlaylist(saved, notAllFound, nullptr), listed);
    EXPECT_FALSE(notAllFound);
    EXPECT_EQ(lib->playlistCount(), 0u);

    // An existing file is kept when the answer is no.
    write("lists/kept.m3u", "keep\n");
    dialogs.texts.push_back(utf8ToWide((tmp / "lists/kept.m3u").string()));
    client.playlists().saveAsPlaylist();
    std::ifstream in(tmp / "lists/kept.m3u");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
}

TEST_F(PlaylistsTest, SavedPlaylistsJoinTheLibraryUnlessTheWatcherTakesThem)
{
    client.settings.library.addM3uPlaylists = true;
    std::filesystem::create_directories(tmp / "music2");
    // Just the music folder is listed here. music2 and lists stay outside it, which decides
    // whether a save asks the question.
    lib->musicFolders = {{utf8ToWide((tmp / "music").string()), true, true}};
    client.songList().showNamedList({songs["music/A.mp3"]}, false, u"Listed", false);
    const std::u16string question = texts::addSavedPlaylist.text();
    // Clears the recorded calls first, so the counts after each save belong to that save. Passing
    // no answer is for saves that are expected to ask nothing.
    const auto save = [&](const std::string& name, std::optional<HeadlessClientDialogs::Answer> a) {
        dialogs.calls.clear();
        if (a)
            dialogs.answers.push_back(*a);
        dialogs.texts.push_back(utf8ToWide((tmp / name).string()));
        client.playlists().saveAsPlaylist();
        queue.drain();
    };

    // Inside the watched folder: the watcher adds it; asked nothing.
    save("music/in.m3u", std::nullopt);
    EXPECT_EQ(calls(question), 0);
    EXPECT_EQ(lib->playlistCount(), 0u);
    // "/music2" is not inside "/music".
    save("music2/out.m3u", HeadlessClientDialogs::Answer{.yes = true, .checked = {}, .code = {}});
    EXPECT_EQ(calls(question), 1);
    ASSERT_EQ(lib->playlistCount(), 1u);
    // A yes must reach both places: the library gets the playlist and the source tree gets a node
    // for it.
    EXPECT_NE(client.sourceTree().findPlaylistNode(lib->playlistAt(0)), nullptr);

    // Ticked and answered no: later saves ask nothing and add nothing.
    save("lists/one.m3u", HeadlessClientDialogs::Answer{.yes = false, .checked = true, .code = {}});
    // The ticked box is remembered as a setting, separate from the no given to this one save.
    EXPECT_FALSE(client.playlists().askAddSavedPlaylist());
    save("lists/two.m3u", std::nullopt);
    EXPECT_EQ(calls(question), 0);
    // The one playlist left is out.m3u from the earlier yes; neither of the last two saves added
    // to it.
    EXPECT_EQ(lib->playlistCount(), 1u);
}

} // namespace
} // namespace sonavix::test
