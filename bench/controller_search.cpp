// The search panel's songs search over a synthetic library of 10,000 and 100,000 songs: every
// title tested by the name rules, the found songs sorted by title and artist.
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "controller/ClientDialogs.h"
#include "controller/LibrarySearch.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "library/Library.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace sonavix;

namespace {

// Measures the songs search from the client down to the results handed to the dialogs. A setup
// owns a client with its library and a headless dialogs object, which supplies the kind and text
// of the search and receives what was found. The same search is wrapped as an operation for two
// uses: timed benchmarks at fixed sizes, and a growth check that builds its own setup for the size
// it is given.
struct Setup {
    PostedMessageQueue queue;
    HeadlessClientDialogs dialogs;
    // Declared after the queue and the dialogs it refers to, so that it is destroyed before them.
    MusicClient client{queue};

    explicit Setup(int songs)
    {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 11;
        options.songs = songs;
        options.artists = songs / 10;
        options.albums = songs / 10;
        options.lyricsShare = 0;
        client.setDialogs(&dialogs);
        client.adoptLibrary(synthetic::makeSyntheticLibrary(options));
        queue.drain();
        dialogs.kind = SearchKind::Songs;
        dialogs.search = u"an";
    }
};

sonavix::bench::GrowthOperation searchOperation(const std::shared_ptr<Setup>& setup)
{
    // The closure holds a share of the setup, so the client lives as long as the operation does,
    // even when the caller keeps no pointer of its own.
    return {[setup] { setup->client.search().runSearch(false); }};
}

void librarySearch(benchmark::State& state, int songs)
{
    auto setup = std::make_shared<Setup>(songs);
    sonavix::bench::runOperation(state, searchOperation(setup));
    const size_t found = setup->dialogs.shownResults.songs.size();
    // An empty result would make the time meaningless, so it is reported as an error instead of a
    // very fast search.
    if (found == 0)
        state.SkipWithError("the search found nothing");
    state.counters["found"] = static_cast<double>(found);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int songs : sonavix::bench::sizes({10000, 100000}))
        benchmark::RegisterBenchmark(
            ("library_search_" + std::to_string(songs / 1000) + "k").c_str(), librarySearch, songs)
            ->Unit(benchmark::kMillisecond);
    sonavix::bench::registerGrowth("library_search", [](int songs) {
        return searchOperation(std::make_shared<Setup>(songs));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
