/*
 * Checks the conversion between file URIs and paths in both directions: single URIs are decoded to
 * raw bytes, whole lists are read line by line, and paths are written out and read back. The
 * single decoder gives bytes and the list functions give UTF-16, so names that are not UTF-8 have
 * to survive both forms. Entries that cannot be used are dropped without ending the list, and the
 * limits on line, path and count are tested with input just over them.
 */
#include "platform/Text.h"
#include "ui/rules/UriList.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct DecodeCase {
    const char* uri;
    std::string path; // empty: refused
};

TEST(UriList, DecodesLocalFileUrisToExactBytes)
{
    // %E9 becomes the single byte E9 while %C3%A9 becomes two, so escapes stand for bytes, not
    // characters. A bare ? or # cuts the path, but an escaped %23 stays in the name as #.
    const DecodeCase cases[] = {
        {"file:///home/me/a.mp3", "/home/me/a.mp3"},
        {"file:///home/me/My%20Song.mp3", "/home/me/My Song.mp3"},
        {"FILE:///x", "/x"},
        {"file://localhost/x/y", "/x/y"},
        {"file://LocalHost/x", "/x"},
        {"file:/x/kde-form", "/x/kde-form"},
        {"file:///caf%C3%A9.flac", "/caf\xC3\xA9.flac"},
        {"file:///latin%E9.mp3", "/latin\xE9.mp3"}, // not UTF-8 on disk
        {"file:///a%2fb", "/a/b"},
        {"file:///hash%23.mp3", "/hash#.mp3"},
        {"file:///cut?query", "/cut"},
        {"file:///cut#fragment", "/cut"},
        // refused: other hosts and schemes, relative paths, bad escapes, NUL
        {"file://otherhost/x", ""},
        {"http://localhost/x", ""},
        {"smb://server/share/x.mp3", ""},
        {"file:relative/x.mp3", ""},
        {"file://", ""},
        {"file:", ""},
        {"file:///bad%zz", ""},
        {"file:///short%4", ""},
        {"file:///short%", ""},
        {"file:///nul%00name", ""},
        {"/home/me/a.mp3", ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decodeFileUri(c.uri), c.path) << c.uri;
}

TEST(UriList, ReadsLinesCommentsAndLineEndings)
{
    const std::string list = "# comment line\r\n"
                             "file:///a/one.mp3\r\n"
                             "\r\n"
                             "  file:///a/two%20words.mp3  \r\n"
                             "http://example.com/x.mp3\r\n"
                             "file:///a/three.mp3\n"    // a bare LF from a lax writer
                             "file:///a/nul%00.mp3\r\n" // refused
                             "file:///a/four.mp3";      // no line end at all
    // The result keeps the order of the lines: of eight, the comment, the blank line, the http
    // address and the name with a NUL are left out.
    EXPECT_THAT(readUriList(list),
                ElementsAre(u"/a/one.mp3", u"/a/two words.mp3", u"/a/three.mp3", u"/a/four.mp3"));
    EXPECT_THAT(readUriList(""), IsEmpty());
    EXPECT_THAT(readUriList("\r\n\r\n#only comments\r\n"), IsEmpty());
}

TEST(UriList, BoundsLinesNamesAndEntries)
{
    std::string longName(kUriListMaxPathBytes + 1, 'a');
    // The name over the limit stands before the good entry, so the one path of 101 characters
    // shows that reading goes on past a refused line.
    std::string list = "file:///" + longName + "\r\nfile:///" + std::string(100, 'b') + "\r\n";
    std::string longLine(kUriListMaxLineBytes + 1, 'c');
    list += "file:///" + longLine + "\r\n";
    const std::vector<std::u16string> paths = readUriList(list);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], u"/" + std::u16string(100, u'b'));

    std::string many;
    for (size_t i = 0; i < kUriListMaxEntries + 10; ++i)
        many += "file:///x\r\n";
    EXPECT_EQ(readUriList(many).size(), kUriListMaxEntries);
}

TEST(UriList, WritesExactBytesPercentEncodedAndReadsThemBack)
{
    const std::u16string plain = u"/home/me/a.mp3";
    const std::u16string blanks = u"/home/me/My Song (live) & more.mp3";
    const std::u16string letters = u"/home/me/Bj\u00F6rk/\u00C5 \u65E5\u672C.flac";
    const std::u16string notUtf8 = utf8ToWide("/home/me/latin\xE9\xFF.mp3");
    EXPECT_EQ(fileUri(plain), "file:///home/me/a.mp3");
    EXPECT_EQ(fileUri(blanks), "file:///home/me/My%20Song%20%28live%29%20%26%20more.mp3");
    EXPECT_EQ(fileUri(notUtf8), "file:///home/me/latin%E9%FF.mp3");
    EXPECT_EQ(fileUri(u"/a%b#c?d"), "file:///a%25b%23c%3Fd");

    // Five paths go in and four come back, since the empty one writes no line.
    const std::string list = writeUriList({plain, blanks, u"", letters, notUtf8});
    // The URI has 21 characters, and CR LF makes 23.
    EXPECT_EQ(list.substr(0, 23), "file:///home/me/a.mp3\r\n");
    EXPECT_THAT(readUriList(list), ElementsAre(plain, blanks, letters, notUtf8));
    EXPECT_EQ(wideToUtf8(readUriList(list)[3]), "/home/me/latin\xE9\xFF.mp3");

    // a store's address goes as given; relative names and broken addresses go nowhere
    EXPECT_EQ(writeUriList({u"http://store.example/track?id=7", u"relative/a.mp3",
                            u"http://bad address", u"://x", u"1http://x", u"/b.mp3"}),
              "http://store.example/track?id=7\r\nfile:///b.mp3\r\n");
}

} // namespace
} // namespace sonavix
