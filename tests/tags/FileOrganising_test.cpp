#include "library/Library.h"
#include "platform/Text.h"
#include "tags/FileOrganising.h"
#include "tags/ID3Reader.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

std::u16string wide(const fs::path& path)
{
    return utf8ToWide(path.string());
}

// Every entry below the folder, relative, sorted.
std::vector<std::string> treeOf(const fs::path& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// Answers "not cancelled" to the first questions, then "cancelled".
class CancelLater : public RecordingListener {
public:
    explicit CancelLater(int allowed) : allowed_(allowed) {}
    bool isCancelled(ListenerContext ctx) override
    {
        RecordingListener::isCancelled(ctx);
        return allowed_-- <= 0;
    }

private:
    int allowed_;
};

TEST(FileOrganising, CreatesFoldersAlongThePath)
{
    TempDir dir;
    writeFile(dir / "file", bytesOf("x"));
    EXPECT_TRUE(createFolders(wide(dir / "A/B/C")));
    EXPECT_TRUE(fs::is_directory(dir / "A/B/C"));
    EXPECT_TRUE(createFolders(wide(dir / "A/B/C")));
    EXPECT_FALSE(createFolders(wide(dir / "file")));
    EXPECT_FALSE(createFolders(wide(dir / "file/below")));
    EXPECT_TRUE(createParentFolders(u"bare-name.mp3"));
    EXPECT_TRUE(createParentFolders(wide(dir / "D/E/song.mp3")));
    EXPECT_TRUE(fs::is_directory(dir / "D/E"));
    EXPECT_FALSE(fs::exists(dir / "D/E/song.mp3"));
}

TEST(FileOrganising, RemovesFoldersWhileTheyAreEmpty)
{
    TempDir dir;
    fs::create_directories(dir / "Music/Abba/Gold");
    fs::create_directories(dir / "Music/Other");
    EXPECT_TRUE(removeEmptyFolders(wide(dir / "Music/Abba/Gold")));
    EXPECT_THAT(treeOf(dir.path()), ElementsAre("Music", "Music/Other"));

    writeFile(dir / "Music/Other/song.mp3", bytesOf("x"));
    EXPECT_FALSE(removeEmptyFolders(wide(dir / "Music/Other")));
    EXPECT_THAT(treeOf(dir.path()), ElementsAre("Music", "Music/Other", "Music/Other/song.mp3"));
    EXPECT_FALSE(removeEmptyFolders(wide(dir / "missing")));
}

TEST(FileOrganising, CopiesNeverReplaceAnotherFile)
{
    TempDir dir;
    const Bytes content = noise(5000, 1);
    writeFile(dir / "source.mp3", content);
    const std::u16string source = wide(dir / "source.mp3");

    EXPECT_EQ(copyFile(source, wide(dir / "new/deep/copy.mp3"), nullptr, nullptr, false),
              TransferResult::Done);
    EXPECT_EQ(readFile(dir / "new/deep/copy.mp3"), content);

    // The same bytes: nothing is written.
    const ino_t before = inodeOf(dir / "new/deep/copy.mp3");
    EXPECT_EQ(copyFile(source, wide(dir / "new/deep/copy.mp3"), nullptr, nullptr, false),
              TransferResult::AlreadyThere);
    EXPECT_EQ(inodeOf(dir / "new/deep/copy.mp3"), before);

    // Another song of the same size, and a bigger one, stay as they are.
    const Bytes sameSize = noise(5000, 2);
    const Bytes bigger = noise(8000, 3);
    writeFile(dir / "same-size.mp3", sameSize);
    writeFile(dir / "bigger.mp3", bigger);
    EXPECT_EQ(copyFile(source, wide(dir / "same-size.mp3"), nullptr, nullptr, false),
              TransferResult::Conflict);
    EXPECT_EQ(copyFile(source, wide(dir / "bigger.mp3"), nullptr, nullptr, false),
              TransferResult::Conflict);
    EXPECT_EQ(readFile(dir / "same-size.mp3"), sameSize);
    EXPECT_EQ(readFile(dir / "bigger.mp3"), bigger);

    EXPECT_EQ(copyFile(wide(dir / "missing.mp3"), wide(dir / "x.mp3"), nullptr, nullptr, false),
              TransferResult::Failed);
    EXPECT_EQ(copyFile(wide(dir / "new"), wide(dir / "x.mp3"), nullptr, nullptr, false),
              TransferResult::Failed);
    EXPECT_THAT(treeOf(dir.path()),
                ElementsAre("bigger.mp3", "new", "new/deep", "new/deep/copy.mp3", "same-size.mp3",
                            "source.mp3"));
}

TEST(FileOrganising, CancelledCopyLeavesNoTarget)
{
    TempDir dir;
    writeFile(dir / "big.mp3", noise((5 << 20) / 2, 4));
    CancelLater listener(2);
    EXPECT_EQ(copyFile(wide(dir / "big.mp3"), wide(dir / "to/copy.mp3"), &listener, nullptr, false),
              TransferResult::Cancelled);
    EXPECT_THAT(listener.calls,
                ElementsAre("isCancelled", "isCancelled", "isCancelled", "isCancelled"));
    EXPECT_THAT(treeOf(dir.path()), ElementsAre("big.mp3", "to"));

    CancelLater atOnce(0);
    EXPECT_EQ(
        copyFile(wide(dir / "big.mp3"), wide(dir / "other/copy.mp3"), &atOnce, nullptr, false),
        TransferResult::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "other"));
}

