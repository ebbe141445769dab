#include "library/GenreSetFilter.h"
#include "mix/Distance.h"
#include "mix/Measures.h"
#include "mix/MixAccumulator.h"
#include "mix/MixBuilder.h"
#include "mix/MixOrder.h"
#include "mix/MixService.h"
#include "platform/Random.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace sonavix;

namespace {

// One realistic library for every case here: clustered albums, near-duplicate recordings,
// unanalysed songs.
class SyntheticMix : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 3;
        options.nearDuplicates = 40;
        library_ = synthetic::makeSyntheticLibrary(options).release();
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }

    // Seeds that have a near-duplicate recording in the library, then other analysed songs.
    static std::vector<Song*> seeds(size_t count)
    {
        std::vector<Song*> result;
        for (size_t i = 0; i < library_->songCount() && result.size() < count; ++i) {
            Song* song = library_->songAt(i);
            if (song->isAnalysed() && hasCopy(*song))
                result.push_back(song);
        }
        for (size_t i = 0; result.size() < count; i += 97) {
            Song* song = library_->songAt(i % library_->songCount());
            if (song->isAnalysed() && std::find(result.begin(), result.end(), song) == result.end())
                result.push_back(song);
        }
        return result;
    }
    static bool hasCopy(const Song& song)
    {
        for (size_t i = 0; i < library_->songCount(); ++i) {
            const Song* other = library_->songAt(i);
            if (other != &song && isSameSong(song, *other) && other->isAnalysed())
                return true;
        }
        return false;
    }
    static void expectNoCopies(const std::vector<Song*>& mix)
    {
        for (size_t i = 0; i < mix.size(); ++i) {
            for (size_t j = i + 1; j < mix.size(); ++j) {
                EXPECT_FALSE(isSameSong(*mix[i], *mix[j]));
                if (mix[i]->print && mix[j]->print) {
                    EXPECT_FALSE(mix[j]->print.keysMatch(mix[i]->print) &&
                                 mix[j]->print.load()->isClose(*mix[i]->print.load()));
                }
            }
        }
    }

    static Library* library_;
};

Library* SyntheticMix::library_ = nullptr;

} // namespace

TEST_F(SyntheticMix, OneSeedMixesStartAtTheSeedGoOutwardAndHoldNoCopies)
{
    for (Song* seed : seeds(12)) {
        const std::vector<Song*> mix =
            mixSeeds(*library_, std::span<Song* const>(&seed, 1), {.size = 25}).songs;
        ASSERT_EQ(mix.size(), 25u);
        // The seed or a copy of its recording (at distance 0 too), never both.
        EXPECT_EQ(weightedDistance(*seed, *mix.front()), 0.0);
        for (size_t i = 1; i < mix.size(); ++i)
            EXPECT_LE(weightedDistance(*seed, *mix[i - 1]), weightedDistance(*seed, *mix[i]));
        expectNoCopies(mix);
    }
}

TEST_F(SyntheticMix, StyleMixesGoOutwardByTheStyleDistance)
{
    for (Song* seed : seeds(12)) {
        const Profile* profile = seed->groupProfile();
        if (!profile)
            continue;
        const std::vector<Song*> mix =
            mixSeeds(*library_, std::span<Song* const>(&seed, 1), {.style = 10, .size = 25}).songs;
        StyleMeasure measure(profile, 10, seed);
        for (size_t i = 1; i < mix.size(); ++i)
            EXPECT_LE(measure.distance(*mix[i - 1]), measure.distance(*mix[i]));
        expectNoCopies(mix);
    }
}

TEST_F(SyntheticMix, RequestMixesKeepTheBudgetAndTheFilter)
{
    const GenreSetFilter genre({library_->songAt(0)->genre});
    const std::vector<Song*> all = seeds(16);
    seedRandom(9);
    for (size_t first = 0; first + 4 <= all.size(); first += 4) {
        const std::span<Song* const> four(all.data() + first, 4);
        std::vector<Song*> mix =
            mixSeeds(*library_, four,
                     {.variety = 2, .size = 60, .unit = MixUnit::kMinutes, .pinSeeds = true})
                .songs;
        const int seconds = std::accumulate(
            mix.begin(), mix.end(), 0, [](int sum, const Song* s) { return sum + s->seconds; });
        EXPECT_LE(seconds, 3600);
        EXPECT_GT(seconds, 3000); // the pool of four hours is far from exhausted
        expectNoCopies(mix);

        mix = mixSeeds(*library_, four, {.filter = &genre, .size = 20, .unit = MixUnit::kMegabytes})
                  .songs;
        int64_t bytes = 0;
        for (const Song* song : mix) {
            EXPECT_EQ(song->genre, library_->songAt(0)->genre);
            bytes += song->size;
        }
        EXPECT_LE(bytes, 20 << 20);
    }
}

// A huge size in any unit ends at the cap, one seed or several; a cancelled mix takes nothing
// more.
TEST_F(SyntheticMix, RequestMixesStopAtTheSongCapAndWhenCancelled)
{
    const std::vector<Song*> all = seeds(4);
    const std::span<Song* const> one(all.data(), 1);
    struct Case {
        const char* name;
        std::span<Song* const> seeds;
        MixUnit unit;
    };
    const Case cases[] = {
        {"one seed, songs", one, MixUnit::kSongs},
        {"one seed, minutes", one, MixUnit::kMinutes},
        {"four seeds, songs", all, MixUnit::kSongs},
        {"four seeds, megabytes", all, MixUnit::kMegabytes},
    };
    for (const Case& c : cases) {
        MixRequest request{.style = 20, .size = 100000, .unit = c.unit};
        request.mostSongs = 150;
        const std::vector<Song*> mix = mixSeeds(*library_, c.seeds, request).songs;
        EXPECT_EQ(mix.size(), 150u) << c.name;
        expectNoCopies(mix);

        const std::atomic<bool> stop{true};
        request.cancel = &stop;
        EXPECT_TRUE(mixSeeds(*library_, c.seeds, request).songs.empty()) << c.name;
    }
}

TEST_F(SyntheticMix, MorphsAndOrdersKeepTheirPromises)
{
    const std::vector<Song*> list = seeds(20);
    std::vector<Song*> out;
    morphPlaylist(*library_, out, list, 0, false, nullptr);
    EXPECT_EQ(out.size(), list.size());
    for (const Song* song : out) {
        for (const Song* listed : list)
            EXPECT_FALSE(isSameSong(*song, *listed));
    }
    expectNoCopies(out);

    for (const int mode : {0, 1, 2, 3}) {
        std::vector<Song*> ordered = out;
        orderMix(ordered, static_cast<MixShape>(mode));
        std::vector<Song*> a = ordered, b = out;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}
