/*
 * Builds mixes from small libraries whose songs lie on a line and compares the result with the
 * expected positions. Requests go through mixNearSong, mixByMeasure or mixSeeds, which offer songs
 * nearest first to an accumulator, or through morphPlaylist, which replaces listed songs by
 * neighbours. Since plain distance grows with the square of the gap in component 0, the expected
 * order can be read off the positions. Tests that depend on chance seed the random generator just
 * before the request.
 */
#include "library/GenreSetFilter.h"
#include "mix/Distance.h"
#include "mix/Measures.h"
#include "mix/MixAccumulator.h"
#include "mix/MixBuilder.h"
#include "mix/MixService.h"
#include "platform/Random.h"
#include "tests/mix/MixSongs.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// A library of songs on a line; positions() reads a mix back as positions.
class LineLibrary : public ::testing::Test {
protected:
    // The position is also kept as a label for reading mixes back. It does not follow later
    // changes to the song's values, so a test may move a song in other components and still find
    // it by its first position.
    FileSong* at(int position, SongDraft draft = {})
    {
        FileSong* song = addSongAt(library, position, draft);
        position_[song] = position;
        return song;
    }
    std::vector<int> positions(const std::vector<Song*>& mix) const
    {
        std::vector<int> result;
        // Looking up with at() throws for a song that was not added through the fixture, instead
        // of quietly reporting position 0.
        for (const Song* song : mix)
            result.push_back(position_.at(song));
        return result;
    }
    // Runs a single-seed search straight into an accumulator, without variety, style or pinned
    // seeds; request() takes the longer way through mixSeeds.
    std::vector<int> mixNear(const Song& seed, int32_t amount, MixUnit unit = MixUnit::kSongs,
                             const GenreSetFilter* filter = nullptr)
    {
        MixAccumulator mix(amount, unit);
        mixNearSong(library, filter, seed, mix);
        return positions(mix.accepted);
    }
    std::vector<int> request(std::vector<Song*> seeds, int32_t size, int variety = 0, int style = 0,
                             MixUnit unit = MixUnit::kSongs, bool pin = false,
                             const GenreSetFilter* filter = nullptr)
    {
        return positions(mixSeeds(library, seeds,
                                  {.filter = filter,
                                   .style = style,
                                   .variety = variety,
                                   .size = size,
                                   .unit = unit,
                                   .pinSeeds = pin})
                             .songs);
    }

    Library library;
    std::map<const Song*, int> position_;
};

} // namespace

TEST_F(LineLibrary, NearestSongsComeFirstStartingWithTheSeed)
{
    FileSong* seed = at(0);
    for (const int p : {5, -3, 8, 1, -10, 20})
        at(p);
    EXPECT_EQ(mixNear(*seed, 5), (std::vector<int>{0, 1, -3, 5, 8}));
    // A size beyond the seven songs in the library gives them all, still in order of distance.
    EXPECT_EQ(request({seed}, 100), (std::vector<int>{0, 1, -3, 5, 8, -10, 20}));
}

TEST_F(LineLibrary, SongsAtOrPastTheCutOffAreNeverOffered)
{
    FileSong* seed = at(0);
    seed->values.fill(-32768);
    FileSong* near = at(1);
    near->values.fill(-32000);
    FileSong* far = at(2);
    far->values.fill(32767);
    ASSERT_GT(weightedDistance(*seed, *far), kDistanceCutoff);
    EXPECT_EQ(mixNear(*seed, 10), (std::vector<int>{0, 1}));

    // The exclusion value of a measure is past it too.
    SongSetMeasure measure(library);
    measure.targets = {seed};
    measure.excluded = {near};
    // The budget of 10 songs is more than the library holds, so whatever is absent from the mix
    // was kept out by its distance.
    MixAccumulator mix(10, MixUnit::kSongs);
    mixByMeasure(library, nullptr, measure, mix);
    EXPECT_EQ(positions(mix.accepted), (std::vector<int>{0}));
}

TEST_F(LineLibrary, VarietyZeroTakesScoreOrderAndHigherVarietySkips)
{
    FileSong* seed = at(0);
    std::vector<int> scoreOrder{0};
    for (int p = 1; p <= 60; ++p) {
        at(p);
        scoreOrder.push_back(p);
    }
    scoreOrder.resize(10);
    EXPECT_EQ(request({seed}, 10, 0), scoreOrder);

    seedRandom(3);
    const std::vector<int> varied = request({seed}, 10, 3, 0, MixUnit::kSongs, true);
    ASSERT_EQ(varied.size(), 10u);
    EXPECT_EQ(varied.front(), 0); // a pinned seed is never skipped
    EXPECT_TRUE(std::is_sorted(varied.begin(), varied.end()));
    // Variety 3 skips with probability 0.75, so the nine songs after the seed use up about 36
    // candidates on average. Skipping does not reorder, hence the mix is still sorted.
    EXPECT_GT(varied.back(), 20); // three in four songs are passed over
    // The same random sequence gives the same mix.
    seedRandom(3);
    EXPECT_EQ(request({seed}, 10, 3, 0, MixUnit::kSongs, true), varied);
}

