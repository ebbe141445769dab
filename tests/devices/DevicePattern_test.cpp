/*
 * Checks how patterns with % keys turn into text and paths. For songs, pathForSong fills the keys
 * from the tags of a real file written first, from its name and from the folders above it; for
 * playlists, devicePath fills in the playlist's name and joins the result to a device root. Both
 * report through a flag besides the text, and a failed expansion has to give an empty text as
 * well.
 */
#include "devices/DevicePattern.h"
#include "library/UserPlaylist.h"
#include "tests/devices/DeviceFixture.h"

namespace sonavix::test {
namespace {

class DevicePatternTest : public DeviceTest {};

TEST_F(DevicePatternTest, FieldsComeFromTheFilesTagsWithTheirDefaults)
{
    const std::filesystem::path songs = folder("Songs/Rock");
    writeSong(songs / "tagged.mp3", "AC/DC Live", "The Who", "Tommy", "7");
    writeSong(songs / "bare.mp3", "", "", "", "");
    writeSong(songs / "u2.mp3", " ", "U2", "", "3");
    struct Case {
        const char* file;
        const char* pattern;
        const char16_t* expected; // nullptr: the expansion fails
    };
    // %abc takes leading characters of the artist after dropping "The ": "The Who" gives "W", and
    // %abc2 gives "Wh". %abc3 on "U2" gives just the two there are. A blank title falls back to
    // the file name without extension. A missing artist or album has a default text, while a
    // missing track, year or composer fails the whole pattern.
    const Case cases[] = {
        {"tagged.mp3", "%artist|%a|%album|%track|%0t|%ext|%x|%f",
         u"The Who|The Who|Tommy|7|07|mp3|mp3|tagged.mp3"},
        {"tagged.mp3", "%name", u"AC_DC Live"}, // a title never adds a folder level
        {"tagged.mp3", "%abc %abc2", u"W Wh"},
        {"u2.mp3", "%abc3 %name", u"U2 u2"},
        {"bare.mp3", "%artist|%album|%genre|%title",
         u"Various Artists|Miscellaneous|Miscellaneous|bare"},
        {"bare.mp3", "%track", nullptr},
        {"bare.mp3", "%year", nullptr},
        {"bare.mp3", "%composer", nullptr},
        {"tagged.mp3", "%1|%2", u"Rock|Songs"},
        {"tagged.mp3", "%nosuchkey", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.pattern);
        // Starts true, so the failing cases pass only if the call clears it.
        bool ok = true;
        const std::u16string text =
            DevicePattern::pathForSong(utf8ToWide(c.pattern), wide(songs / c.file), ok, true);
        EXPECT_EQ(ok, c.expected != nullptr);
        EXPECT_EQ(text, c.expected ? c.expected : u"");
    }
}

TEST_F(DevicePatternTest, TextsStayUtf8ThroughTheWholePath)
{
    const std::filesystem::path song = folder("m") / "x.mp3";
    writeFile(song, join({id3Tag(3, {id3Frame("TIT2", utf8("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC")),
                                     id3Frame("TRCK", latin1("1"))}),
                          mpegFrames(8)}));
    bool ok = false;
    EXPECT_EQ(DevicePattern::pathForSong(u"%name", wide(song), ok, true),
              u"Caf\u00e9 \u6771\u4eac");
    EXPECT_TRUE(ok);
}

TEST_F(DevicePatternTest, FolderKeysNeedThatManyFolders)
{
    DevicePattern top(u"x.mp3");
    bool found = true;
    top.fieldText("1", found);
    EXPECT_FALSE(found);
    DevicePattern deep(u"/Songs/Rock/x.mp3");
    // Folders are counted upwards from the file: 1 would be Rock, 2 is Songs.
    EXPECT_EQ(deep.fieldText("2", found), u"Songs");
    EXPECT_TRUE(found);
    deep.fieldText("3", found); // the root has no name
    EXPECT_FALSE(found);
}

TEST_F(DevicePatternTest, AFileOfNoSongFormatGivesNoPath)
{
    const std::filesystem::path text = folder("x") / "notes.txt";
    writeFile(text, bytesOf("hello"));
    bool ok = true;
    // An MP3 without a title would fall back to its file name here; a file that is no song doesn't
    // get that far.
    EXPECT_EQ(DevicePattern::pathForSong(u"%name", wide(text), ok, true), u"");
    EXPECT_FALSE(ok);
}

TEST_F(DevicePatternTest, DevicePathsStayBelowTheRoot)
{
    UserPlaylist playlist;
    playlist.setName(u"Road Trip");
    struct Case {
        const char16_t* root;
        const char16_t* pattern;
        const char16_t* expected; // nullptr: refused
    };
    // Only the pattern is expanded, so the %n in the root "/media/100%n" stays while the one in
    // the pattern becomes the name. A backslash separates folders like a slash, and a root ending
    // in a slash gets no second one. An empty pattern is refused, and so is a key that a playlist
    // cannot fill, such as %artist.
    const Case cases[] = {
        {u"/media/STICK", u"Playlist/%name.m3u", u"/media/STICK/Playlist/Road Trip.m3u"},
        {u"/media/STICK/", u"Playlist\\%name.m3u", u"/media/STICK/Playlist/Road Trip.m3u"},
        {u"/media/100%n", u"%n.m3u", u"/media/100%n/Road Trip.m3u"},
        {u"/media/STICK", u"../%name.m3u", nullptr},
        {u"/media/STICK", u"a/../../%name.m3u", nullptr},
        {u"/media/STICK", u"", nullptr},
        {u"/media/STICK", u"%artist.m3u", nullptr},
        {u"/", u"%name.m3u", u"/Road Trip.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.pattern));
        bool ok = false;
        const std::u16string path = devicePath(c.root, c.pattern, playlist, ok);
        EXPECT_EQ(ok, c.expected != nullptr);
        EXPECT_EQ(path, c.expected ? c.expected : u"");
    }
    // Names made only of dots are cleaned before they could climb out.
    playlist.setName(u"..");
    bool ok = false;
    EXPECT_EQ(devicePath(u"/m", u"%name/x.m3u", playlist, ok), u"/m/_/x.m3u");
}

} // namespace
} // namespace sonavix::test
