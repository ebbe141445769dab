/*
 * Checks how orderMix rearranges a finished list in place: at random, by alternating energy, or as
 * a chain of near or far neighbours. A chain starts from a random song, is built greedily and is
 * then improved by moving songs to the place findBestPlace gives. The helpers rebuild the greedy
 * stage and measure chains, so the result can be compared with its own starting point. That
 * comparison needs the generator seeded alike before both runs, because the test and orderMix must
 * draw the same numbers.
 */
#include "mix/Distance.h"
#include "mix/MixOrder.h"
#include "mix/Shuffle.h"
#include "platform/Random.h"
#include "tests/mix/MixSongs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

std::vector<Song*> songsAt(Library& library, std::initializer_list<int> positions)
{
    std::vector<Song*> songs;
    for (const int p : positions)
        songs.push_back(addSongAt(library, p));
    return songs;
}

// Adds up the distances between neighbours without closing the ring; lists of no or one song give
// 0. The distances are squared, so one step of 20 costs twice as much as two steps of 10.
double chainLength(const std::vector<Song*>& songs)
{
    double total = 0.0;
    for (size_t i = 1; i < songs.size(); ++i)
        total += weightedDistance(*songs[i - 1], *songs[i]);
    return total;
}

// The greedy chain from a given start, as the ordering builds it before improving it.
std::vector<Song*> greedyFrom(std::vector<Song*> songs, size_t start, bool nearest)
{
    // The list must not be empty. Swapping, rather than rotating, sends the former first song to
    // the start's old place, which affects how later ties fall.
    std::swap(songs[0], songs[start]);
    for (size_t i = 1; i + 1 < songs.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < songs.size(); ++j) {
            const double d = weightedDistance(*songs[i - 1], *songs[j]);
            const double b = weightedDistance(*songs[i - 1], *songs[best]);
            // The strict comparison keeps the earliest candidate when distances are equal.
            if (nearest ? d < b : d > b)
                best = j;
        }
        std::swap(songs[i], songs[best]);
    }
    return songs;
}

} // namespace

TEST(RandomPosition, CoversTheWholeList)
{
    seedRandom(1);
    std::vector<int> seen(7);
    for (int i = 0; i < 2000; ++i)
        ++seen.at(randomPosition(7));
    for (const int count : seen)
        EXPECT_NEAR(count, 2000 / 7, 60);
}

TEST(OrderMix, ShortListsAndUnknownModes)
{
    Library library;
    const std::vector<Song*> three = songsAt(library, {1, 2, 3});
    // Mode 4 is not one of the shapes; it is included because lists of no or one song must survive
    // any mode.
    for (int mode = 0; mode <= 4; ++mode) {
        std::vector<Song*> none;
        orderMix(none, static_cast<MixShape>(mode));
        EXPECT_TRUE(none.empty());
        std::vector<Song*> one{three[0]};
        orderMix(one, static_cast<MixShape>(mode));
        EXPECT_EQ(one, std::vector<Song*>{three[0]});
    }
    // A mode that is none of the four changes nothing, two songs included.
    for (const int mode : {-1, 4}) {
        // Ten seeds are tried, since a single run of an unwanted shuffle could leave the order
        // unchanged by luck.
        for (unsigned seed = 0; seed < 10; ++seed) {
            seedRandom(seed);
            std::vector<Song*> list = three;
            orderMix(list, static_cast<MixShape>(mode));
            EXPECT_EQ(list, three);
            std::vector<Song*> two{three[0], three[1]};
            orderMix(two, static_cast<MixShape>(mode));
            EXPECT_EQ(two, (std::vector<Song*>{three[0], three[1]}));
        }
    }
    // Two songs are shuffled whatever the mode: both orders come up.
    for (const int mode : {1, 2, 3}) {
        int swapped = 0;
        for (unsigned seed = 0; seed < 40; ++seed) {
            seedRandom(seed);
            std::vector<Song*> two{three[0], three[2]};
            orderMix(two, static_cast<MixShape>(mode));
            swapped += two[0] == three[2];
        }
        // A fair shuffle swaps about 20 times in 40, so the limits are wide and rule out an order
        // that is nearly fixed.
        EXPECT_GT(swapped, 5);
        EXPECT_LT(swapped, 35);
    }
}

TEST(OrderMix, RandomOrderKeepsTheSongsAndReachesEveryOrder)
{
    Library library;
    const std::vector<Song*> songs = songsAt(library, {1, 2, 3});
    std::vector<std::vector<Song*>> orders;
    seedRandom(5);
    for (int i = 0; i < 600; ++i) {
        std::vector<Song*> list = songs;
        orderMix(list, MixShape::kRandom);
        orders.push_back(list);
    }
    // Sorting compares pointers, so the order itself means nothing; it only brings equal lists
    // together. Each run of equal lists is then one count, and six counts mean that all 3! orders
    // came up.
    std::sort(orders.begin(), orders.end());
    std::vector<size_t> counts;
    for (auto it = orders.begin(); it != orders.end();) {
        const auto next = std::upper_bound(it, orders.end(), *it);
        counts.push_back(static_cast<size_t>(next - it));
        it = next;
    }
    ASSERT_EQ(counts.size(), 6u);
    for (const size_t count : counts)
        EXPECT_NEAR(static_cast<double>(count), 100.0, 35.0);
}

