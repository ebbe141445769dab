#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/resource.h>

namespace sonavix {
namespace {

using namespace test;
using testing::ElementsAre;
namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::u16string> paths(const UserPlaylist& playlist)
{
    std::vector<std::u16string> out;
    for (const SongRef& entry : playlist.entries())
        out.push_back(entry.path);
    return out;
}

class PlaylistFiles : public testing::Test {
protected:
    std::u16string wide(const std::string& relative) const
    {
        return utf8ToWide((dir / relative).string());
    }
    std::string narrow(const std::string& relative) const { return (dir / relative).string(); }

    FileSong* song(const std::string& relative, const std::u16string& title)
    {
        return addSong(library, {.path = wide(relative), .title = title, .seconds = 61});
    }

    std::unique_ptr<UserPlaylist> playlistAt(const std::string& relative)
    {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setPath(wide(relative));
        return playlist;
    }

    TempDir dir;
    LibrarySettings settings;
    Library library{settings};
};

TEST_F(PlaylistFiles, ExportWritesPathsAsTheFlagsSay)
{
    FileSong* a = song("lists/a.mp3", u"A");
    FileSong* b = song("lists/sub/b.mp3", u"B\nsecond line");
    FileSong* c = song("other/c.mp3", u"C \u266B");
    auto playlist = playlistAt("lists/road.m3u");
    for (Song* s : {static_cast<Song*>(a), static_cast<Song*>(b), static_cast<Song*>(c)})
        playlist->addSong(s);
    playlist->addPath(u"/elsewhere/d.mp3");
    playlist->addPath(u"http://radio/stream");
    playlist->addPath(u"/bad\nname.mp3");
    fs::create_directories(dir / "lists");

    ASSERT_TRUE(playlist->exportM3u(&library));
    EXPECT_EQ(contentsOf(dir / "lists/road.m3u"),
              narrow("lists/a.mp3") + "\n" + narrow("lists/sub/b.mp3") + "\n" +
                  narrow("other/c.mp3") + "\n/elsewhere/d.mp3\nhttp://radio/stream\n");
    EXPECT_NE(playlist->fileTime, 0);
    EXPECT_TRUE(library.dirty);

    playlist->extended = true;
    playlist->relativePaths = true;
    ASSERT_TRUE(playlist->exportM3u(nullptr));
    EXPECT_EQ(contentsOf(dir / "lists/road.m3u"),
              "#EXTM3U\n#EXTINF:61,A\na.mp3\n#EXTINF:61,B second line\nsub/b.mp3\n"
              "#EXTINF:61,C \xE2\x99\xAB\n../other/c.mp3\n/elsewhere/d.mp3\nhttp://radio/stream\n");
    EXPECT_FALSE(fs::exists(dir / "lists/road.m3u-saving"));
}

TEST_F(PlaylistFiles, ImportMatchesSongsAndKeepsTheRest)
{
    FileSong* a = song("lists/a.mp3", u"A");
    FileSong* c = song("other/c.mp3", u"C");
    writeText(dir / "lists/mix.m3u",
              "#EXTM3U\n#EXTINF:61,A\na.mp3\n\n../other/./c.mp3\nmissing.mp3\nhttp://radio\n");
    auto playlist = playlistAt("lists/mix.m3u");
    ASSERT_TRUE(playlist->importM3u(&library));
    EXPECT_TRUE(playlist->extended && playlist->loaded && playlist->relativePaths);
    EXPECT_FALSE(playlist->modified);
    EXPECT_THAT(paths(*playlist), ElementsAre(wide("lists/a.mp3"), wide("other/c.mp3"),
                                              wide("lists/missing.mp3"), u"http://radio"));
    std::vector<Song*> songs;
    playlist->songs(songs, nullptr);
    EXPECT_THAT(songs, ElementsAre(a, c));
    EXPECT_TRUE(library.dirty);

    // Saved again, nothing the user had is lost.
    ASSERT_TRUE(playlist->exportM3u(&library));
    EXPECT_EQ(contentsOf(dir / "lists/mix.m3u"),
              "#EXTM3U\n#EXTINF:61,A\na.mp3\n#EXTINF:61,C\n../other/c.mp3\nmissing.mp3\n"
              "http://radio\n");

    EXPECT_FALSE(playlistAt("lists/absent.m3u")->importM3u(&library));
    EXPECT_FALSE(UserPlaylist().importM3u(&library));
}

TEST_F(PlaylistFiles, KindOfPathsDecidesRelativePaths)
{
    struct Case {
        std::string text;
        bool before;
        bool after;
    };
    const std::string absolute = narrow("x.mp3") + "\n";
    for (const Case& c :
         {Case{"a.mp3\n", false, true}, Case{absolute, true, false},
          Case{"a.mp3\n" + absolute, true, true}, Case{"a.mp3\n" + absolute, false, false},
          Case{"http://only\n", true, true}}) {
        SCOPED_TRACE(c.text);
        writeText(dir / "p.m3u", c.text);
        auto playlist = playlistAt("p.m3u");
        playlist->relativePaths = c.before;
        ASSERT_TRUE(playlist->importM3u(&library));
        EXPECT_EQ(playlist->relativePaths, c.after);
        EXPECT_FALSE(playlist->extended);
    }
}

TEST_F(PlaylistFiles, ReadingFilesOfAnyOrigin)
{
    fs::create_directories(dir / "m");
    writeText(dir / "m/caf\xC3\xA9.mp3", ""); // UTF-8 name on disk
    const std::u16string base = wide("m/list.m3u");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
        bool extended;
    };
    const std::string longName(1000, 'x');
    const std::vector<Case> cases = {
        {"BOM and CR LF",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,T\r\na.mp3\r\n",
         {wide("m/a.mp3")},
         true},
        {"lower-case mark", "#extm3u\na.mp3", {wide("m/a.mp3")}, true},
        {"backslashes", "sub\\b.mp3\n..\\up.mp3\n", {wide("m/sub/b.mp3"), wide("up.mp3")}, false},
        {"legacy code page",
         "caf\xE9.mp3\n\xC0 la.mp3\n",
         {wide("m/caf\xC3\xA9.mp3"), wide("m/\xC3\x80 la.mp3")},
         false},
        {"UTF-8", "caf\xC3\xA9.mp3\n", {wide("m/caf\xC3\xA9.mp3")}, false},
        {"long line", longName + "\n", {wide("m/" + longName)}, false},
        {"blank lines and trailing blanks", "\n  \t\na.mp3 \t\r\n", {wide("m/a.mp3")}, false},
        {"addresses and foreign paths",
         "mms://host/x\nC:\\Music\\a.mp3\n\\\\server\\s.mp3\n",
         {u"mms://host/x", u"C:\\Music\\a.mp3", u"\\\\server\\s.mp3"},
         false},
        {"absolute", "/a/../b/./c.mp3", {u"/b/c.mp3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const M3uContents contents = parseM3u(c.bytes, base);
        EXPECT_EQ(contents.extended, c.extended);
        std::vector<std::u16string> lines;
        for (const M3uLine& line : contents.lines)
            lines.push_back(line.path);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(PlaylistFiles, FileNamesThatAreNoUtf8RoundTrip)
{
    // A Linux file name is any bytes: the playlist line holds exactly those.
    const std::string name = "m/caf\xE9 \\ odd.mp3";
    writeText(dir / name, "");
    FileSong* odd = song(name, u"Odd");
    auto playlist = playlistAt("m/list.m3u");
    playlist->addSong(odd);
    ASSERT_TRUE(playlist->exportM3u(&library));
    EXPECT_EQ(contentsOf(dir / "m/list.m3u"), narrow(name) + "\n");
    ASSERT_TRUE(playlist->importM3u(&library));
    ASSERT_EQ(playlist->entries().size(), 1u);
    EXPECT_EQ(playlist->entries()[0].song, odd);
}

TEST_F(PlaylistFiles, SongListsAndRecommendations)
{
    FileSong* a = song("a.mp3", u"A");
    CratefulSong withLocation(2);
    withLocation.title = u"Rec";
    withLocation.seconds = 30;
    withLocation.location = u"http://shop/rec.mp3";
    CratefulSong without(2);
    without.title = u"Nowhere";

    std::vector<Song*> plain = {a};
    ASSERT_TRUE(writeM3uFile(wide("plain.m3u"), plain, &library));
    EXPECT_EQ(contentsOf(dir / "plain.m3u"), narrow("a.mp3") + "\n");

    std::vector<Song*> mixed = {a, &without, &withLocation};
    ASSERT_TRUE(writeM3uFile(wide("mixed.m3u"), mixed, &library));
    EXPECT_EQ(contentsOf(dir / "mixed.m3u"), "#EXTM3U\n#EXTINF:61,A\n" + narrow("a.mp3") +
                                                 "\n#EXTINF:30,Rec\nhttp://shop/rec.mp3\n");

    const RecommendationEntry entries[] = {{u"One", u"http://a/1", 100},
                                           {u"Two\r\n", u"http://a/2", 5}};
    ASSERT_TRUE(writeM3u(wide("recommended.m3u"), entries));
    EXPECT_EQ(contentsOf(dir / "recommended.m3u"),
              "#EXTM3U\n#EXTINF:100,One\nhttp://a/1\n#EXTINF:5,Two  \nhttp://a/2\n");

    // An EXTINF pattern makes every saved list extended.
    settings.extinfPattern = "%artist% - %title%";
    ASSERT_TRUE(writeM3uFile(wide("pattern.m3u"), plain, &library));
    EXPECT_EQ(contentsOf(dir / "pattern.m3u"), "#EXTM3U\n#EXTINF:61,A\n" + narrow("a.mp3") + "\n");
}

TEST_F(PlaylistFiles, AsxEscapesItsTexts)
{
    ASSERT_TRUE(writeAsx(wide("empty.asx"), {}, &library));
    EXPECT_EQ(contentsOf(dir / "empty.asx"), "<ASX VERSION=\"3.0\">\n"
                                             "<Param Name=\"Name\" Value=\"Sonavix Mixer\"/>\n"
                                             "<Param Name=\"AllowShuffle\" Value=\"Yes\"/>\n"
                                             "</ASX>");

    FileSong* hostile = addSong(library, {.path = wide("a&b.mp3"),
                                          .title = u"<\"Tom\" & \x01Jerry>",
                                          .artist = u"A&B",
                                          .album = u"x<y",
                                          .genre = u"\"q\""});
    CratefulSong without(2);
    without.title = u"Gone";
    std::vector<Song*> songs = {hostile, &without};
    ASSERT_TRUE(writeAsx(wide("list.asx"), songs, &library));
    const std::string text = contentsOf(dir / "list.asx");
    EXPECT_NE(text.find("<Entry><Title>&lt;&quot;Tom&quot; &amp; \xEF\xBF\xBDJerry&gt;</Title>\n"
                        "<Param Name=\"Name\" Value=\"&lt;&quot;Tom&quot; &amp; "
                        "\xEF\xBF\xBDJerry&gt;\" />\n"
                        "<Param Name=\"Genre\" Value=\"&quot;q&quot;\" />\n"
                        "<Param Name=\"Artist\" Value=\"A&amp;B\" />\n"
                        "<Author>A&amp;B</Author>\n"
                        "<Param Name=\"Album\" Value=\"x&lt;y\" />\n"
                        "<Param Name=\"MediaType\" Value=\"audio\" />\n"
                        "<REF HREF=\"" +
                        narrow("a&amp;b.mp3") + "\" />\n</Entry>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Entry><Title>Gone</Title>\n"), std::string::npos);
    EXPECT_EQ(text.find("REF", text.find("Gone")), std::string::npos);
}

TEST_F(PlaylistFiles, FailedWritesKeepTheOldFile)
{
    FileSong* a = song("a.mp3", u"A");
    std::vector<Song*> songs(2000, a);
    EXPECT_FALSE(writeM3uFile(wide("no/such/folder/x.m3u"), songs, &library));

    writeText(dir / "full.m3u", "old\n");
    writeText(dir / "full.asx", "old\n");
    auto playlist = playlistAt("full.m3u");
    for (int i = 0; i < 2000; ++i)
        playlist->addSong(a);
    // A disk that fills up: writes beyond 4 KiB fail.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool m3u = playlist->exportM3u(&library);
    const bool list = writeM3uFile(wide("full.m3u"), songs, &library);
    const bool asx = writeAsx(wide("full.asx"), songs, &library);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(m3u);
    EXPECT_FALSE(list);
    EXPECT_FALSE(asx);
    EXPECT_EQ(contentsOf(dir / "full.m3u"), "old\n");
    EXPECT_EQ(contentsOf(dir / "full.asx"), "old\n");
    EXPECT_FALSE(fs::exists(dir / "full.m3u-saving"));
    EXPECT_FALSE(library.dirty);
}

TEST_F(PlaylistFiles, LoadingContentsLeavesLoadedPlaylistsAlone)
{
    song("m/a.mp3", u"A");
    writeText(dir / "m/l.m3u", "a.mp3\n");
    auto playlist = playlistAt("m/l.m3u");
    ASSERT_TRUE(library.loadPlaylistContents(*playlist));
    ASSERT_EQ(playlist->entries().size(), 1u);
    EXPECT_EQ(playlist->entries()[0].song, nullptr) << "entries without songs";
    EXPECT_TRUE(playlist->loaded && playlist->relativePaths);

    writeText(dir / "m/l.m3u", "a.mp3\nb.mp3\n");
    EXPECT_TRUE(library.loadPlaylistContents(*playlist));
    EXPECT_EQ(playlist->entries().size(), 1u);

    auto missing = playlistAt("m/none.m3u");
    EXPECT_FALSE(library.loadPlaylistContents(*missing));
    EXPECT_FALSE(missing->loaded);
}

} // namespace
} // namespace sonavix
