// Taking 1,000 songs out of a shown named list of 100,000 (the first occurrence of each).
#include "bench/Smoke.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SpecialLists.h"
#include "library/Library.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>

using namespace sonavix;

namespace {

// Times the removal of a scattered set of songs from a shown list. A synthetic library is built
// once and adopted by a client, and its own song list serves as the contents of the named list.
// The timed part is the removal and the row count read after it, while the refill before each pass
// stays off the clock.
void removeFromList(benchmark::State& state)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 23;
    options.songs = sonavix::bench::sized(100000, 2000);
    options.artists = options.songs / 20;
    options.albums = options.songs * 8 / 100;
    options.genres = 20;
    options.lyricsShare = 0;
    PostedMessageQueue queue;
    MusicClient client(queue);
    client.adoptLibrary(synthetic::makeSyntheticLibrary(options));
    queue.drain();
    const std::vector<Song*> all = client.mainLibrary()->songList();
    // Every hundredth song, from the back, so that the pass cannot stop early.
    std::vector<Song*> removed;
    // The test comes before the decrement, so index 0 is still visited. With 100,000 songs the
    // picks are 99900, 99800 and so on down to 0, exactly 1,000; with 2,000 songs they are just
    // 20.
    for (size_t i = all.size(); i-- > 0 && removed.size() < 1000;)
        if (i % 100 == 0)
            removed.push_back(all[i]);
    for (auto _ : state) {
        state.PauseTiming();
        // The previous pass took these songs out, so the full list is shown again or the next pass
        // would find nothing to remove.
        client.songList().showNamedList(all, true, u"Named", false);
        state.ResumeTiming();
        client.specialLists().removeSongsFromList(removed);
        benchmark::DoNotOptimize(client.songList().songRowCount());
    }
    state.counters["left"] = static_cast<double>(client.songList().songRowCount());
}

} // namespace

BENCHMARK(removeFromList)->Name("remove_from_list_1k_of_100k")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