TEST(OrderMix, EnergyAlternatesTheUpperAndLowerHalf)
{
    Library library;
    std::vector<Song*> songs;
    for (const int key : {30, 10, 50, 20, 40}) {
        FileSong* song = addSongAt(library, 0);
        // The key is the sum of values 12, 23, 25 and 32.
        song->values[12] = static_cast<int16_t>(key - 3);
        song->values[23] = 1;
        song->values[25] = 1;
        song->values[32] = 1;
        songs.push_back(song);
    }
    auto keyOf = [](const Song* s) { return s->values[12] + 3; };
    for (unsigned seed = 0; seed < 10; ++seed) {
        seedRandom(seed);
        std::vector<Song*> list = songs;
        orderMix(list, MixShape::kEnergy);
        std::vector<int> upper{keyOf(list[0]), keyOf(list[2]), keyOf(list[4])};
        std::vector<int> lower{keyOf(list[1]), keyOf(list[3])};
        // Songs within a half may come in any order, so both halves are sorted before comparing.
        // With five songs the upper half has three and takes the first and last places.
        std::sort(upper.begin(), upper.end());
        std::sort(lower.begin(), lower.end());
        EXPECT_EQ(upper, (std::vector<int>{30, 40, 50}));
        EXPECT_EQ(lower, (std::vector<int>{10, 20}));
    }
}

TEST(FindBestPlace, FindsTheGapThatFitsAndPrefersTheEarliest)
{
    Library library;
    // 0 10 20 [5] 30 40: the song at 5 fits between 0 and 10.
    std::vector<Song*> chain = songsAt(library, {0, 10, 20, 5, 30, 40});
    // In units of 0.6155^2, placing 5 between 0 and 10 adds 25 + 25 - 100 = -50. Because distances
    // are squared, an insertion can shorten the chain.
    EXPECT_EQ(findBestPlace(chain, 3, true), 1u);
    // Where it is it already fits best; for a farthest chain 30 belongs between 0 and 10.
    std::vector<Song*> line = songsAt(library, {0, 10, 20, 30});
    EXPECT_EQ(findBestPlace(line, 2, true), 2u);
    // Between 0 and 10 the song at 30 adds 900 + 400 - 100 = 1200, against 900 in front, 400
    // between 10 and 20, and 100 at the end.
    EXPECT_EQ(findBestPlace(line, 3, false), 1u);
    // All songs alike: every cost is 0 and the first place wins.
    std::vector<Song*> alike = songsAt(library, {7, 7, 7, 7});
    for (size_t k = 0; k < alike.size(); ++k)
        EXPECT_EQ(findBestPlace(alike, k, true), 0u);
}

TEST(OrderMix, ChainsAreNeverWorseThanTheirGreedyStart)
{
    Library library;
    std::vector<Song*> songs;
    for (int i = 0; i < 40; ++i) {
        // The remainders scatter the songs over two components in a repeatable way, so that the
        // greedy chain is not simply a walk along a line.
        FileSong* song = addSongAt(library, (i * 7919) % 613 - 300);
        song->values[1] = static_cast<int16_t>((i * 104729) % 211);
        songs.push_back(song);
    }
    for (const bool nearest : {true, false}) {
        for (unsigned seed = 0; seed < 20; ++seed) {
            seedRandom(seed);
            // This draw stands for the first one orderMix makes, the choice of the start. Seeding
            // again below makes orderMix begin with the same song; otherwise the two chains could
            // not be compared.
            const size_t start = randomPosition(songs.size());
            const std::vector<Song*> greedy = greedyFrom(songs, start, nearest);
            seedRandom(seed);
            std::vector<Song*> list = songs;
            orderMix(list, nearest ? MixShape::kNearestChain : MixShape::kFarthestChain);
            if (nearest)
                EXPECT_LE(chainLength(list), chainLength(greedy));
            else
                EXPECT_GE(chainLength(list), chainLength(greedy));
            // Sorted copies must match, which shows that no song was lost or doubled while places
            // were exchanged.
            std::vector<Song*> a = list, b = songs;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
    }
}

TEST(OrderMix, NearestChainOfALineRunsAlongIt)
{
    Library library;
    const std::vector<Song*> songs = songsAt(library, {40, 0, 30, 10, 20});
    // The seed fixes the random start and the later draws, so the run can be repeated.
    seedRandom(2);
    std::vector<Song*> list = songs;
    orderMix(list, MixShape::kNearestChain);
    // The shortest chain through points on a line visits them in order, either way.
    std::vector<int> positions;
    for (const Song* song : list)
        positions.push_back(song->values[0]);
    const bool up = std::is_sorted(positions.begin(), positions.end());
    const bool down = std::is_sorted(positions.rbegin(), positions.rend());
    EXPECT_TRUE(up || down) << ::testing::PrintToString(positions);
}

TEST(OrderMix, AlikeSongsAreOnlyExchangedWithTheFirst)
{
    // Every distance is 0: the greedy chain keeps the order after the start, every place
    // search answers 0, so each random draw k > 0 exchanges songs k and 0 and only draws of
    // 0 are fruitless.
    Library library;
    const std::vector<Song*> songs = songsAt(library, {5, 5, 5, 5, 5, 5});
    seedRandom(4);
    std::vector<Song*> expected = songs;
    // The replay makes its draws in the same sequence as orderMix: first the start, then one per
    // pass. An extra draw on either side would shift all that follow.
    std::swap(expected[0], expected[randomPosition(expected.size())]);
    int fruitless = 0;
    // The improvement ends after ten fruitless draws in a row or after 200 passes. With six songs
    // a draw of 0 has a chance of 1 in 6, so the pass limit is almost certain to end it.
    for (int pass = 0; pass < 200; ++pass) {
        const size_t k = randomPosition(expected.size());
        if (k != 0) {
            std::swap(expected[0], expected[k]);
            fruitless = 0;
        } else if (++fruitless == 10) {
            break;
        }
    }
    seedRandom(4);
    std::vector<Song*> list = songs;
    orderMix(list, MixShape::kNearestChain);
    EXPECT_EQ(list, expected);
}