class TaggedCopy : public testing::Test {
protected:
    TaggedCopy()
    {
        writeFile(dir / "source.mp3",
                  join({id3Tag(3, {id3Frame("TIT2", latin1("Song"))}), mpegFrames(20)}));
        song = addSong(library, {.path = wide(dir / "source.mp3")});
        for (int c = 0; c < kAnalysisValueCount; ++c)
            song->values[c] = static_cast<int16_t>(100 + c);
        song->flags |= SongFlag::kAnalysed;
    }

    TempDir dir;
    Library library;
    FileSong* song = nullptr;
};

TEST_F(TaggedCopy, CopyCarriesThePayloadsAndTheSourceStaysAsItWas)
{
    const Bytes original = readFile(dir / "source.mp3");
    EXPECT_EQ(copyFile(song->fullPath(), wide(dir / "out/copy.mp3"), nullptr, song, true),
              TransferResult::Done);
    EXPECT_EQ(readFile(dir / "source.mp3"), original);
    EXPECT_EQ(song->flags & SongFlag::kHasAnalysisTag, 0u);

    ID3Reader copy(wide(dir / "out/copy.mp3"), true);
    EXPECT_EQ(copy.getTitle(), u"Song");
    std::span<const uint8_t> payload;
    bool zeroAfterPrefix = false;
    ASSERT_TRUE(copy.getAnalysisData(payload, zeroAfterPrefix));
    EXPECT_EQ(Bytes(payload.begin(), payload.end()), song->analysisPayload(zeroAfterPrefix));

    // The same copy again is already there; a copy without tags differs from it.
    EXPECT_EQ(copyFile(song->fullPath(), wide(dir / "out/copy.mp3"), nullptr, song, true),
              TransferResult::AlreadyThere);
    EXPECT_EQ(copyFile(song->fullPath(), wide(dir / "out/copy.mp3"), nullptr, song, false),
              TransferResult::Conflict);
    EXPECT_THAT(treeOf(dir / "out"), ElementsAre("copy.mp3"));
}

TEST_F(TaggedCopy, SongsWhoseFileHoldsTheirAnalysisCopyPlainly)
{
    song->flags |= SongFlag::kHasAnalysisTag;
    EXPECT_EQ(copyFile(song->fullPath(), wide(dir / "a.mp3"), nullptr, song, true),
              TransferResult::Done);
    song->flags &= ~(SongFlag::kHasAnalysisTag | SongFlag::kAnalysed);
    EXPECT_EQ(copyFile(song->fullPath(), wide(dir / "b.mp3"), nullptr, song, true),
              TransferResult::Done);
    EXPECT_EQ(readFile(dir / "a.mp3"), readFile(dir / "source.mp3"));
    EXPECT_EQ(readFile(dir / "b.mp3"), readFile(dir / "source.mp3"));
}