TEST_F(LineLibrary, ASecondCopyOfASongNeverEnters)
{
    FileSong* seed = at(0, {.title = u"Seed"});
    givePrint(*seed, makePrint(1));
    givePrint(*at(1, {.title = u"Live"}), makePrint(1));               // same recording
    at(2, {.title = u"seed"});                                         // same artist and title
    at(3, {.title = u"Seed", .artist = u"Another"});                   // another artist's song
    givePrint(*at(4, {.title = u"Near"}), makePrint(1, {9, 8, 1, 2})); // two key bytes only
    // This repeats the title of position 4, not that of the seed: a candidate is compared with
    // what the mix already holds.
    at(5, {.title = u"Near"});
    EXPECT_EQ(mixNear(*seed, 10), (std::vector<int>{0, 3, 4}));
}

TEST_F(LineLibrary, BudgetsInMinutesAndMegabytes)
{
    FileSong* seed = at(0, {.seconds = 200});
    at(1, {.seconds = 500}); // does not fit what is left: a miss
    at(2, {.seconds = 300});
    at(3, {.seconds = 100}); // uses the budget up exactly
    at(4, {.seconds = 1});
    // Ten minutes are 600 seconds: 200 leaves 400, 500 is a miss, 300 leaves 100 and 100 leaves 0,
    // so the song of one second comes too late.
    EXPECT_EQ(request({seed}, 10, 0, 0, MixUnit::kMinutes), (std::vector<int>{0, 2, 3}));

    // Library indexes follow the order of adding and so equal the positions here. Of 6291456
    // bytes, 2000000 are taken, 5000000 miss, then 3000000 and 1000000 are taken, which leaves
    // room for the last song of one byte.
    for (size_t i = 0; i < 4; ++i)
        library.songAt(i)->size = library.songAt(i)->seconds * 10000;
    library.songAt(4)->size = 1;
    EXPECT_EQ(request({seed}, 6, 0, 0, MixUnit::kMegabytes), (std::vector<int>{0, 2, 3, 4}));
}

TEST_F(LineLibrary, TheTenthSongThatDoesNotFitEndsTheMix)
{
    FileSong* seed = at(0, {.seconds = 30});
    for (int p = 1; p <= 10; ++p)
        at(p, {.seconds = 100});
    at(11, {.seconds = 10});
    // The seed leaves 30 of 60 seconds. Positions 1 to 10 are ten misses, so position 11 is not
    // reached although it would fit. Shortening position 10 leaves nine misses, and both last
    // songs enter.
    EXPECT_EQ(mixNear(*seed, 1, MixUnit::kMinutes), (std::vector<int>{0}));
    library.songAt(10)->seconds = 10;
    EXPECT_EQ(mixNear(*seed, 1, MixUnit::kMinutes), (std::vector<int>{0, 10, 11}));
}

