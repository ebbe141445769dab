// The browse panes, the history upkeep and the source tree over a synthetic library: a genre
// click with every artist selected, 1,000 songs removed from a library shown whole with a
// full history, and rebuilding a tree of many playlists and filters.
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace sonavix;

namespace {

std::string sizeName(int count)
{
    return std::to_string(count / 1000) + "k";
}

struct Setup {
    PostedMessageQueue queue;
    HeadlessClientView view;
    MusicClient client{queue};
    Library* library = nullptr;

    explicit Setup(int songs, int playlists = 4, int filters = 4)
    {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 11;
        options.songs = songs;
        options.artists = songs / 10;
        options.albums = songs / 10;
        options.playlists = playlists;
        options.filters = filters;
        options.lyricsShare = 0;
        auto made = synthetic::makeSyntheticLibrary(options);
        library = made.get();
        client.setView(&view);
        client.adoptLibrary(std::move(made));
        client.songList().insertSongListColumns(600);
        queue.drain();
    }
};

// Clicks on a genre while "All" artists is selected: the artist pane, the album rows, the
// artist source and the song list; every click changes the genre.
struct GenreClicks {
    Setup setup;
    int row = 1;

    explicit GenreClicks(int songs) : setup(songs)
    {
        setup.client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
        setup.queue.drain();
    }

    void click()
    {
        setup.client.panes().clickPaneRow(BrowsePane::Genres, row, false, false);
        setup.queue.drain();
        row = row == 1 ? 0 : 1;
    }
};

void genreClick(benchmark::State& state, int songs)
{
    GenreClicks clicks(songs);
    for (auto _ : state)
        clicks.click();
    if (!clicks.setup.client.panes().paneState(BrowsePane::Artists).isSelected(0))
        state.SkipWithError("the artists' All row was lost");
}

sonavix::bench::GrowthOperation genreClickGrowth(int songs)
{
    auto clicks = std::make_shared<GenreClicks>(songs);
    return {[clicks] { clicks->click(); }};
}

// 1,000 songs removed from a library shown whole, with 40 history steps, 5 of them named
// lists of 10,000 songs.
void songsRemoved(benchmark::State& state, int songs)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<Setup>(songs);
        const std::vector<Song*> all = setup->library->songList();
        for (int step = 0; step < 35; ++step)
            setup->client.panes().clickPaneRow(BrowsePane::Artists, 1 + step % 20, false, false);
        for (int step = 0; step < 5; ++step) {
            std::vector<Song*> named(all.begin() + step * 1000,
                                     all.begin() + step * 1000 +
                                         std::min<size_t>(10000, all.size() - step * 1000));
            setup->client.songList().showNamedList(std::move(named), true, u"Named", false);
        }
        setup->client.songList().showNamedList(all, true, u"Library", false);
        setup->queue.drain();
        std::vector<Song*> doomed;
        for (size_t i = 0; i < 1000; ++i)
            doomed.push_back(all[i * all.size() / 1000]);
        state.ResumeTiming();
        for (Song* song : doomed)
            setup->library->removeSong(song);
        setup->queue.drain();
        state.PauseTiming();
        if (setup->client.songList().songRowCount() != static_cast<int>(all.size()) - 1000)
            state.SkipWithError("the song list did not lose the removed songs");
        setup.reset();
        state.ResumeTiming();
    }
}

// Rebuilding a tree of that many playlists and filters (half each), every item reused.
void treeRebuild(benchmark::State& state, int entries)
{
    Setup setup(2000, entries / 2, entries / 2);
    setup.client.sourceTree().buildSourceTree();
    for (auto _ : state)
        setup.client.sourceTree().buildSourceTree();
    if (setup.client.sourceTree().sourceNodes().size() < static_cast<size_t>(entries))
        state.SkipWithError("entries are missing");
}

void registerAll()
{
    for (const int songs : sonavix::bench::sizes({10000, 100000})) {
        benchmark::RegisterBenchmark(("genre_click_" + sizeName(songs)).c_str(), genreClick, songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("songs_removed_1k_of_" + sizeName(songs)).c_str(),
                                     songsRemoved, songs)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(sonavix::bench::times(3));
    }
    sonavix::bench::registerGrowth("genre_click", genreClickGrowth);
    for (const int entries : sonavix::bench::sizes({1000, 10000}))
        benchmark::RegisterBenchmark(("source_tree_rebuild_" + sizeName(entries)).c_str(),
                                     treeRebuild, entries)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
