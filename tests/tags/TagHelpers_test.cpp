/*
 * Checks the small helpers around tag reading and writing: size fields, file name suffixes, genre
 * numbers, raw file copying, song lookup by path and folder creation. The size and name tests work
 * on values in memory, while the copying and folder tests use real files in a temporary folder.
 * The copy tests depend on descriptor positions, which carry over from one call to the next, so
 * the order of their steps matters.
 */
#include "library/Library.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "tags/FileOrganising.h"
#include "tags/Id3Genres.h"
#include "tags/SongLookup.h"
#include "tags/TagHelpers.h"
#include "tests/library/SongMaker.h"
#include "tests/support/Hex.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

namespace sonavix {
namespace {

using test::fromHex;
using test::TempDir;

TEST(TagSize, ReadsSyncsafePlainAndThreeByteSizes)
{
    const auto bytes = fromHex("00 00 02 01 7F");
    // The same four bytes give different values: with seven bits per byte 2 * 128 + 1 = 257, with
    // eight bits 2 * 256 + 1 = 513. A header size of 6 means a size of three bytes instead of
    // four.
    EXPECT_EQ(readTagSize(bytes, 0, true, 10), 257u);
    EXPECT_EQ(readTagSize(bytes, 0, false, 10), 513u);
    EXPECT_EQ(readTagSize(bytes, 1, false, 6), 0x0201u);
    // The top bit of each syncsafe byte is ignored.
    EXPECT_EQ(readTagSize(fromHex("80 80 82 81"), 0, true, 10), 257u);
    // Bytes past the end count as zero.
    EXPECT_EQ(readTagSize(bytes, 3, false, 10), 0x017F0000u);
}

TEST(TagSize, WritesEachFormAndReturnsThePositionAfterIt)
{
    struct Case {
        bool syncsafe;
        int headerSize;
        uint32_t value;
        const char* hex;
    };
    // The last value is the largest that four syncsafe bytes hold, 28 bits.
    const Case cases[] = {{true, 10, 257, "00 00 02 01"},
                          {true, 6, 257, "00 02 01"},
                          {false, 10, 513, "00 00 02 01"},
                          {false, 6, 0x123456, "12 34 56"},
                          {true, 10, 0x0FFFFFFF, "7F 7F 7F 7F"}};
    for (const Case& c : cases) {
        // The 0xEE filling occurs in no expected result, so a byte left unwritten shows up.
        // Writing starts at 1 to prove that the position is honoured.
        std::vector<uint8_t> buffer(6, 0xEE);
        const size_t end = writeTagSize(buffer, 1, c.syncsafe, c.headerSize, c.value);
        const auto expected = fromHex(c.hex);
        EXPECT_EQ(end, 1 + expected.size()) << c.hex;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 1,
                                       buffer.begin() + 1 + static_cast<long>(expected.size())),
                  expected)
            << c.hex;
        // Three syncsafe bytes are checked only as written, not read back.
        if (c.headerSize == 10 || !c.syncsafe) {
            EXPECT_EQ(readTagSize(buffer, 1, c.syncsafe, c.headerSize), c.value) << c.hex;
        }
    }
}

TEST(FileNames, PictureTypesAndWavPaths)
{
    // Case is ignored and the type follows the suffix's own spelling, so .jpg gives image/jpg and
    // .jpeg gives image/jpeg. A bare suffix, a name without a dot and an unlisted type give an
    // empty string.
    const std::pair<std::u16string, std::string> types[] = {{u"/m/cover.JPEG", "image/jpeg"},
                                                            {u"a.Png", "image/png"},
                                                            {u"a.jpg", "image/jpg"},
                                                            {u"a.gif", "image/gif"},
                                                            {u"a.BMP", "image/bmp"},
                                                            {u".jpg", ""},
                                                            {u"scan.tif", ""},
                                                            {u"jpg", ""},
                                                            {u"", ""}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(imageMimeType(name), type) << wideToUtf8(name);
    EXPECT_TRUE(isWavPath(u"/music/Song.WAV"));
    EXPECT_FALSE(isWavPath(u".wav")); // a suffix alone is no file name
    EXPECT_FALSE(isWavPath(u"wav"));
    EXPECT_FALSE(isWavPath(u"song.wave"));
}

TEST(Genres, NumbersAndNames)
{
    EXPECT_EQ(id3GenreNames().size(), 126u);
    EXPECT_EQ(id3GenreName(0), u"Blues");
    EXPECT_EQ(id3GenreName(17), u"Rock");
    EXPECT_EQ(id3GenreName(40), u"AlternRock");
    EXPECT_EQ(id3GenreName(123), u"A capella");
    EXPECT_EQ(id3GenreName(124), u"Euro-House");
    EXPECT_EQ(id3GenreName(125), u"Dance");
    // Numbers run from 0 to 125. Outside that range the name is empty instead of an error.
    EXPECT_EQ(id3GenreName(126), u"");
    EXPECT_EQ(id3GenreName(-1), u"");
    // Dance is in the table at 3 and at 125, and the lower number is the one returned.
    EXPECT_EQ(id3GenreNumber(u"dAnCe"), 3);
    EXPECT_EQ(id3GenreNumber(u"psychadelic"), 67);
    // Names must match in full apart from case, so a trailing space makes the genre unknown.
    EXPECT_EQ(id3GenreNumber(u"Dance "), -1);
}

class FileBytes : public testing::Test {
protected:
    // Returns a bare descriptor number positioned at the start of the file. The owning object
    // stays in the vector, which must outlive the use of the number.
    int open(const std::string& name, const test::Bytes& bytes)
    {
        test::writeFile(dir / name, bytes);
        files.emplace_back(utf8ToWide((dir / name).string()), O_RDWR);
        return files.back().get();
    }

    TempDir dir;
    std::vector<FileDescriptor> files;
};

TEST_F(FileBytes, ReadExactlyNeedsEveryByte)
{
    const int fd = open("a", test::noise(10000));
    std::vector<uint8_t> buffer(10001);
    EXPECT_TRUE(readExactly(fd, buffer.data(), 0));
    EXPECT_TRUE(readExactly(fd, buffer.data(), 9000));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 9000), test::noise(9000));
    // The earlier reads took 9000 of the 10000 bytes, so 1000 remain and asking for 1001 must
    // fail.
    EXPECT_FALSE(readExactly(fd, buffer.data(), 1001));
}

