/*
 * Pins down the analysis and print payloads that songs carry in file tags, from both sides. A
 * payload is a text prefix, an optional zero byte and a base64 block; blockOf takes one apart and
 * payloadOf builds one. The first tests check the bytes a song produces, the next ones feed
 * payloads to the apply functions through a FakeMediaFile, and the last ones let writeAnalysisTags
 * store them in a fake and in a real MP3 file. Test songs hold rising values from a base, so the
 * number expected at each place can be worked out.
 */
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tags/AnalysisTags.h"
#include "tags/ID3Reader.h"
#include "tests/library/SongMaker.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"
#include "tests/tags/FakeMediaFile.h"
#include "tests/tags/Mp3Builder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace sonavix {
namespace {

using namespace test;

// Fills the values with base, base + 1 and so on, and sets the flag without which they do not
// count. With base 100 the 35 values run from 100 to 134.
void analyse(Song& song, int16_t base)
{
    for (int c = 0; c < kAnalysisValueCount; ++c)
        song.values[c] = static_cast<int16_t>(base + c);
    song.flags |= SongFlag::kAnalysed;
}

// The block of a payload: after the prefix (and the zero byte), decoded.
std::vector<uint8_t> blockOf(const std::vector<uint8_t>& payload, std::string_view prefix,
                             bool zero)
{
    const std::string bytes(payload.begin(), payload.end());
    EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
    if (zero) {
        EXPECT_EQ(bytes[prefix.size()], '\0');
    }
    // Text that does not decode gives an empty block, which the size checks of the callers then
    // report. The start of the text moves on by one when there is a zero byte.
    return base64Decode(bytes.substr(prefix.size() + (zero ? 1 : 0))).value_or(Bytes{});
}

// The reverse of blockOf, free to wrap blocks no song would produce, such as a wrong version or a
// short one.
std::vector<uint8_t> payloadOf(std::string_view prefix, const std::vector<uint8_t>& block,
                               bool zero = true)
{
    Bytes out(prefix.begin(), prefix.end());
    if (zero)
        out.push_back(0);
    const std::string text = base64Encode(block);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Values are stored with the high byte first and carry a sign: FF EF is 0xFFEF, which reads as
// -17.
int16_t valueAt(const Bytes& block, size_t offset)
{
    return static_cast<int16_t>(block[offset] << 8 | block[offset + 1]);
}

Print somePrint()
{
    Print print;
    // Neighbouring values differ by 37 and the first ones are negative, so a shifted position,
    // swapped bytes or a lost sign would show in a comparison.
    for (int i = 0; i < Print::kValueCount; ++i)
        print.values[static_cast<size_t>(i)] = static_cast<int16_t>(i * 37 - 5000);
    print.keys = {9, 7, 5, 3};
    return print;
}

class SongPayload : public testing::Test {
protected:
    // Adds an analysed song to the library, which owns it; the pointer is for the test to use
    // while the library lives.
    FileSong* song(const std::u16string& path, const std::u16string& artist,
                   const std::u16string& album, int16_t base)
    {
        SongDraft draft;
        draft.path = path;
        draft.artist = artist;
        draft.album = album;
        FileSong* added = addSong(library, draft);
        analyse(*added, base);
        return added;
    }

    Library library;
};

TEST_F(SongPayload, SongsWithoutValuesOrPrintGiveNone)
{
    FileSong* bare = addSong(library, {});
    EXPECT_TRUE(bare->analysisPayload(true).empty());
    EXPECT_TRUE(bare->printPayload(true).empty());
    analyse(*bare, 0);
    EXPECT_FALSE(bare->analysisPayload(true).empty());
    // Values alone give no print payload: the two payloads have separate sources.
    EXPECT_TRUE(bare->printPayload(true).empty());
}

TEST_F(SongPayload, VersionOneBlockWithoutProfile)
{
    FileSong* s = song(u"/m/a.mp3", u"Lone", u"One", -17);
    s->flags |= SongFlag::kConfirmed;
    s->serverId = 0x01020384;
    for (const bool zero : {true, false}) {
        const Bytes block = blockOf(s->analysisPayload(zero), kAnalysisPayloadPrefix, zero);
        // The block is one version byte, one confirmation byte, four bytes of identifier and 35
        // values of two bytes: 1 + 1 + 4 + 70 = 76. A single song is too few for a profile, which
        // would have followed.
        ASSERT_EQ(block.size(), 76u);
        // In order: version 1, confirmed, the identifier 0x01020384 with its high byte first, and
        // the first value, -17.
        EXPECT_EQ(toHex(Bytes(block.begin(), block.begin() + 8)), "01 01 01 02 03 84 FF EF");
        for (int c = 0; c < kAnalysisValueCount; ++c)
            EXPECT_EQ(valueAt(block, 6 + 2 * static_cast<size_t>(c)), -17 + c);
    }
    const std::string text =
        base64Encode(blockOf(s->analysisPayload(false), kAnalysisPayloadPrefix, false));
    // Without the zero byte the base64 text follows the prefix directly, and nothing comes after
    // it.
    EXPECT_EQ(s->analysisPayload(false).size(), kAnalysisPayloadPrefix.size() + text.size());
}

// A version 2 block adds a profile, a second row of 35 values. Six songs are enough for a mean:
// five on the album are too few, so the artist's six supply it until the album reaches six itself.
TEST_F(SongPayload, ProfileFromAlbumThenArtistThenStoredProfile)
{
    // Five songs on the album and one more by the artist elsewhere: the artist's mean.
    FileSong* first = song(u"/m/1.mp3", u"Six", u"Five", 100);
    for (int i = 2; i <= 5; ++i)
        song(u"/m/" + utf8ToWide(std::to_string(i)) + u".mp3", u"Six", u"Five", 100);
    song(u"/other/6.mp3", u"Six", u"Elsewhere", 111); // values 111..145
    Bytes block = blockOf(first->analysisPayload(true), kAnalysisPayloadPrefix, true);
    // The 76 bytes of a version 1 block and 70 more for the profile, which therefore starts at
    // offset 76.
    ASSERT_EQ(block.size(), 146u);
    EXPECT_EQ(block[0], 2);
    // (5 * 100 + 111) / 6 = 101.83 -> 101, and so on per component.
    EXPECT_EQ(valueAt(block, 76), 101);
    // The last component: (5 * 134 + 145) / 6 = 135.83, cut to 135.
    EXPECT_EQ(valueAt(block, 76 + 2 * 34), 135);

    // A sixth song on the album: the album's mean, whatever the artist has.
    song(u"/m/7.mp3", u"Other", u"Five", 106);
    block = blockOf(first->analysisPayload(true), kAnalysisPayloadPrefix, true);
    EXPECT_EQ(valueAt(block, 76), 101); // (5 * 100 + 106) / 6 = 101

    // Too few songs anywhere, but a stored server profile: truncated, low 16 bits.
    FileSong* lone = song(u"/x/1.mp3", u"Stored", u"Small", 0);
    lone->artist->storedProfile = std::make_unique<Artist::ServerProfile>();
    (*lone->artist->storedProfile)[0] = 12.9;
    (*lone->artist->storedProfile)[1] = -7.8;
    (*lone->artist->storedProfile)[2] = 70000.0;
    block = blockOf(lone->analysisPayload(true), kAnalysisPayloadPrefix, true);
    ASSERT_EQ(block.size(), 146u);
    EXPECT_EQ(valueAt(block, 76), 12);
    EXPECT_EQ(valueAt(block, 78), -7);
    // 70000 does not fit in 16 bits, and its low 16 bits are 70000 - 65536 = 4464. The fractions
    // above are cut towards zero, so -7.8 becomes -7.
    EXPECT_EQ(valueAt(block, 80), 4464);
}

TEST_F(SongPayload, ReadingAnalysisPayloads)
{
    Bytes values;
    // Each value has the high byte FF and its own index as the low byte, so value 3 is 0xFF03, or
    // -253.
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        values.push_back(0xFF);
        values.push_back(static_cast<uint8_t>(c));
    }
    // Version 1, confirmed, and the identifier 00 00 01 00, which is 256.
    const Bytes head = {1, 1, 0, 0, 1, 0};
    struct Case {
        const char* name;
        Bytes payload;
        bool taken;
        int32_t serverId;
    };
    const Bytes v1 = join({head, values});
    // The repeated values stand where the profile goes. A reader that takes version 2 still gets
    // the song's values from the first row.
    Bytes v2 = join({head, values, values});
    v2[0] = 2;
    Bytes v3 = v1;
    v3[0] = 3;
    const std::string_view prefix = kAnalysisPayloadPrefix;
    // Accepted blocks have 70 bytes (values with no header, hence identifier 0), 76 for version 1
    // or 146 for version 2. An unknown version, one byte too few, another prefix or text that is
    // not base64 is refused as a whole, while zero bytes after the text are ignored.
    const Case cases[] = {
        {"legacy 70 bytes", payloadOf(prefix, values), true, 0},
        {"version 1", payloadOf(prefix, v1), true, 256},
        {"version 2", payloadOf(prefix, v2), true, 256},
        {"version 3", payloadOf(prefix, v3), false, 0},
        {"75 bytes", payloadOf(prefix, Bytes(v1.begin(), v1.end() - 1)), false, 0},
        {"other prefix", payloadOf("Sonavix Dat@", v1), false, 0},
        {"prefix only", payloadOf(prefix, {}), false, 0},
        {"terminated text", join({payloadOf(prefix, v1), {0, 0}}), true, 256},
        {"not base64", join({bytesOf(prefix), {0}, bytesOf("abcde")}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSong target;
        // The payload mark starts set, so a refusal has to clear it and cannot just leave the
        // flags alone.
        target.flags = SongFlag::kAddedWithoutValues | SongFlag::kHasAnalysisTag;
        target.serverId = 77;
        FakeMediaFile file;
        file.analysis = c.payload;
        file.hasAnalysis = true;
        EXPECT_EQ(applyAnalysisPayload(target, file), c.taken);
        EXPECT_EQ((target.flags & SongFlag::kHasAnalysisTag) != 0, c.taken);
        EXPECT_EQ(target.isAnalysed(), c.taken);
        // A song without values takes the identifier along with them, even the 0 of a legacy
        // block, while a refused payload leaves the 77 in place.
        EXPECT_EQ(target.serverId, c.taken ? c.serverId : 77);
        if (c.taken) {
            EXPECT_EQ(target.values[3], static_cast<int16_t>(0xFF03));
            EXPECT_EQ(target.flags & SongFlag::kAddedWithoutValues, 0u);
        }
    }
    // Without the zero byte, as formats without it store the payload.
    FileSong plain;
    FakeMediaFile file;
    file.zeroAfterPrefix = false;
    file.analysis = payloadOf(prefix, v1, false);
    file.hasAnalysis = true;
    EXPECT_TRUE(applyAnalysisPayload(plain, file));
}

TEST_F(SongPayload, SongWithValuesKeepsThemAndConfirmationSurvivesARoundTrip)
{
    FileSong* source = song(u"/m/a.mp3", u"A", u"B", 40);
    source->flags |= SongFlag::kConfirmed;
    source->serverId = 99;
    FakeMediaFile file;
    file.analysis = source->analysisPayload(true);
    file.hasAnalysis = true;
    // The second byte of the block carries the confirmation.
    EXPECT_EQ(blockOf(file.analysis, kAnalysisPayloadPrefix, true)[1], 1);

    FileSong analysed;
    analyse(analysed, 7);
    // False says that no values were taken. The identifier and the mark are taken all the same, as
    // the lines below check.
    EXPECT_FALSE(applyAnalysisPayload(analysed, file));
    EXPECT_EQ(analysed.values[0], 7);
    EXPECT_EQ(analysed.serverId, 99);
    EXPECT_TRUE(analysed.flags & SongFlag::kHasAnalysisTag);

    FileSong fresh;
    EXPECT_TRUE(applyAnalysisPayload(fresh, file));
    EXPECT_EQ(fresh.values, source->values);
    // The confirmation is written into the block but does not pass to the song that reads it.
    EXPECT_FALSE(fresh.flags & SongFlag::kConfirmed);
}

TEST_F(SongPayload, PrintPayloadOnlyForSongsWithValues)
{
    FileSong source;
    // The source has a print and no values, and still produces a payload; the need for values
    // applies to the song that reads it.
    source.print = std::make_unique<Print>(somePrint());
    FakeMediaFile file;
    file.print = source.printPayload(true);
    file.hasPrint = true;
    EXPECT_EQ(blockOf(file.print, kPrintPayloadPrefix, true).size(), Print::kStreamSize);
    // The one is the zero byte, and 756 is the length of the base64 text, four characters for
    // three bytes of the block.
    EXPECT_EQ(file.print.size(), kPrintPayloadPrefix.size() + 1 + 756);

    FileSong without;
    // A print is refused by a song that has no values, and nothing is stored.
    EXPECT_FALSE(applyPrintPayload(without, file));
    EXPECT_FALSE(without.print);

    FileSong with;
    analyse(with, 0);
    // Both marks are set beforehand because taking the print has to clear them; it sets the print
    // and confirmation marks instead.
    with.flags |= SongFlag::kAddedWithoutValues | SongFlag::kAnalysedHere;
    ASSERT_TRUE(applyPrintPayload(with, file));
    EXPECT_EQ(*with.print.load(), somePrint());
    EXPECT_EQ(with.flags & (SongFlag::kHasPrint | SongFlag::kConfirmed),
              SongFlag::kHasPrint | SongFlag::kConfirmed);
    EXPECT_EQ(with.flags & (SongFlag::kAddedWithoutValues | SongFlag::kAnalysedHere), 0u);

    Bytes blob(Print::kStreamSize);
    // Starts from a valid blob and spoils just its first byte, so the version is the one reason
    // left for refusing it.
    somePrint().toBlob(blob.data());
    blob[0] = 2; // a version we do not know
    file.print = payloadOf(kPrintPayloadPrefix, blob);
    FileSong other;
    analyse(other, 0);
    EXPECT_FALSE(applyPrintPayload(other, file));
}

class WriteAnalysisTags : public SongPayload {
protected:
    void SetUp() override
    {
        target = song(u"/m/a.mp3", u"A", u"B", 3);
        // With values and a print the song has both payloads to write, and the library owns it for
        // the length of the test.
        target->print = std::make_unique<Print>(somePrint());
        target->flags |= SongFlag::kHasPrint;
    }
    FileSong* target = nullptr;
};

TEST_F(WriteAnalysisTags, SavesOnlyWhatDiffers)
{
    FakeMediaFile file;
    // The file stores payloads without the zero byte, so the comparisons below ask the song for
    // that form too.
    file.zeroAfterPrefix = false;
    EXPECT_TRUE(writeAnalysisTags(file, *target, u""));
    EXPECT_EQ(file.saves, 1);
    EXPECT_EQ(file.savedTo, u"");
    EXPECT_EQ(file.analysis, target->analysisPayload(false));
    EXPECT_EQ(file.print, target->printPayload(false));
    // The writing mark must be down again once the call returns, and the payload mark is set by
    // the successful save.
    EXPECT_EQ(target->flags & (SongFlag::kHasAnalysisTag | SongFlag::kWritingTags),
              SongFlag::kHasAnalysisTag);

    // Cleared to show that a call with nothing to write succeeds without touching the mark or
    // saving, even though another destination is given.
    target->flags &= ~SongFlag::kHasAnalysisTag;
    EXPECT_TRUE(writeAnalysisTags(file, *target, u"/copy.mp3"));
    EXPECT_EQ(file.saves, 1) << "the file holds the same payloads";
    EXPECT_FALSE(target->flags & SongFlag::kHasAnalysisTag);

    // The identifier is part of the block, so changing it makes the stored payload differ and
    // brings the second save.
    target->serverId = 5;
    EXPECT_TRUE(writeAnalysisTags(file, *target, u"/copy.mp3"));
    EXPECT_EQ(file.saves, 2);
    EXPECT_EQ(file.savedTo, u"/copy.mp3");
}

// A save that answers false and one that throws look the same to the caller: no exception gets
// out, the answer is false and neither mark stays behind.
TEST_F(WriteAnalysisTags, FailedOrThrowingSaveAnswersFalse)
{
    TempDir dir;
    setLogPath(utf8ToWide((dir / "log.txt").string()));
    FakeMediaFile failing;
    failing.saveResult = false;
    EXPECT_FALSE(writeAnalysisTags(failing, *target, u""));
    FakeMediaFile throwing;
    throwing.saveThrows = true;
    EXPECT_FALSE(writeAnalysisTags(throwing, *target, u""));
    EXPECT_EQ(target->flags & (SongFlag::kHasAnalysisTag | SongFlag::kWritingTags), 0u);
    // The log path is shared by the whole program, so it is taken off the temporary folder before
    // the log is read and the folder goes away.
    setLogPath(u"");
    std::ifstream log(dir / "log.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Error in doStoreData::saveChanges"), std::string::npos);
}

TEST_F(WriteAnalysisTags, RoundTripThroughAnMp3File)
{
    TempDir dir;
    const auto path = dir / "song.mp3";
    writeFile(path, join({id3Tag(3, {id3Frame("TIT2", latin1("Song"))}), mpegFrames(20)}));
    // A negative identifier shows that the sign survives the four bytes.
    target->serverId = -2;
    {
        // Lives in a block of its own, so this reader is gone before the file is opened again.
        ID3Reader file(utf8ToWide(path.string()), false);
        ASSERT_TRUE(writeAnalysisTags(file, *target, u""));
    }
    ID3Reader reread(utf8ToWide(path.string()), true);
    // Writing the payloads must leave the tags already in the file as they were.
    EXPECT_EQ(reread.getTitle(), u"Song");
    FileSong copy;
    // The order matters: the copy needs its values first, as a print is refused by a song without
    // them.
    ASSERT_TRUE(applyAnalysisPayload(copy, reread));
    ASSERT_TRUE(applyPrintPayload(copy, reread));
    EXPECT_EQ(copy.values, target->values);
    EXPECT_EQ(copy.serverId, -2);
    EXPECT_EQ(*copy.print.load(), *target->print.load());

    // Written once, nothing differs the second time.
    const Bytes before = readFile(path);
    EXPECT_TRUE(writeAnalysisTags(reread, *target, u""));
    EXPECT_EQ(readFile(path), before);
}

} // namespace
} // namespace sonavix
