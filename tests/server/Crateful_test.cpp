// Recommendation requests and their two answers.
#include "library/AnalysisLock.h"
#include "library/core/DataInput.h"
#include "server/Crateful.h"
#include "tests/server/AnswerWriter.h"
#include "tests/server/ClientTwoAnswers.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/Hex.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::HasSubstr;

class CratefulTest : public test::ServerTest {};

// Tests use the same call to build the record that is sent and the one expected back, so a changed
// default stays consistent on both sides. Pass {} as the artist for an album without one.
CratefulEntry album(std::u16string title, std::optional<std::u16string> artist = u"Band")
{
    return CratefulEntry{std::move(title), std::move(artist), u"http://store.example/a",
                         u"http://store.example/a.jpg", 5};
}

// Compares the whole request byte by byte. A leading byte tells the kind of each seed, numbers are
// big-endian, and each text has a two-byte length in front, so "A" becomes 0001 41.
TEST_F(CratefulTest, RequestBytesWithASeedOfEachKind)
{
    Profile profile;
    profile.sampleCount = 9;
    profile.value[0] = 1.0;
    std::array<int16_t, kAnalysisValueCount> values{};
    // A negative value shows the two's complement form in 16 bits: -2 is written as fffe.
    values[0] = -2;
    const CratefulTextSeed text(u"A");
    const CratefulProfileSeed artistProfile(2, profile);
    const CratefulTextPairSeed pair(u"B", u"C");
    const CratefulTextPairCountSeed pairCount(u"D", u"E", 7);
    const CratefulAnalysisSeed withProfile(values, &profile);
    const CratefulAnalysisSeed withoutProfile(values, nullptr);
    CratefulRequest request;
    request.source = 3;
    request.page = 2;
    request.wantSongs = true;
    request.style = 150;
    // The request holds pointers to the seeds, so they have to live until encode has run.
    request.seeds = {&text, &artistProfile, &pair, &pairCount, &withProfile, &withoutProfile};

    // The profile is a version byte, the count 9 in four bytes, and the values as 8-byte doubles,
    // 1.0 being 3ff0000000000000. The loops add the remaining zeros, so the text follows
    // kAnalysisValueCount.
    std::string profileHex = "01 00000009 3ff0000000000000";
    for (int i = 1; i < kAnalysisValueCount; ++i)
        profileHex += " 0000000000000000";
    std::string valuesHex = "fffe";
    for (int i = 1; i < kAnalysisValueCount; ++i)
        valuesHex += " 0000";
    const std::string expected =
        "0020 6d757369632e6370702e7365727665722e437261746566756c52657175657374" // class name
        "02 01020304 0000"              // version, reserved word, reserved text
        "00000003 00000002 01 00000096" // source, page, songs, style
        "00000006"                      // seeds
        "01 0001 41"                    // text
        "02 " +
        profileHex +                  // artist profile
        "03 0001 42 0001 43"          // text pair
        "05 0001 44 0001 45 00000007" // text pair and count
        "06 " +
        valuesHex + " 01 " + profileHex + // values with profile
        "06 " + valuesHex + " 00";        // values alone
    // Passing the expected text through fromHex and toHex removes its spacing, and a mismatch
    // prints as readable hex.
    EXPECT_EQ(test::toHex(request.encode(0x01020304)), test::toHex(test::fromHex(expected)));
}

