#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using test::addSong;

std::vector<uint8_t> written(const UserPlaylist& playlist)
{
    MemoryDataOutput out;
    playlist.write(out);
    return out.take();
}

UserPlaylist readBack(const std::vector<uint8_t>& bytes, bool* failed = nullptr)
{
    MemoryDataInput in(bytes.data(), bytes.size());
    UserPlaylist playlist;
    playlist.read(in);
    if (failed)
        *failed = in.failed();
    return playlist;
}

TEST(UserPlaylist, NameFromPath)
{
    struct Case {
        std::u16string path;
        std::u16string name;
    };
    const Case cases[] = {
        {u"/lists/Road.Trip.m3u", u"Road.Trip"},
        {u"/lists/Plain", u"Plain"},
        {u"Alone.m3u", u"Alone"},
        {u"/lists.d/Mix", u"Mix"},
    };
    for (const Case& c : cases) {
        UserPlaylist playlist;
        playlist.setPath(c.path);
        EXPECT_EQ(playlist.path, c.path);
        EXPECT_EQ(playlist.name, c.name);
    }
}

TEST(UserPlaylist, StreamFormRoundTrip)
{
    UserPlaylist playlist;
    playlist.setPath(u"/lists/Früh.m3u");
    playlist.fileTime = -5;
    playlist.loaded = playlist.extended = playlist.shortNames = true;
    playlist.modified = playlist.found = playlist.hidden = true; // not saved
    // Attributes of every type are kept as written.
    for (int type = 0; type < 256; type += 51)
        playlist.setAttribute(type, type * 1000 - 7);
    playlist.addPath(u"/music/a.mp3");
    playlist.addPath(u"/music/b.mp3");

    const std::vector<uint8_t> bytes = written(playlist);
    EXPECT_EQ(bytes[0], UserPlaylist::kVersion);
    bool failed = true;
    const UserPlaylist copy = readBack(bytes, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(copy.name, u"Früh");
    EXPECT_EQ(copy.path, playlist.path);
    EXPECT_EQ(copy.fileTime, -5);
    EXPECT_TRUE(copy.loaded && copy.extended && copy.shortNames);
    EXPECT_FALSE(copy.relativePaths || copy.modified || copy.found || copy.hidden);
    EXPECT_EQ(copy.attributes(), playlist.attributes());
    ASSERT_EQ(copy.entries().size(), 2u);
    EXPECT_EQ(copy.entries()[1].path, u"/music/b.mp3");
    EXPECT_EQ(copy.entries()[1].song, nullptr);
    EXPECT_EQ(written(copy), bytes);
}

TEST(UserPlaylist, OlderVersions)
{
    struct Case {
        const char* hex;
        bool loaded;
        bool extended;
        size_t attributes;
    };
    // Name "N", path none, time 0x10, one entry "e".
    const Case cases[] = {
        {"01 00 01 4E 00 00 00 00 00 00 00 00 00 10 00 00 00 01 00 01 65", false, false, 0},
        {"02 01 06 00 00 00 2A 00 01 4E 00 00 00 00 00 00 00 00 00 10 00 00 00 01 00 01 65", false,
         false, 1},
        {"03 01 01 00 00 01 4E 00 00 00 00 00 00 00 00 00 10 00 00 00 01 00 01 65", false, true, 0},
        {"04 01 01 01 00 00 01 4E 00 00 00 00 00 00 00 00 00 10 00 00 00 01 00 01 65", true, true,
         0},
    };
    for (const Case& c : cases) {
        bool failed = true;
        const UserPlaylist playlist = readBack(test::fromHex(c.hex), &failed);
        EXPECT_FALSE(failed) << c.hex;
        EXPECT_EQ(playlist.name, u"N");
        EXPECT_EQ(playlist.path, u"");
        EXPECT_EQ(playlist.fileTime, 16);
        EXPECT_EQ(playlist.loaded, c.loaded) << c.hex;
        EXPECT_EQ(playlist.extended, c.extended) << c.hex;
        EXPECT_EQ(playlist.relativePaths, c.extended) << c.hex;
        EXPECT_FALSE(playlist.shortNames);
        ASSERT_EQ(playlist.entries().size(), 1u);
        EXPECT_EQ(playlist.entries()[0].path, u"e");
        EXPECT_EQ(playlist.attributes().size(), c.attributes);
    }
    EXPECT_EQ(readBack(test::fromHex(cases[1].hex)).attribute(6), 42);

    for (const char* hex : {"06", "00"}) {
        try {
            readBack(test::fromHex(hex));
            ADD_FAILURE() << "no exception for " << hex;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported version (UserPlaylist)");
        }
    }

    // An entry count the data cannot hold fails the stream without making entries.
    bool failed = false;
    const UserPlaylist damaged = readBack(
        test::fromHex("01 00 00 00 00 00 00 00 00 00 00 00 00 7F FF FF FF 00 00"), &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(damaged.entries().empty());
}

TEST(UserPlaylist, Attributes)
{
    UserPlaylist playlist;
    EXPECT_EQ(playlist.attribute(6), 0);
    playlist.setAttribute(6, 3);
    playlist.setAttribute(2, 8);
    playlist.setAttribute(6, 4);
    EXPECT_EQ(playlist.attributes(), (std::vector<UserPlaylist::Attribute>{{6, 4}, {2, 8}}));
    playlist.setAttribute(6, 0);
    EXPECT_EQ(playlist.attribute(6), 0);
    playlist.removeAttribute(2);
    EXPECT_TRUE(playlist.attributes().empty());
}

TEST(UserPlaylist, EntriesAndSongs)
{
    Library library;
    FileSong* a = addSong(library, {.path = u"/music/a.mp3"});
    FileSong* b = addSong(library, {.path = u"/music/b.mp3"});

    UserPlaylist playlist;
    playlist.addPath(u"/music/b.mp3");
    playlist.addPath(u"/music/gone.mp3");
    playlist.addPath(u"no-folder.mp3");
    EXPECT_FALSE(playlist.containsSong(b)); // not resolved yet
    std::vector<Song*> songs{a};
    playlist.songs(songs, &library);
    EXPECT_EQ(songs, (std::vector<Song*>{b}));
    EXPECT_TRUE(playlist.containsSong(b));

    // Removing a song works only on a loaded playlist.
    playlist.removeSong(b);
    EXPECT_EQ(playlist.entries().size(), 3u);
    EXPECT_FALSE(playlist.modified);
    playlist.loaded = true;
    playlist.removeSong(b);
    EXPECT_EQ(playlist.entries().size(), 2u);
    EXPECT_TRUE(playlist.modified);

    UserPlaylist made;
    const std::vector<Song*> both{a, b, a};
    made.assignSongs(both);
    EXPECT_TRUE(made.modified);
    ASSERT_EQ(made.entries().size(), 3u);
    EXPECT_EQ(made.entries()[1].path, u"/music/b.mp3");
    made.forgetSong(a);
    EXPECT_EQ(made.entries()[0].song, nullptr);
    EXPECT_EQ(made.entries()[0].path, u"/music/a.mp3");
    EXPECT_EQ(made.entries()[1].song, b);
    made.songs(songs, nullptr);
    EXPECT_EQ(songs, (std::vector<Song*>{b}));
    made.unload();
    EXPECT_TRUE(made.entries().empty());
    EXPECT_FALSE(made.loaded);
}

TEST(UserPlaylist, CurrentUnlessTheFileChanged)
{
    test::TempDir dir;
    const std::filesystem::path file = dir / "list.m3u";
    std::ofstream(file) << "#EXTM3U\n";
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);

    UserPlaylist playlist;
    playlist.path = utf8ToWide(file.string());
    playlist.fileTime = static_cast<int32_t>(status.st_mtime);
    EXPECT_FALSE(playlist.isCurrent(false));
    playlist.loaded = true;
    EXPECT_TRUE(playlist.isCurrent(true));
    playlist.fileTime -= 60; // another program saved the file since
    EXPECT_FALSE(playlist.isCurrent(true));
    EXPECT_TRUE(playlist.isCurrent(false));
    playlist.modified = true;
    EXPECT_TRUE(playlist.isCurrent(true));
    playlist.modified = false;
    playlist.path = utf8ToWide((dir / "missing.m3u").string());
    EXPECT_TRUE(playlist.isCurrent(true));
}

TEST(UserPlaylist, FlagsMarkLoadedPlaylistsModified)
{
    UserPlaylist playlist;
    playlist.setExtended(true, true);
    EXPECT_TRUE(playlist.extended);
    EXPECT_FALSE(playlist.modified);
    playlist.loaded = true;
    playlist.setRelativePaths(true, false);
    EXPECT_FALSE(playlist.modified);
    playlist.setExtended(true, true); // no change
    EXPECT_FALSE(playlist.modified);
    playlist.setRelativePaths(false, true);
    EXPECT_TRUE(playlist.modified);
}

TEST(UserPlaylist, PatternFields)
{
    UserPlaylist playlist;
    playlist.setName(u"Summer");
    struct Case {
        const char* key;
        bool found;
    };
    for (const Case& c : {Case{"N", true}, Case{"name", true}, Case{"NaMe", true},
                          Case{"title", false}, Case{"", false}}) {
        bool found = !c.found;
        EXPECT_EQ(playlist.fieldText(c.key, found), c.found ? u"Summer" : u"") << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
}

} // namespace
} // namespace sonavix
