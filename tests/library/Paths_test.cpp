#include "library/text/Paths.h"
#include "platform/Text.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(FullLongPath, Table)
{
    const std::u16string base = u"/music/lists/mix.m3u";
    const struct {
        std::u16string path;
        std::u16string expected;
        bool wasRelative;
    } cases[] = {
        {u"", u"", false},
        {u"x.mp3", u"/music/lists/x.mp3", true},
        {u"../rock/./x.mp3", u"/music/rock/x.mp3", true},
        {u"../../../../x.mp3", u"/x.mp3", true},
        {u"/abs//a/./b/../x.mp3", u"/abs/a/x.mp3", false},
        {u"/abs/folder/", u"/abs/folder", false},
        // Neither a drive letter nor a backslash makes a path absolute here.
        {u"C:/x.mp3", u"/music/lists/C:/x.mp3", true},
        {u"\\\\server\\x.mp3", u"/music/lists/\\\\server\\x.mp3", true},
    };
    for (const auto& c : cases) {
        bool wasRelative = !c.wasRelative;
        EXPECT_EQ(fullLongPath(c.path, base, &wasRelative), c.expected);
        EXPECT_EQ(wasRelative, c.wasRelative) << testing::PrintToString(c.path);
    }
    // A base without a folder leaves the path to the current folder.
    EXPECT_EQ(fullLongPath(u"x.mp3", u"mix.m3u"),
              utf8ToWide((std::filesystem::current_path() / "x.mp3").string()));
}

TEST(RelativePath, Table)
{
    const struct {
        std::u16string playlist;
        std::u16string song;
        bool caseBlind;
        std::u16string expected;
    } cases[] = {
        {u"/music/lists/a.m3u", u"/music/rock/x.mp3", false, u"../rock/x.mp3"},
        {u"/music/lists/a.m3u", u"/music/lists/x.mp3", false, u"x.mp3"},
        {u"/music/lists/a.m3u", u"/music/lists/sub/x.mp3", false, u"sub/x.mp3"},
        {u"/music/a/b/a.m3u", u"/music/x.mp3", false, u"../../x.mp3"},
        {u"/music/ab/a.m3u", u"/music/abc/x.mp3", false, u"../abc/x.mp3"},
        {u"/home/u/a.m3u", u"/media/usb/x.mp3", false, u"../../media/usb/x.mp3"},
        {u"/Music/Lists/a.m3u", u"/music/rock/x.mp3", true, u"../rock/x.mp3"},
        {u"/Music/Lists/a.m3u", u"/music/rock/x.mp3", false, u"../../music/rock/x.mp3"},
        {u"lists/a.m3u", u"rock/x.mp3", false, u"rock/x.mp3"},
        {u"/music/lists/", u"/music/lists/x.mp3", false, u"x.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativePath(c.playlist, c.song, c.caseBlind), c.expected)
            << testing::PrintToString(c.song);
        EXPECT_EQ(relativePathNarrow(wideToUtf8(c.playlist), wideToUtf8(c.song), c.caseBlind),
                  wideToUtf8(c.expected));
    }
}

TEST(CommonFolderLength, Table)
{
    const struct {
        std::u16string a;
        std::u16string b;
        bool caseBlind;
        int expected;
    } cases[] = {
        {u"/a/b/c", u"/a/b/d", false, 5},
        {u"/a/bc", u"/a/bd", false, 3},
        {u"/a/b/", u"/a/b/", false, 5},
        {u"x", u"y", false, -1},
        {u"ab", u"ab", false, -1},
        {u"/\u00C9t\u00E9/a", u"/\u00E9t\u00E9/b", true, 5},
        {u"/Music/a", u"/music/b", false, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commonFolderLength(c.a, c.b, c.caseBlind), c.expected)
            << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    }
    EXPECT_EQ(commonFolderLength(std::string_view("/Music/a"), "/music/b", true), 7);
}

TEST(PlaylistPaths, NarrowFormsUseTheCodePageOnlyWhenItHoldsThePath)
{
    EXPECT_EQ(toShortAnsiPath(u"/m/caf\u00E9.mp3"), "/m/caf\xE9.mp3");
    EXPECT_EQ(toShortAnsiPath(u"/m/\u65E5\u672C.mp3"), "/m/\xE6\x97\xA5\xE6\x9C\xAC.mp3");
    // An undecodable byte of a Linux file name comes back as itself.
    EXPECT_EQ(toShortAnsiPath(utf8ToWide("/m/caf\xE9.mp3")), "/m/caf\xE9.mp3");

    EXPECT_EQ(playlistRelativePath(u"/m/l/a.m3u", u"/m/r/\u00E9.mp3", false), "../r/\xE9.mp3");
    EXPECT_EQ(playlistRelativePath(u"/m/\u0100/a.m3u", u"/m/r/\u00E9.mp3", false),
              "../r/\xC3\xA9.mp3");
}

TEST(PathComponents, FromEndStripAndMap)
{
    const struct {
        std::u16string path;
        int n;
        bool found;
        std::u16string component;
    } cases[] = {
        {u"song.mp3", 0, true, u"song.mp3"},
        {u"song.mp3", 1, false, u""},
        {u"/a/b", 0, true, u"b"},
        {u"/a/b", 1, true, u"a"},
        {u"/a/b", 2, true, u""},
        {u"/a/b", 3, false, u""},
        {u"/a/b/", 0, true, u""},
        {u"", 0, true, u""},
        {u"/a/b", -1, false, u""},
    };
    for (const auto& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(pathComponentFromEnd(c.path, c.n, &found), c.component);
        EXPECT_EQ(found, c.found) << testing::PrintToString(c.path) << " " << c.n;
    }

    for (const auto& [path, expected] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"/", u"/"},
                                                                            {u"/music/", u"/music"},
                                                                            {u"/music", u"/music"},
                                                                            {u"music/", u"music/"},
                                                                            {u"", u""}}) {
        EXPECT_EQ(stripTrailingBackslash(path), expected);
    }

    EXPECT_EQ(mapPrefixedPath(u"/media/player/Music/x.mp3", u"/media/player", u"/mnt/p"),
              u"/mnt/p/Music/x.mp3");
    EXPECT_EQ(mapPrefixedPath(u"/Media/player/x.mp3", u"/media/player", u"/mnt/p"),
              u"/Media/player/x.mp3");
    EXPECT_EQ(mapPrefixedPath(u"/media", u"/media/player", u"/mnt/p"), u"/media");
}

} // namespace
} // namespace sonavix