class CancelAfter : public test::RecordingListener {
public:
    explicit CancelAfter(int answers) : answers_(answers) {}
    // Answers no as many times as the constructor was told, then yes: with 1, the first call
    // compares 1 and the second compares 0.
    bool isCancelled(ListenerContext) override { return answers_-- <= 0; }

private:
    int answers_;
};

TEST_F(FileBytes, CopyStopsWhenCancelledBeforeABlock)
{
    const test::Bytes source = test::noise(3 << 20);
    const int from = open("source", source);
    const int to = open("target", {});
    CancelAfter listener(1);
    EXPECT_FALSE(copyFileBytes(from, to, 3 << 20, &listener));
    // The listener is asked before each block of 1 MiB. The first answer lets one block through
    // and the second stops the copy, so the target keeps exactly 1 << 20 bytes.
    EXPECT_EQ(test::readFile(dir / "target"),
              test::Bytes(source.begin(), source.begin() + (1 << 20)));
}

TEST_F(FileBytes, CopyTakesCountBytesFromTheCurrentPositions)
{
    const test::Bytes source = test::noise(5000);
    const int from = open("source", source);
    const int to = open("target", test::bytesOf("head"));
    ASSERT_EQ(::lseek(from, 100, SEEK_SET), 100);
    // Without this the copy would start at the beginning of the target and overwrite "head".
    ASSERT_EQ(::lseek(to, 4, SEEK_SET), 4);
    EXPECT_TRUE(copyFileBytes(from, to, 4000));
    EXPECT_EQ(test::readFile(dir / "target"),
              test::join({test::bytesOf("head"),
                          test::Bytes(source.begin() + 100, source.begin() + 4100)}));
    // The source ends before the count is reached.
    EXPECT_FALSE(copyFileBytes(from, to, 1000));
}

TEST(SongLookup, SplitsAtTheLastSlash)
{
    Library library;
    // The backslash is part of the file name here. Treating it as a separator would split the path
    // into the wrong folder and name.
    FileSong* song = test::addSong(library, {.path = u"/music/a\\b.mp3"});
    FileSong* root = test::addSong(library, {.path = u"/top.mp3"});
    EXPECT_EQ(findSongByPath(library, u"/music/a\\b.mp3"), song);
    // For a file directly under the root the last slash is also the first character, so the folder
    // part is easy to lose.
    EXPECT_EQ(findSongByPath(library, u"/top.mp3"), root);
    EXPECT_EQ(findSongByPath(library, u"/music/a"), nullptr);
    EXPECT_EQ(findSongByPath(library, u"/music\\a\\b.mp3"), nullptr);
    EXPECT_EQ(findSongByPath(library, u"a\\b.mp3"), nullptr);
}

TEST(Folders, CreatesMissingFoldersAndRefusesFiles)
{
    TempDir dir;
    const std::u16string base = utf8ToWide(dir.path().string());
    EXPECT_TRUE(createFolders(base + u"/A/B/C"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "A/B/C"));
    // Folders that already exist count as success, so callers may repeat the call.
    EXPECT_TRUE(createFolders(base + u"/A/B/C"));
    test::writeFile(dir / "file", {});
    EXPECT_FALSE(createFolders(base + u"/file"));
    EXPECT_FALSE(createFolders(base + u"/file/sub"));
    // A bare file name has no parent to create, which is a success too.
    EXPECT_TRUE(createParentFolders(u"song.mp3"));
    EXPECT_TRUE(createParentFolders(base + u"/X/Y/song.mp3"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "X/Y"));
    EXPECT_FALSE(std::filesystem::exists(dir / "X/Y/song.mp3"));
    // A plain file stands where a parent folder is needed, so this fails.
    EXPECT_FALSE(createParentFolders(base + u"/file/song.mp3"));
}

} // namespace
} // namespace sonavix
