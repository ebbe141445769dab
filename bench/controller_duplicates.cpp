// Dropping repeated songs from a genre of 20,000 synthetic songs with prints before it is
// played (some of them near copies of others by print, some by artist and title).
#include "bench/Smoke.h"
#include "controller/BrowsePanes.h"
#include "library/Library.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>

using namespace sonavix;

namespace {

void dropDuplicates(benchmark::State& state)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 17;
    options.songs = sonavix::bench::sized(20000, 2000);
    options.artists = options.songs * 75 / 1000;
    options.albums = options.songs / 10;
    options.genres = 1;
    options.lyricsShare = 0;
    const std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    const std::vector<Song*> genre = library->songList();
    size_t kept = 0;
    for (auto _ : state) {
        std::vector<Song*> songs = genre;
        BrowsePanes::dropDuplicatePrints(songs);
        kept = songs.size();
        benchmark::DoNotOptimize(songs.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}

} // namespace

BENCHMARK(dropDuplicates)->Name("drop_duplicates_20k")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