TEST_F(LineLibrary, FilterAndExclusionKeepSongsOutSeedsIncluded)
{
    FileSong* seed = at(0, {.genre = u"Jazz"});
    at(1, {.genre = u"Rock"});
    at(2, {.genre = u"Jazz"});
    FileSong* hidden = at(3, {.genre = u"Rock"});
    hidden->flags |= SongFlag::kExcluded;
    at(4, {.genre = u"Rock"});
    const GenreSetFilter rock({library.findGenre(u"Rock")});
    EXPECT_EQ(mixNear(*seed, 10, MixUnit::kSongs, &rock), (std::vector<int>{1, 4}));
    // Pinning protects a seed from random skips but not from the filter: the Jazz seed stays out
    // here as well.
    EXPECT_EQ(request({seed}, 10, 0, 0, MixUnit::kSongs, true, &rock), (std::vector<int>{1, 4}));
    const GenreSetFilter all;
    EXPECT_EQ(mixNear(*seed, 10, MixUnit::kSongs, &all), (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(LineLibrary, AnUnanalysedSeedSeedsButIsNotOffered)
{
    FileSong* seed = at(0);
    // The seed keeps its values, so distances from it can still be measured; without the flag it
    // is just not a candidate itself.
    seed->flags &= ~SongFlag::kAnalysed;
    at(-2);
    at(1);
    EXPECT_EQ(mixNear(*seed, 10), (std::vector<int>{1, -2}));
}

TEST_F(LineLibrary, StyleWeighsByTheSeedsGroupProfile)
{
    // Component 0 is the line; component 1 a second direction.
    FileSong* seed = at(0, {.album = u"Record"});
    at(10, {.album = u"Record"});
    FileSong* across = at(1, {.album = u"Record"});
    across->values[0] = 0;
    across->values[1] = 3;
    // Without a group profile style changes nothing.
    EXPECT_EQ(request({seed}, 10, 0, 10), (std::vector<int>{0, 1, 10}));

    auto profile = std::make_unique<Profile>();
    profile->value[0] = 1.0;
    profile->value[1] = 10.0; // the album stands out in the second direction
    seed->album()->setProfile(std::move(profile));
    EXPECT_EQ(request({seed}, 10, 0, 0), (std::vector<int>{0, 1, 10}));
    // With weights 1 and 10 the song at 10 scores (10 x 1)^2 = 100 and the one across (3 x 10)^2 =
    // 900, which turns the plain order round.
    EXPECT_EQ(request({seed}, 10, 0, 10), (std::vector<int>{0, 10, 1}));
}

TEST_F(LineLibrary, SeveralSeedsPoolTheirNeighbourhoods)
{
    FileSong* left = at(0);
    FileSong* right = at(1000);
    for (int p = 1; p <= 20; ++p) {
        at(p);
        at(1000 + p);
    }
    seedRandom(8);
    const std::vector<int> mix = request({left, right}, 10);
    ASSERT_EQ(mix.size(), 10u);
    // Each seed contributes its ten nearest songs, itself included: 0 to 9 and 1000 to 1009. The
    // ten songs of the mix must come from these twenty, with some from either side.
    const auto fromLeft = std::count_if(mix.begin(), mix.end(), [](int p) { return p <= 9; });
    const auto fromRight =
        std::count_if(mix.begin(), mix.end(), [](int p) { return p >= 1000 && p <= 1009; });
    EXPECT_EQ(fromLeft + fromRight, 10);
    EXPECT_GT(fromLeft, 0);
    EXPECT_GT(fromRight, 0);

    // Overlapping neighbourhoods pool a song twice; the mix takes it once.
    std::vector<int> overlapping = request({left, library.songAt(2)}, 30);
    // The second seed is the song at 1, added third. Both seeds have the same 30 nearest songs, 0
    // to 20 and 1000 to 1008, so a full mix needs all of them once.
    EXPECT_EQ(overlapping.size(), 30u);
    std::sort(overlapping.begin(), overlapping.end());
    EXPECT_EQ(std::adjacent_find(overlapping.begin(), overlapping.end()), overlapping.end());

    EXPECT_TRUE(request({}, 10).empty());
}

TEST_F(LineLibrary, MorphReplacesEachSongByAnUnlistedNeighbour)
{
    FileSong* a = at(0);
    FileSong* b = at(100);
    FileSong* c = at(200);
    FileSong* unanalysed = at(300);
    unanalysed->flags &= ~SongFlag::kAnalysed;
    at(3);
    at(101);
    at(198);
    at(199, {.title = a->title}); // a copy of a listed song by artist and title
    at(4);
    at(301);
    const std::vector<Song*> list{a, b, c, unanalysed};
    // The output starts with a stale entry to show that earlier contents are replaced, not added
    // to.
    std::vector<Song*> out{a};
    morphPlaylist(library, out, list, 0, false, nullptr);
    // The song at 199 is nearest to 200 but copies a listed title, so 198 is taken. The unanalysed
    // song gets no replacement, and 301 stays unused.
    EXPECT_EQ(positions(out), (std::vector<int>{3, 101, 198}));
}

TEST_F(LineLibrary, MorphNeverPicksASongTwice)
{
    FileSong* x = at(0);
    FileSong* y = at(2);
    at(1);
    at(5);
    const std::vector<Song*> pair{x, y};
    std::vector<Song*> out;
    morphPlaylist(library, out, pair, 0, false, nullptr);
    // Position 1 is nearest to both songs. The first one takes it, and the second must go on to 5,
    // since 0 is itself listed.
    EXPECT_EQ(positions(out), (std::vector<int>{1, 5}));
}

TEST_F(LineLibrary, MorphWithStyleWeighsByTheListProfile)
{
    // Standardised values equal raw values, so the list profile is (1, 500) over components
    // 0 and 1: the list stands out in component 1, and moves along it count most.
    library.statistics().deviations.fill(1.0);
    FileSong* first = at(0);
    FileSong* second = at(2);
    second->values[1] = 1000;
    FileSong* alongFirst = at(3);
    // Several songs share a position in this test, so the results are compared as pointers and not
    // through positions().
    FileSong* acrossFirst = at(0);
    acrossFirst->values[1] = 2;
    FileSong* acrossSecond = at(2);
    acrossSecond->values[1] = 1003;
    FileSong* alongSecond = at(5);
    alongSecond->values[1] = 1000;
    const std::vector<Song*> list{first, second};

    std::vector<Song*> out;
    morphPlaylist(library, out, list, 0, false, nullptr);
    EXPECT_EQ(out, (std::vector<Song*>{acrossFirst, acrossSecond}));
    morphPlaylist(library, out, list, 10, false, nullptr);
    // Under the list profile a gap of 3 in component 0 costs (3 x 1)^2 = 9, while a gap of 2 in
    // component 1 costs (2 x 500)^2 = 1000000.
    EXPECT_EQ(out, (std::vector<Song*>{alongFirst, alongSecond}));
    // With their own profiles (none here) the songs fall back to the plain distance.
    morphPlaylist(library, out, list, 10, true, nullptr);
    EXPECT_EQ(out, (std::vector<Song*>{acrossFirst, acrossSecond}));
}