TEST(FileOrganising, MovesNeverReplaceAnotherFile)
{
    TempDir dir;
    writeFile(dir / "a.mp3", noise(300, 1));
    writeFile(dir / "b.mp3", noise(300, 2));
    writeFile(dir / "twin.mp3", noise(300, 2));

    EXPECT_EQ(moveFile(wide(dir / "a.mp3"), wide(dir / "b.mp3"), nullptr),
              TransferResult::Conflict);
    EXPECT_EQ(moveFile(wide(dir / "twin.mp3"), wide(dir / "b.mp3"), nullptr),
              TransferResult::AlreadyThere);
    EXPECT_EQ(moveFile(wide(dir / "a.mp3"), wide(dir / "Artist/Album/a.mp3"), nullptr),
              TransferResult::Done);
    EXPECT_EQ(moveFile(wide(dir / "gone.mp3"), wide(dir / "c.mp3"), nullptr),
              TransferResult::Failed);
    EXPECT_EQ(readFile(dir / "Artist/Album/a.mp3"), noise(300, 1));
    EXPECT_EQ(readFile(dir / "b.mp3"), noise(300, 2));
    EXPECT_THAT(treeOf(dir.path()),
                ElementsAre("Artist", "Artist/Album", "Artist/Album/a.mp3", "b.mp3", "twin.mp3"));
}

TEST(FileOrganising, MovesBetweenFileSystemsCopyAndRemove)
{
    TempDir dir;
    const fs::path other = fs::path("/dev/shm") / dir.path().filename();
    struct stat here {
    }, there{};
    if (!fs::is_directory("/dev/shm") || ::stat(dir.path().c_str(), &here) != 0 ||
        ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    writeFile(dir / "a.mp3", noise(300, 1));
    EXPECT_EQ(moveFile(wide(dir / "a.mp3"), wide(other / "x/a.mp3"), nullptr),
              TransferResult::Done);
    EXPECT_FALSE(fs::exists(dir / "a.mp3"));
    EXPECT_EQ(readFile(other / "x/a.mp3"), noise(300, 1));
    fs::remove_all(other);
}

TEST(FileOrganising, OrganisedPathsStayBelowTheTarget)
{
    Library library;
    struct Case {
        const char* pattern;
        SongDraft draft;
        std::u16string expected;
        bool complete;
    };
    const SongDraft plain{.path = u"/in/x.mp3", .title = u"Title", .track = 3};
    const Case cases[] = {
        {"%artist/%album/%0t %title", plain, u"/target/Artist/Album/03 Title.mp3", true},
        {"%artist/%album/%0t %title",
         {.path = u"/in/x.ogg", .title = u"..", .artist = u"..", .album = u"a/../b", .track = 1},
         u"/target/_/a_.._b/01 _.ogg",
         true},
        {"%artist/%title",
         {.path = u"/in/x.flac", .title = u"/etc/passwd", .artist = u"."},
         u"/target/_/_etc_passwd.flac",
         true},
        {"%title", {.path = u"/in/x.wma", .title = u"a\nb\x1b"}, u"/target/a_b_.wma", true},
        {"%title.%x", plain, u"/target/Title.mp3", true},
        {"%title.MP3", plain, u"/target/Title.MP3", true},
        {"/%artist//%title/", plain, u"/target/Artist/Title/.mp3", true},
        {"%year/%title", plain, u"/target/Title.mp3", false},
        {"../%title", plain, u"", true},
        {"%artist/./%title", plain, u"", true},
        {"%title", {.path = u"/in/noext", .title = u"T"}, u"/target/T", true},
    };
    for (const Case& c : cases) {
        const FileSong* song = addSong(library, c.draft);
        bool complete = !c.complete;
        EXPECT_EQ(organisedPath(*song, c.pattern, u"/target/", complete), c.expected) << c.pattern;
        EXPECT_EQ(complete, c.complete) << c.pattern;
    }
}

} // namespace
} // namespace sonavix
