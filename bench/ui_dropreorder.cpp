// Rows dropped within the song list: half of a 100k-row list selected and moved in front of a
// row, the new order applied to the list as a drop applies it.
#include "bench/Smoke.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "ui/rules/DropRules.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace sonavix;

namespace {

void dropReorder(benchmark::State& state)
{
    // The smaller size still has more rows than the drop position used below.
    const int kSongs = sonavix::bench::sized(100000, 2000);
    PostedMessageQueue queue;
    HeadlessClientView view;
    MusicClient client{queue};
    synthetic::SyntheticLibraryOptions options;
    // A fixed seed gives each run the same library.
    options.seed = 7;
    options.songs = kSongs;
    options.artists = kSongs / 12;
    options.albums = kSongs / 10;
    auto library = synthetic::makeSyntheticLibrary(options);
    // Taken before the library is handed over. Moving the unique_ptr leaves the Library object
    // where it is, so these pointers stay good.
    const std::vector<Song*> songs = library->songList();
    client.setView(&view);
    client.adoptLibrary(std::move(library));
    client.songList().insertSongListColumns(600);
    // Handles what the setup posted before timing starts.
    queue.drain();
    std::vector<int> selected;
    // Every even row, so no two selected rows are neighbours.
    for (int row = 0; row < kSongs; row += 2)
        selected.push_back(row);
    std::vector<Song*> order;
    for (auto _ : state) {
        // Restores the old order and the selection untimed; without this a second pass would start
        // from the reordered list.
        state.PauseTiming();
        client.songList().setSongList(songs, u"Library");
        client.songList().selectSongRows(selected);
        state.ResumeTiming();
        // 501 of the selected rows, 0 to 1000, lie before 1001 and the rest after it, so rows move
        // from both sides.
        if (!reorderRows(client.songList().songRows(), client.songList().selectedSongRows(), 1001,
                         order)) {
            state.SkipWithError("nothing moved");
            break;
        }
        // Inside the timing: applying the order is part of the drop.
        client.songList().setSongList(order, u"Library");
    }
    if (client.songList().songRowCount() != kSongs)
        state.SkipWithError("rows were lost");
}

} // namespace

BENCHMARK(dropReorder)->Name("drop_reorder_100k")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
