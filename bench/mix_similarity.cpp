// The duplicate search and the similar-artists query on synthetic libraries, each library
// built once outside the timed region. Prints carry note-number key bytes as the print
// generator finds them; one variant has 20% of its prints with all-zero keys, which all share
// one index list.
#include "bench/Smoke.h"
#include "library/Library.h"
#include "mix/DuplicateFinder.h"
#include "mix/SimilarityQueries.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

using namespace sonavix;

namespace {

Library& libraryOf(int songs, double zeroKeyShare)
{
    static std::map<std::pair<int, double>, std::unique_ptr<Library>> libraries;
    auto& library = libraries[{songs, zeroKeyShare}];
    if (!library) {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 7;
        options.songs = songs;
        options.artists = songs / 12;
        options.albums = songs / 10;
        options.zeroKeyShare = zeroKeyShare;
        options.lyricsShare = 0;
        library = synthetic::makeSyntheticLibrary(options);
    }
    return *library;
}

void duplicates(benchmark::State& state, int songs, double zeroKeyShare)
{
    Library& library = libraryOf(songs, zeroKeyShare);
    size_t found = 0;
    for (auto _ : state) {
        std::vector<Song*> out;
        findDuplicates(library, out);
        found = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["songs_in_groups"] = static_cast<double>(found);
}

// The 50 artists nearest to an artist's profile, a different artist each run.
void nearestArtists50(benchmark::State& state, int songs)
{
    Library& library = libraryOf(songs, 0.0);
    std::vector<const Profile*> references;
    for (size_t i = 0; i < library.artistCount() && references.size() < 64; i += 13) {
        if (const Profile* profile = library.artistAt(i)->currentProfile())
            references.push_back(profile);
    }
    size_t next = 0;
    for (auto _ : state) {
        const auto nearest = nearestArtists(library, nullptr, *references[next], 50);
        next = (next + 1) % references.size();
        benchmark::DoNotOptimize(nearest.data());
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("duplicates_10k", duplicates, 10000, 0.0)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("duplicates_100k", duplicates, sonavix::bench::sized(100000, 2000),
                                 0.0)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("duplicates_100k_zero_keys", duplicates,
                                 sonavix::bench::sized(100000, 2000), 0.2)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("nearest_artists_100k", nearestArtists50,
                                 sonavix::bench::sized(100000, 2000))
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
