/*
 * Offers songs one at a time to a MixAccumulator or a MorphPicker and checks both the answers and
 * the accepted list. An answer of true means the search may go on, whether the song was taken,
 * missed or refused, and false means it should stop. The accumulator spends a budget song by song,
 * while the picker takes one song and then stays done until the caller clears the flag. Both
 * compare a new song with those accepted before, so the order of the offers decides which copy
 * gets in.
 */
#include "mix/MixAccumulator.h"
#include "platform/Random.h"
#include "tests/mix/MixSongs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// Songs of distinct titles by one artist, with the given lengths (or sizes).
std::vector<FileSong*> songsOfLength(Library& library, std::initializer_list<int> lengths)
{
    std::vector<FileSong*> songs;
    for (const int length : lengths) {
        FileSong* song = addSongAt(library, 0);
        // One number serves as length and size, so a table row can be in minutes or in bytes. A
        // byte cost such as 1 << 19 does not fit 16 bits, which does no harm because those rows
        // are measured by size.
        song->seconds = static_cast<int16_t>(length);
        song->size = length;
        songs.push_back(song);
    }
    return songs;
}

} // namespace

TEST(MixAccumulator, BudgetsAndMisses)
{
    struct Case {
        const char* name;
        int32_t amount;
        MixUnit unit;
        std::initializer_list<int> costs;
        std::vector<bool> answers;
        size_t taken;
    };
    // Sixty minutes are 3600 seconds: 4000 is a miss, 0 and 3000 are taken, and 600 uses up the
    // rest, so the last answer is false although that song is taken. In the tenth-miss row five
    // misses come before the 30-second song and five after it; taking a song does not reset the
    // count.
    const Case cases[] = {
        {"twelve songs",
         12,
         MixUnit::kSongs,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {true, true, true, true, true, true, true, true, true, true, true, false},
         12},
        {"a long song is a miss, a silent one is taken",
         60,
         MixUnit::kMinutes,
         {4000, 0, 3000, 600},
         {true, true, true, false},
         3},
        {"tenth miss stops though songs were taken between",
         1,
         MixUnit::kMinutes,
         {100, 100, 100, 100, 100, 30, 100, 100, 100, 100, 100},
         {true, true, true, true, true, true, true, true, true, true, false},
         1},
        {"bytes",
         1,
         MixUnit::kMegabytes,
         {1 << 19, (1 << 20) - 1, 1 << 19},
         {true, true, false},
         2},
        {"unknown unit stops at once", 10, static_cast<MixUnit>(3), {1}, {false}, 0},
        {"a negative length costs nothing", 1, MixUnit::kMinutes, {-30000, 60}, {true, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        MixAccumulator mix(c.amount, c.unit);
        std::vector<bool> answers;
        for (FileSong* song : songsOfLength(library, c.costs))
            answers.push_back(mix.accept(*song));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(mix.accepted.size(), c.taken);
    }
}

TEST(MixAccumulator, BudgetInUnits)
{
    EXPECT_EQ(MixAccumulator(12, MixUnit::kSongs).budgetLeft, 12);
    EXPECT_EQ(MixAccumulator(60, MixUnit::kMinutes).budgetLeft, 3600);
    EXPECT_EQ(MixAccumulator(10, MixUnit::kMegabytes).budgetLeft, 10485760);
    // Past 2047 megabytes the byte count no longer fits 32 bits; the budget is wider.
    EXPECT_EQ(MixAccumulator(4096, MixUnit::kMegabytes).budgetLeft, int64_t{4096} << 20);
}

TEST(MixAccumulator, VarietySkipsAtRandomButNeverPinnedSongs)
{
    EXPECT_EQ(varietySkipProbability(0), 0.0);
    EXPECT_EQ(varietySkipProbability(1), 0.5);
    EXPECT_EQ(varietySkipProbability(3), 0.75);

    Library library;
    std::vector<FileSong*> songs;
    // Titles must differ, because a second song with the same artist and title is refused and
    // would lower the count without any random skip. The last character runs on past '9' from song
    // 1000: song 1234 is "T43<".
    for (int i = 0; i < 2000; ++i)
        songs.push_back(addSongAt(library, 0,
                                  {.title = u"T" + std::u16string(1, u'0' + i % 10) +
                                            std::u16string(1, u'0' + i / 10 % 10) +
                                            std::u16string(1, u'0' + i / 100)}));
    seedRandom(11);
    // The budget is larger than the 2000 offers, so it cannot run out, and accept has to answer
    // true for skipped songs as well.
    MixAccumulator mix(5000, MixUnit::kSongs);
    mix.skipProbability = varietySkipProbability(1);
    mix.pinned.assign(songs.begin(), songs.begin() + 100);
    for (FileSong* song : songs)
        ASSERT_TRUE(mix.accept(*song));
    EXPECT_EQ(std::vector<Song*>(mix.accepted.begin(), mix.accepted.begin() + 100), mix.pinned);
    // The 1900 songs that are not pinned pass with probability 0.5, which gives 950 with a
    // standard deviation of about 22.
    EXPECT_NEAR(static_cast<double>(mix.accepted.size() - 100), 950.0, 80.0);

    // Without variety the same offer gives the same mix.
    MixAccumulator first(50, MixUnit::kSongs), second(50, MixUnit::kSongs);
    // The offers go on after the budget is spent and the answers are ignored; the size of 50 shows
    // that late offers add nothing.
    for (FileSong* song : songs) {
        first.accept(*song);
        second.accept(*song);
    }
    EXPECT_EQ(first.accepted, second.accepted);
    EXPECT_EQ(first.accepted.size(), 50u);
}

TEST(MixAccumulator, RefusesASecondCopyByPrintOrByArtistAndTitle)
{
    Library library;
    FileSong* original = addSongAt(library, 0, {.title = u"Blue"});
    givePrint(*original, makePrint(1));
    FileSong* samePrint = addSongAt(library, 0, {.title = u"Other title"});
    givePrint(*samePrint, makePrint(1, {9, 8, 7, 1}));
    FileSong* twoKeys = addSongAt(library, 0, {.title = u"Third title"});
    givePrint(*twoKeys, makePrint(1, {9, 8, 2, 3}));
    FileSong* sameTitle = addSongAt(library, 0, {.title = u"BLUE"});
    FileSong* otherArtist = addSongAt(library, 0, {.title = u"Blue", .artist = u"Someone"});

    MixAccumulator mix(10, MixUnit::kSongs);
    // Refused copies answer true too: a duplicate does not end the search. The second song differs
    // in title, so its print alone must refuse it, and the fourth is given no print, so there the
    // title decides.
    for (FileSong* song : {original, samePrint, twoKeys, sameTitle, otherArtist})
        EXPECT_TRUE(mix.accept(*song));
    // Two shared key bytes are not enough for the same recording.
    EXPECT_EQ(mix.accepted, (std::vector<Song*>{original, twoKeys, otherArtist}));
}

TEST(IsSameSong, ComparesArtistRecordAndTitleByNameRules)
{
    struct Case {
        std::u16string a, b;
        bool sameArtist, expected;
    };
    const Case cases[] = {
        {u"Hello", u"HELLO", true, true},
        {u"Caf\u00e9 del Mar", u"cafe  del mar", true, true},
        {u"Don't Stop!", u"Dont Stop", true, true},
        // A leading article is part of the title here: not the same song.
        {u"The Wall", u"Wall", true, false},
        {u"Hello", u"Hello", false, false},
        {u"Hello", u"Hello there", true, false},
    };
    for (const Case& c : cases) {
        Library library;
        FileSong* a = addSongAt(library, 0, {.title = c.a});
        FileSong* b =
            addSongAt(library, 0, {.title = c.b, .artist = c.sameArtist ? u"Artist" : u"Other"});
        EXPECT_EQ(isSameSong(*a, *b), c.expected) << std::string(c.a.begin(), c.a.end());
    }
}

TEST(MorphPicker, TakesOneSongPerSearchAndNeverACopyOfASeed)
{
    Library library;
    FileSong* seed = addSongAt(library, 0, {.title = u"Seed"});
    givePrint(*seed, makePrint(1));
    FileSong* copy = addSongAt(library, 0, {.title = u"Copy"});
    givePrint(*copy, makePrint(1));
    FileSong* sameTitle = addSongAt(library, 0, {.title = u"seed"});
    FileSong* fresh = addSongAt(library, 0, {.title = u"Fresh"});
    FileSong* freshCopy = addSongAt(library, 0, {.title = u"Fresh"});
    FileSong* other = addSongAt(library, 0, {.title = u"Other"});

    MorphPicker picker;
    EXPECT_FALSE(picker.accept(*fresh)); // starts done
    picker.seeds = {seed};
    picker.done = false;
    for (FileSong* song : {seed, copy, sameTitle})
        EXPECT_TRUE(picker.accept(*song));
    EXPECT_TRUE(picker.accepted.empty());
    EXPECT_FALSE(picker.accept(*fresh));
    EXPECT_FALSE(picker.accept(*other));
    // The caller clears done before each new search. The accepted list stays, which is how the
    // copy of an earlier pick is recognised.
    picker.done = false;
    EXPECT_TRUE(picker.accept(*freshCopy)); // a copy of an earlier pick
    EXPECT_FALSE(picker.accept(*other));
    EXPECT_EQ(picker.accepted, (std::vector<Song*>{fresh, other}));
}
