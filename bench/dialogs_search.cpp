// The search panel's refill with 100,000 song results on the offscreen platform: the rows
// handed to the list and the column measured to the widest row text.
#include "bench/Smoke.h"
#include "dialogs/SearchPanel.h"
#include "library/Library.h"
#include "library/Song.h"
#include "skin/Skin.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace sonavix;
using namespace sonavix::synthetic;

namespace {

// Measures how long the search panel takes to show a large result set. The results are collected
// once from a synthetic library and point into it, so the library has to outlive the panel's use
// of them. The timed loop hands the same results to one open panel again and again, which makes
// later passes replace a full list.
void BM_SearchRefill(benchmark::State& state)
{
    // Qt reads this variable when the application is constructed, so it must be set first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_dialogs_search";
    static char* argv[] = {name, nullptr};
    // The benchmark library may call this function several times, but a process can have just one
    // application, hence the static. Qt keeps references to argc and argv, so they are static too.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    Skin skin;
    skin.applySkin(std::nullopt);

    SyntheticLibraryOptions options;
    options.songs = sonavix::bench::sized(100000, 2000);
    options.artists = options.songs / 20;
    options.albums = options.songs * 8 / 100;
    options.prints = false;
    options.lyricsShare = 0;
    const std::unique_ptr<Library> library = makeSyntheticLibrary(options);
    SearchResults results;
    results.kind = SearchKind::Songs;
    for (size_t i = 0; i < library->songCount(); ++i)
        results.songs.push_back(library->songAt(i));
    SearchPanel panel(skin);
    panel.open(SearchKind::Songs, nullptr, false);
    for (auto _ : state)
        panel.showResults(results, false);
    state.counters["rows"] = static_cast<double>(results.songs.size());
}

} // namespace

BENCHMARK(BM_SearchRefill)->Name("search_refill_100k")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
