// The mix engine on synthetic libraries of 1,000, 10,000 and 100,000 songs, one thread, each
// library built once outside the timed region: statistics, one-seed mixes of 25 songs, a
// four-seed mix of an hour, a morph of 25 songs and the chain orders.
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "library/Library.h"
#include "mix/MixAccumulator.h"
#include "mix/MixBuilder.h"
#include "mix/MixOrder.h"
#include "mix/MixService.h"
#include "platform/Random.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sonavix;

namespace {

// Knows three sizes: whatever is neither 1000 nor 10000 is called 100k.
const char* sizeName(int songs)
{
    return songs == 1000 ? "1k" : songs == 10000 ? "10k" : "100k";
}

// All operations of one size work on this same mutable instance, including the statistics update.
// The map owns it until the program ends, so the operations below can hold plain references to it.
Library& libraryOf(int songs)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto& library = libraries[songs];
    if (!library) {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 7;
        options.songs = songs;
        options.artists = songs / 12;
        options.albums = songs / 10;
        library = synthetic::makeSyntheticLibrary(options);
    }
    return *library;
}

// Analysed songs spread over the library, a different seed for each run.
std::vector<Song*> seedSongs(const Library& library, size_t count)
{
    std::vector<Song*> seeds;
    // Runs until count songs are found, so the library needs at least one analysed song. If count
    // exceeds the analysed songs, the walk wraps round and the result holds repeats.
    for (size_t i = 0; seeds.size() < count; ++i) {
        // 7919 is prime, so unless the song count is a multiple of it, the walk visits every song
        // once before repeating. With 1000 songs it starts at 0, 919, 838.
        Song* song = library.songAt(i * 7919 % library.songCount());
        if (song->isAnalysed())
            seeds.push_back(song);
    }
    return seeds;
}

using sonavix::bench::GrowthOperation;

// The library is fetched, and built if need be, while the operation is made; running the operation
// then costs the update alone.
GrowthOperation updateStatisticsOperation(int songs)
{
    Library& library = libraryOf(songs);
    return {[&library] { library.updateStatistics(); }};
}

// Mixes from seedCount seeds at a time, taken in turn from 64 seeds spread over the library.
GrowthOperation seedMixOperation(int songs, size_t seedCount, int variety, int style, int32_t size,
                                 MixUnit unit)
{
    Library& library = libraryOf(songs);
    // The operation outlives this call, so it shares ownership of the seeds and of the position;
    // copies of it advance the same position.
    auto seeds = std::make_shared<const std::vector<Song*>>(seedSongs(library, 64));
    auto next = std::make_shared<size_t>(0);
    // Seeded once per operation, not per mix: successive mixes go on through one random sequence,
    // and a newly made operation starts it again.
    seedRandom(1);
    return {[&library, seeds, next, seedCount, variety, style, size, unit] {
        // The window must not run past the 64 seeds, so seedCount has to divide 64. With 4 the
        // starts are 0, 4, up to 60, then (60 + 4) % 64 = 0; with 3 a window starting at 63 would
        // reach beyond the end.
        const std::span<Song* const> chosen(seeds->data() + *next, seedCount);
        *next = (*next + seedCount) % seeds->size();
        const SeedMix mix = mixSeeds(
            library, chosen,
            {.style = style, .variety = variety, .size = size, .unit = unit, .pinSeeds = true});
        benchmark::DoNotOptimize(mix.songs.data());
    }};
}

// Fixes the parameters to match the plain mix_one_seed benchmark, leaving the song count as the
// one argument, which is the form registerGrowth is given.
GrowthOperation oneSeedMixOperation(int songs)
{
    return seedMixOperation(songs, 1, 0, 0, 25, MixUnit::kSongs);
}

// The size of 60 counts minutes here, not songs. Four seeds at a time give 16 different groups
// before the first returns.
GrowthOperation requestMixOperation(int songs)
{
    return seedMixOperation(songs, 4, 1, 0, 60, MixUnit::kMinutes);
}

// Every run morphs the same 25 songs, unlike the seed mixes, which move on to other seeds. The
// output vector is kept between runs too, so storage it has already grown can be used again.
GrowthOperation morphOperation(int songs)
{
    Library& library = libraryOf(songs);
    auto list = std::make_shared<const std::vector<Song*>>(seedSongs(library, 25));
    auto out = std::make_shared<std::vector<Song*>>();
    return {[&library, list, out] {
        morphPlaylist(library, *out, *list, 0, false, nullptr);
        benchmark::DoNotOptimize(out->data());
    }};
}

// Makes the operation when the benchmark runs rather than when it is registered, so each call
// starts again from the first seed and the same random state.
void seedMix(benchmark::State& state, int songs, size_t seedCount, int variety, int style,
             int32_t size, MixUnit unit)
{
    sonavix::bench::runOperation(state,
                                 seedMixOperation(songs, seedCount, variety, style, size, unit));
}

void chainOrder(benchmark::State& state, int count, MixShape shape)
{
    const std::vector<Song*> songs =
        seedSongs(libraryOf(sonavix::bench::sized(100000, 1000)), static_cast<size_t>(count));
    seedRandom(1);
    for (auto _ : state) {
        // orderMix works on the list it is given, so each pass takes a new copy; otherwise later
        // passes would be ordering a list that is already ordered. The copy is timed, but it moves
        // only pointers.
        std::vector<Song*> list = songs;
        orderMix(list, shape);
        benchmark::DoNotOptimize(list.data());
    }
}

void registerAll()
{
    for (const int songs : sonavix::bench::sizes({1000, 10000, 100000})) {
        const std::string size = sizeName(songs);
        benchmark::RegisterBenchmark(("update_statistics_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, updateStatisticsOperation,
                                     songs)
            ->Unit(benchmark::kMillisecond);
        // Zero values add nothing to the name, so the four combinations at 10k are
        // mix_one_seed_10k, then the same with _style10, with _variety3 and with
        // _variety3_style10.
        for (const int variety : {0, 3}) {
            for (const int style : {0, 10}) {
                std::string name = "mix_one_seed_" + size;
                if (variety)
                    name += "_variety3";
                if (style)
                    name += "_style10";
                benchmark::RegisterBenchmark(name.c_str(), seedMix, songs, 1, variety, style, 25,
                                             MixUnit::kSongs)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        benchmark::RegisterBenchmark(("mix_request_4seeds_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, requestMixOperation, songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("mix_morph25_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, morphOperation, songs)
            ->Unit(benchmark::kMillisecond);
    }
    // These take the functions that make an operation for a song count, not finished operations,
    // so passing them builds no library.
    sonavix::bench::registerGrowth("update_statistics", updateStatisticsOperation);
    sonavix::bench::registerGrowth("mix_one_seed", oneSeedMixOperation);
    sonavix::bench::registerGrowth("mix_request_4seeds", requestMixOperation);
    sonavix::bench::registerGrowth("mix_morph25", morphOperation);
    for (const int count : sonavix::bench::sizes({25, 250, 2500})) {
        const std::string n = std::to_string(count);
        benchmark::RegisterBenchmark(("order_chain_" + n).c_str(), chainOrder, count,
                                     MixShape::kNearestChain)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("order_chain_farthest_" + n).c_str(), chainOrder, count,
                                     MixShape::kFarthestChain)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

// Registration is an ordinary call here and must come before RunSpecifiedBenchmarks, which runs
// what is registered by then. Initialize takes argc by address because it removes the flags it
// recognises.
int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
