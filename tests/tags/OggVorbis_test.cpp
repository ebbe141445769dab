/*
 * Checks reading and rewriting of Vorbis comments, first through OggReader, which works on paths
 * and holds edits in memory until a save, then through VorbisCommentEditor, which works on open
 * descriptors. Songs are encoded into a temporary folder, changed, saved, and read back with
 * helpers that expose comments, decoded audio and page positions. The saves are held to one rule:
 * the comments may change but the audio may not, and a save that fails leaves the song's bytes as
 * they were.
 */
#include "platform/Text.h"
#include "tags/OggReader.h"
#include "tags/VorbisCommentEditor.h"
#include "tests/support/TempDir.h"
#include "tests/tags/VorbisBuilder.h"

#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

fs::path makeOgg(const TempDir& dir, const OggDraft& draft, const std::string& name = "song.ogg")
{
    const fs::path path = dir / name;
    writeFile(path, encodeOggVorbis(draft));
    return path;
}

std::string payloadText(const std::span<const uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

TEST(OggReader, ReadsTheFirstNonEmptyValueOfEachField)
{
    TempDir dir;
    // Field names match in any letter case and the first value that is not empty wins, so
    // "artist=" gives way to "ARTIST=Émile". "TRACKNUMBERS" is a different name and must not be
    // read as the track. Text is kept as written while numbers are picked out of it: " 1999x"
    // gives 1999 and "7/12" gives 7.
    const fs::path path =
        makeOgg(dir, {{"title=A", "TITLE=B", "artist=", "ARTIST=Émile", "composer=C", "LYRICIST=L",
                       "Orchestra=O", "CONDUCTOR=D", "LYRICS=line 1\nline 2", "ALBUM=Al", "GENRE=G",
                       "DATE= 1999x", "TRACKNUMBER=7/12", "TRACKNUMBERS=9",
                       "ANALYSIS=Sonavix Dataabc=", "analysis=Sonavix Dataother",
                       "FINGERPRINT=Sonavix Fingerprintxyz", "COVERART=AAEC/w=="}});
    const OggReader file(wide(path));

    EXPECT_EQ(file.getTitle(), u"A");
    EXPECT_EQ(file.getArtist(), u"Émile");
    EXPECT_EQ(file.getComposer(), u"C");
    EXPECT_EQ(file.getLyricist(), u"L");
    EXPECT_EQ(file.getOrchestra(), u"O");
    EXPECT_EQ(file.getConductor(), u"D");
    EXPECT_EQ(file.getLyrics(), u"line 1\nline 2");
    EXPECT_EQ(file.getAlbum(), u"Al");
    EXPECT_EQ(file.getGenre(), u"G");
    EXPECT_EQ(file.getYearText(), u" 1999x");
    EXPECT_EQ(file.getYear(), 1999);
    EXPECT_EQ(file.getTrackText(), u"7/12");
    EXPECT_EQ(file.getTrackNumber(), 7);

    std::span<const uint8_t> data;
    bool zero = true;
    ASSERT_TRUE(file.getAnalysisData(data, zero));
    EXPECT_FALSE(zero);
    EXPECT_EQ(payloadText(data), "Sonavix Dataabc=");
    ASSERT_TRUE(file.getFingerprintData(data, zero));
    EXPECT_EQ(payloadText(data), "Sonavix Fingerprintxyz");

    ASSERT_TRUE(file.hasPicture());
    // Keeps its value because the COVERART comment carries only the picture's bytes, as base64,
    // and no type.
    std::string mime = "left alone";
    EXPECT_EQ(file.getPicture(mime), (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(mime, "left alone");
    EXPECT_FALSE(file.isVariableBitrate());
}

TEST(OggReader, LengthAndBitrate)
{
    TempDir dir;
    // 44100 * 5 / 2 is 110250 samples, two and a half seconds at 44100 per second; the duration is
    // cut to whole seconds and gives 2.
    const OggReader second(wide(makeOgg(dir, {{}, "v", 1, 44100 * 5 / 2})));
    EXPECT_EQ(second.getDuration(), 2);
    EXPECT_GT(second.getBitrate(), 8000);
    EXPECT_LT(second.getBitrate(), 500000);
}

TEST(OggReader, UnreadableFilesGiveEmptyFields)
{
    TempDir dir;
    // 0x4f is "O", the first letter of the page mark "OggS", so every byte looks like the start of
    // a page and none is one.
    writeFile(dir / "noise.ogg", Bytes(10000, 0x4f));
    const Bytes song = encodeOggVorbis({{"TITLE=x"}});
    writeFile(dir / "cut.ogg", Bytes(song.begin(), song.begin() + 100));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here. A
    // reader that treated it like a plain file would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.ogg").c_str(), 0600), 0);
    for (const char* name : {"missing.ogg", "noise.ogg", "cut.ogg", "pipe.ogg"}) {
        OggReader file(wide(dir / name));
        EXPECT_EQ(file.getTitle(), u"") << name;
        EXPECT_EQ(file.getDuration(), 0) << name;
        EXPECT_EQ(file.getBitrate(), 0) << name;
        std::span<const uint8_t> data;
        bool zero = false;
        EXPECT_FALSE(file.getAnalysisData(data, zero)) << name;
        EXPECT_FALSE(file.hasPicture()) << name;
        EXPECT_FALSE(file.saveChanges()) << name;
    }
}

TEST(OggReader, SettersAndPictures)
{
    TempDir dir;
    // Setters and getters work on values in memory, so they need no file at this path.
    OggReader file(wide(dir / "missing.ogg"));
    EXPECT_TRUE(file.setTitle(u"T"));
    EXPECT_EQ(file.getTitle(), u"T");
    EXPECT_FALSE(file.setAnalysisData({}));
    EXPECT_TRUE(file.setAnalysisData(Bytes{'a'}));
    EXPECT_FALSE(file.setAnalysis(nullptr));
    EXPECT_FALSE(file.setFingerprint(nullptr));

    // Any non-empty readable file is a picture, whatever its name; read-only ones too.
    writeFile(dir / "cover.txt", Bytes{1, 2, 3});
    ::chmod((dir / "cover.txt").c_str(), 0444);
    writeFile(dir / "empty.jpg", {});
    EXPECT_FALSE(file.setPictureFromFile(wide(dir / "empty.jpg")));
    EXPECT_FALSE(file.setPictureFromFile(wide(dir / "none.jpg")));
    EXPECT_FALSE(file.hasPicture());
    EXPECT_TRUE(file.setPictureFromFile(wide(dir / "cover.txt")));
    std::string mime;
    EXPECT_EQ(file.getPicture(mime), (Bytes{1, 2, 3}));
    // A failed load keeps the picture that was set before.
    EXPECT_FALSE(file.setPictureFromFile(wide(dir / "empty.jpg")));
    EXPECT_EQ(file.getPicture(mime), (Bytes{1, 2, 3}));
}

struct SaveCase {
    const char* what;
    std::vector<std::string> comments;
    std::function<void(OggReader&)> edit;
    std::vector<std::string> expected;
};

TEST(OggReader, SaveRewritesTheComments)
{
    // Even with no edit, saving normalizes the comments: "title=A" and "TITLE=B" become the single
    // "TITLE=A".
    const auto none = [](OggReader&) {};
    // Known fields are written first, under upper-case names and with one value each; other
    // comments follow in their old order. An entry without "=" is dropped, but "=odd" stays, since
    // it has the separator even though its name is empty. Clearing the genre removes every
    // spelling of it, so "genre=Pop" does not take the place of "GENRE=Rock".
    const std::vector<SaveCase> cases = {
        {"first title wins", {"title=A", "TITLE=B"}, none, {"TITLE=A"}},
        {"foreign comments follow ours", {"MOOD=calm", "TITLE=x"}, none, {"TITLE=x", "MOOD=calm"}},
        {"a comment without = goes", {"no equals sign", "X=1"}, none, {"X=1"}},
        {"clearing the genre",
         {"GENRE=Rock", "genre=Pop", "TITLE=t"},
         [](OggReader& f) { f.setGenre(u""); },
         {"TITLE=t"}},
        {"no fields keep only foreign comments",
         {"MOOD=calm", "=odd"},
         none,
         {"MOOD=calm", "=odd"}},
        {"every field in the table's order",
         {"Z=last", "TRACKNUMBER=1"},
         [](OggReader& f) {
             // The setters run in another order than the expected list, so the order in the file
             // must come from the writer and not from the calls.
             f.setConductor(u"cd");
             f.setOrchestra(u"or");
             f.setLyricist(u"ly");
             f.setComposer(u"co");
             f.setArtist(u"ar");
             f.setTitle(u"ti");
             f.setLyrics(u"lyr");
             f.setAlbum(u"al");
             f.setGenre(u"ge");
             f.setYearText(u"2001");
             f.setTrackText(u"3/9");
             f.setFingerprintData(bytesOf("Sonavix Fingerprintp"));
             f.setAnalysisData(bytesOf("Sonavix Dataa"));
         },
         {"TITLE=ti", "ARTIST=ar", "COMPOSER=co", "LYRICIST=ly", "ORCHESTRA=or", "CONDUCTOR=cd",
          "LYRICS=lyr", "ALBUM=al", "GENRE=ge", "DATE=2001", "TRACKNUMBER=3/9",
          "ANALYSIS=Sonavix Dataa", "FINGERPRINT=Sonavix Fingerprintp", "Z=last"}},
    };
    for (const SaveCase& c : cases) {
        TempDir dir;
        const fs::path path = makeOgg(dir, {c.comments});
        const auto before = readVorbis(path);
        ASSERT_TRUE(before);
        OggReader file(wide(path));
        c.edit(file);
        ASSERT_TRUE(file.saveChanges()) << c.what;
        const auto after = readVorbis(path);
        ASSERT_TRUE(after) << c.what;
        EXPECT_THAT(after->comments, ElementsAreArray(c.expected)) << c.what;
        EXPECT_EQ(after->vendor, "builder vendor") << c.what;
        EXPECT_EQ(after->samples, before->samples) << c.what;
        EXPECT_TRUE(after->pcm == before->pcm) << c.what;
        // The save works through a file of this name beside the song, which must be gone
        // afterwards.
        EXPECT_FALSE(fs::exists(path.string() + ".tmp")) << c.what;
    }
}

TEST(OggReader, SaveToAnotherPathLeavesTheSong)
{
    TempDir dir;
    const fs::path path = makeOgg(dir, {{"TITLE=x"}});
    const Bytes original = readFile(path);
    // Neither folder exists yet, so saveTo has to create them.
    const fs::path target = dir / "new" / "folders" / "copy.ogg";
    OggReader file(wide(path));
    // The value ends in "==", so the comment must be split at its first "=" only for the payload
    // to come back whole.
    const std::string payload = "Sonavix Data" + std::string(200, 'Q') + "==";
    ASSERT_TRUE(file.setAnalysisData(bytesOf(payload)));
    // The song itself serves as the picture. Base64 makes it a third larger, so the new comments
    // outgrow the whole original file.
    file.setPictureFromFile(wide(path));
    ASSERT_TRUE(file.saveTo(wide(target)));

    EXPECT_EQ(readFile(path), original);
    const OggReader copy(wide(target));
    std::span<const uint8_t> data;
    bool zero = true;
    ASSERT_TRUE(copy.getAnalysisData(data, zero));
    EXPECT_EQ(payloadText(data), payload);
    std::string mime;
    EXPECT_EQ(copy.getPicture(mime), original);
    EXPECT_EQ(copy.getTitle(), u"x");
    EXPECT_TRUE(readVorbis(target)->pcm == readVorbis(path)->pcm);

    // The song's own path as the target rewrites the song in its place.
    OggReader again(wide(path));
    again.setTitle(u"y");
    ASSERT_TRUE(again.saveTo(wide(path)));
    EXPECT_EQ(OggReader(wide(path)).getTitle(), u"y");
}

TEST(OggReader, ChainedFileKeepsLaterStreamsByteForByte)
{
    TempDir dir;
    const Bytes first = encodeOggVorbis({{"TITLE=one"}, "v", 11, 30000});
    const Bytes rest = join({encodeOggVorbis({{"TITLE=two"}, "v", 12, 20000}),
                             encodeOggVorbis({{"TITLE=three"}, "v", 13, 10000})});
    // Bytes between the links that are no page stay too.
    const fs::path path = dir / "chain.ogg";
    writeFile(path, join({first, rest, bytesOf("trailing bytes")}));
    const auto before = readVorbis(path);
    ASSERT_EQ(before->links, 3);

    OggReader file(wide(path));
    // The longer comments enlarge the first link and move everything behind it, so the later bytes
    // are compared from the end of the file.
    file.setTitle(u"a much longer title than the one before");
    file.setAlbum(u"album");
    ASSERT_TRUE(file.saveChanges());

    const Bytes after = readFile(path);
    const Bytes tail = join({rest, bytesOf("trailing bytes")});
    ASSERT_GT(after.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.end() - tail.size()));
    const auto read = readVorbis(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->links, 3);
    EXPECT_THAT(read->comments,
                ElementsAre("TITLE=a much longer title than the one before", "ALBUM=album"));
    EXPECT_TRUE(read->pcm == before->pcm);
}

TEST(OggReader, StreamNotStartingAtZeroKeepsItsPositions)
{
    TempDir dir;
    const fs::path path = dir / "late.ogg";
    // Moves the page positions a million samples up, as in a piece cut from a longer stream.
    // Numbering the pages afresh from zero would lose the old last position, which is checked
    // below.
    writeFile(path, shiftGranules(encodeOggVorbis({{"TITLE=x"}, "v", 1, 400000}), 1000000));
    const Bytes before = readFile(path);
    OggReader file(wide(path));
    file.setTitle(u"y");
    ASSERT_TRUE(file.saveChanges());

    const auto pages = oggPages(readFile(path));
    int64_t last = 0;
    for (const OggPageView& page : pages) {
        // A position of -1 marks a page on which no packet ends, so it has no place in the order.
        if (page.granule == -1)
            continue;
        EXPECT_GE(page.granule, last);
        last = page.granule;
    }
    EXPECT_EQ(last, oggPages(before).back().granule);
    EXPECT_TRUE(pages.back().eos);
}

TEST(OggReader, FailedSavesLeaveTheSongAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const fs::path&)> prepare;
        // Empty means the song itself; otherwise a path below the temporary folder.
        std::string target;
    };
    // The obstacles strike at different steps: creating the temporary file, creating the target's
    // folder (a plain file holds its name), and reading the song's headers.
    const std::vector<Case> cases = {
        {"temporary name taken by a folder",
         [](const TempDir&, const fs::path& song) { fs::create_directory(song.string() + ".tmp"); },
         ""},
        {"target folder blocked by a file",
         [](const TempDir& dir, const fs::path&) { writeFile(dir / "file", {1}); }, "file/x.ogg"},
        {"song is no Ogg Vorbis file",
         [](const TempDir&, const fs::path& song) { writeFile(song, Bytes(9000, 'x')); }, ""},
        {"song cut inside its headers",
         [](const TempDir&, const fs::path& song) {
             const Bytes bytes = readFile(song);
             writeFile(song, Bytes(bytes.begin(), bytes.begin() + 200));
         },
         ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = makeOgg(dir, {{"TITLE=x"}});
        c.prepare(dir, path);
        // Read after prepare, which in two cases replaces the song's contents.
        const Bytes original = readFile(path);
        OggReader file(wide(path));
        file.setTitle(u"new");
        // An empty target must stay empty, since joined to dir it would name the folder itself.
        const std::u16string target = c.target.empty() ? u"" : wide(dir / c.target);
        EXPECT_FALSE(file.saveTo(target)) << c.what;
        EXPECT_EQ(readFile(path), original) << c.what;
        // Asks for a regular file because the first case leaves a folder under this name.
        EXPECT_FALSE(fs::is_regular_file(path.string() + ".tmp")) << c.what;
    }
}

// Reduces an attempt to one string, "opened" or the editor's message, so that success and failures
// fit in the same table.
std::string openError(const Bytes& bytes)
{
    TempDir dir;
    writeFile(dir / "in", bytes);
    const int fd = ::open((dir / "in").c_str(), O_RDONLY);
    VorbisCommentEditor editor;
    const bool opened = editor.open(fd);
    ::close(fd);
    return opened ? "opened" : editor.lastError();
}

// The Ogg pages of two streams, interleaved page by page.
Bytes interleaved(const Bytes& a, const Bytes& b)
{
    const auto pagesA = oggPages(a);
    const auto pagesB = oggPages(b);
    Bytes out;
    // Runs to the longer page count, so the rest of the longer stream follows once the shorter is
    // used up. Pages are copied whole, which keeps their checksums valid.
    for (size_t i = 0; i < std::max(pagesA.size(), pagesB.size()); ++i) {
        if (i < pagesA.size())
            out.insert(out.end(), a.begin() + pagesA[i].offset,
                       a.begin() + pagesA[i].offset + pagesA[i].size);
        if (i < pagesB.size())
            out.insert(out.end(), b.begin() + pagesB[i].offset,
                       b.begin() + pagesB[i].offset + pagesB[i].size);
    }
    return out;
}

TEST(VorbisCommentEditor, OpenFailures)
{
    const Bytes song = encodeOggVorbis({{"TITLE=x"}});
    const auto pages = oggPages(song);
    // A first page whose packet is not a Vorbis identification header.
    Bytes other = Bytes(song.begin(), song.begin() + static_cast<long>(pages[0].size));
    // The page header takes 28 bytes, 27 fixed ones and one segment length. The next byte is the
    // packet type, and the one after it, changed here, is the "v" of "vorbis".
    other[28 + 1] = 'X';
    // The page structure points into other, so the new checksum lands in the test's own bytes.
    // With the old checksum the page would be rejected as damaged before its packet was looked at.
    ogg_page page{other.data(), 28, other.data() + 28, static_cast<long>(other.size() - 28)};
    ogg_page_checksum_set(&page);

    struct Case {
        const char* what;
        Bytes input;
        std::string error;
    };
    // Input with no page gives one of two errors depending on its length: 4095 bytes count as
    // truncated, 5000 as no Ogg bitstream. The cut after the first page falls on a page boundary,
    // so that page is whole and it is the remaining headers that are lacking.
    const std::vector<Case> cases = {
        {"empty", {}, "Input truncated or empty."},
        {"short, no page", Bytes(4095, 'x'), "Input truncated or empty."},
        {"long, no page", Bytes(5000, 'x'), "Input is not an Ogg bitstream."},
        {"not Vorbis", other, "Ogg bitstream does not contain vorbis data."},
        {"cut after the first page", Bytes(song.begin(), song.begin() + pages[0].size),
         "EOF before end of vorbis headers."},
        {"multiplexed", interleaved(song, encodeOggVorbis({{}, "v", 2})),
         "Input holds other streams interleaved with the first."},
        {"whole", song, "opened"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openError(c.input), c.error) << c.what;
}

TEST(VorbisCommentEditor, WritesOnce)
{
    TempDir dir;
    const fs::path path = makeOgg(dir, {{"A=1"}});
    const int in = ::open(path.c_str(), O_RDONLY);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    VorbisCommentEditor editor;
    ASSERT_TRUE(editor.open(in));
    EXPECT_THAT(editor.comments(), ElementsAre("A=1"));
    EXPECT_EQ(editor.vendor(), "builder vendor");
    // The length is given because a plain C string would end at the NUL and store just "B=". The
    // entry goes into the editor's own list, which write then uses.
    editor.comments().push_back(std::string("B=\0x", 4));
    EXPECT_TRUE(editor.write(out));
    // A second write is refused, and the output of the first must still be readable.
    EXPECT_FALSE(editor.write(out));
    ::close(in);
    ::close(out);
    EXPECT_THAT(readVorbis(dir / "out")->comments, ElementsAre("A=1", std::string("B=\0x", 4)));
}

} // namespace
} // namespace sonavix