// The class name at the start of an answer decides whether its records are read as albums or
// songs, and the other list stays empty. An answer without records counts as empty.
TEST_F(CratefulTest, AlbumAndSongAnswers)
{
    // The record type is spelled out because it cannot be deduced from an empty list.
    const CratefulAnswer none =
        readCratefulAnswer(test::cratefulResponse<CratefulEntry>(CratefulResponse::kClassName, {}));
    EXPECT_TRUE(none.empty());

    const CratefulAnswer albums = readCratefulAnswer(test::cratefulResponse(
        CratefulResponse::kClassName, std::vector{album(u"First"), album(u"Second", {})}));
    ASSERT_EQ(albums.albums.size(), 2u);
    EXPECT_EQ(albums.albums[0], album(u"First"));
    EXPECT_FALSE(albums.albums[1].artist) << "an empty artist is none";

    CratefulSongEntry lone{u"Song", u"http://s.example/1.mp3", 1, u"Singer", u"Pop", {}, 61};
    CratefulSongEntry fromAlbum = lone;
    fromAlbum.album = album(u"Record");
    const CratefulAnswer songs = readCratefulAnswer(
        test::cratefulResponse(SongIdeasResponse::kClassName, std::vector{lone, fromAlbum}));
    ASSERT_EQ(songs.songs.size(), 2u);
    EXPECT_FALSE(songs.songs[0].album);
    EXPECT_EQ(songs.songs[1], fromAlbum);
    EXPECT_TRUE(songs.albums.empty());
}

// An answer that goes wrong part way still gives the records read before the fault, while one with
// a wrong version, count or class gives none. The problem is logged, not thrown to the caller.
TEST_F(CratefulTest, BrokenAnswersKeepTheRecordsReadWhole)
{
    applicationLog().errorLogging = true;
    // A record of version 2 after a good one.
    std::vector<uint8_t> versionTwo = test::cratefulResponse(
        CratefulResponse::kClassName, std::vector{album(u"Good"), album(u"Newer")});
    const std::vector<uint8_t> first =
        test::cratefulResponse(CratefulResponse::kClassName, std::vector{album(u"Good")});
    // The one-album answer is as long as the two-album answer up to its second record, because the
    // count has a fixed width. Its size is therefore the offset of the second record's first byte,
    // the version.
    versionTwo[first.size()] = 2;
    // A record cut short, and a count above the records sent.
    std::vector<uint8_t> cut = test::cratefulResponse(CratefulResponse::kClassName,
                                                      std::vector{album(u"Good"), album(u"Cut")});
    // Losing three bytes damages only the end of the second record, so "Good" can still be read.
    cut.resize(cut.size() - 3);
    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        size_t records;
    } cases[] = {
        {"version 2 record", versionTwo, 1},
        {"cut record", cut, 1},
        {"count too large",
         test::cratefulResponse(CratefulResponse::kClassName, std::vector{album(u"Good")}, 1000000),
         1},
        {"negative count",
         test::cratefulResponse(CratefulResponse::kClassName, std::vector{album(u"Good")}, -1), 0},
        {"answer version 2",
         [] {
             auto bytes = test::cratefulResponse(SongIdeasResponse::kClassName,
                                                 std::vector<CratefulSongEntry>(1));
             // The version byte comes after the two-byte length of the class name and the name
             // itself.
             bytes[2 + SongIdeasResponse::kClassName.size()] = 2;
             return bytes;
         }(),
         0},
        {"error answer", test::errorResponse(u"no ideas"), 0},
        {"other answer", test::artistResponse({}), 0},
    };
    for (const auto& c : cases) {
        const CratefulAnswer answer = readCratefulAnswer(c.answer);
        // Both lists are added up, so a record that landed in the wrong list would be counted as
        // well.
        EXPECT_EQ(answer.albums.size() + answer.songs.size(), c.records) << c.what;
        if (c.records == 1) {
            EXPECT_EQ(answer.albums[0].title, u"Good") << c.what;
        }
    }
    // Checked once after the loop, since the log gathers the messages of all cases.
    EXPECT_THAT(diagnostics(), HasSubstr("Exception in getCrateful"));
    EXPECT_THAT(diagnostics(), HasSubstr("no ideas"));
}

// No server address is set in this test, and the caller gets an empty answer rather than an
// exception.
TEST_F(CratefulTest, NoServerGivesNothing)
{
    const CratefulTextSeed seed(u"x");
    const CratefulSeed* seeds[] = {&seed};
    EXPECT_TRUE(getCrateful(client, seeds, 1, 1, false, 10).empty());
}

} // namespace
} // namespace sonavix
