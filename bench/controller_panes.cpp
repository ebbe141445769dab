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

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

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
// lists of 10,000 songs. Each run needs a library made afresh: making it, and dropping the last
// run's, is the preparation outside the clock.
class SongRemoval {
public:
    explicit SongRemoval(int songs) : songs_(songs) {}

    void prepare()
    {
        noteResult();
        setup_.reset();
        setup_ = std::make_unique<Setup>(songs_);
        const std::vector<Song*> all = setup_->library->songList();
        for (int step = 0; step < 35; ++step)
            setup_->client.panes().clickPaneRow(BrowsePane::Artists, 1 + step % 20, false, false);
        for (size_t step = 0; step < 5; ++step) {
            // A smoke run's library is smaller than the lists' places.
            const size_t first = std::min(step * 1000, all.size());
            const size_t count = std::min<size_t>(10000, all.size() - first);
            std::vector<Song*> named(all.begin() + first, all.begin() + first + count);
            setup_->client.songList().showNamedList(std::move(named), true, u"Named", false);
        }
        setup_->client.songList().showNamedList(all, true, u"Library", false);
        setup_->queue.drain();
        doomed_.clear();
        for (size_t i = 0; i < 1000; ++i)
            doomed_.push_back(all[i * all.size() / 1000]);
        expectedRows_ = static_cast<int>(all.size()) - 1000;
        removed_ = false;
    }

    void run()
    {
        for (Song* song : doomed_)
            setup_->library->removeSong(song);
        setup_->queue.drain();
        removed_ = true;
    }

    std::string failure()
    {
        noteResult();
        return failure_;
    }

private:
    // Checks the last run, if there was one since the library was made.
    void noteResult()
    {
        if (setup_ && removed_ && setup_->client.songList().songRowCount() != expectedRows_)
            failure_ = "the song list did not lose the removed songs";
        removed_ = false;
    }

    int songs_;
    std::unique_ptr<Setup> setup_;
    std::vector<Song*> doomed_;
    int expectedRows_ = 0;
    bool removed_ = false;
    std::string failure_;
};

sonavix::bench::GrowthOperation songsRemovedGrowth(int songs)
{
    auto removal = std::make_shared<SongRemoval>(songs);
    return {[removal] { removal->run(); }, [removal] { removal->prepare(); },
            [removal] { return removal->failure(); }};
}

void songsRemoved(benchmark::State& state, int songs)
{
    const sonavix::bench::GrowthOperation removal = songsRemovedGrowth(songs);
    sonavix::bench::runOperation(state, removal);
    if (const std::string failure = removal.failure(); !failure.empty())
        state.SkipWithError(failure.c_str());
}

// Rebuilding a tree of that many playlists and filters (half each), every item reused.
struct TreeRebuilds {
    Setup setup;

    explicit TreeRebuilds(int entries) : setup(2000, entries / 2, entries / 2)
    {
        setup.client.sourceTree().buildSourceTree();
    }

    void rebuild() { setup.client.sourceTree().buildSourceTree(); }

    std::string failure(int entries) const
    {
        if (setup.client.sourceTree().sourceNodes().size() < static_cast<size_t>(entries))
            return "entries are missing";
        return {};
    }
};

void treeRebuild(benchmark::State& state, int entries)
{
    TreeRebuilds rebuilds(entries);
    for (auto _ : state)
        rebuilds.rebuild();
    if (const std::string failure = rebuilds.failure(entries); !failure.empty())
        state.SkipWithError(failure.c_str());
}

// The tree's growth: a tenth as many entries as the growth's library has songs, so 1,000 and
// 10,000 as the benchmarks above.
sonavix::bench::GrowthOperation treeRebuildGrowth(int songs)
{
    const int entries = songs / 10;
    auto rebuilds = std::make_shared<TreeRebuilds>(entries);
    return {[rebuilds] { rebuilds->rebuild(); },
            {},
            [rebuilds, entries] { return rebuilds->failure(entries); }};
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
    sonavix::bench::registerGrowth("songs_removed", songsRemovedGrowth);
    for (const int entries : sonavix::bench::sizes({1000, 10000}))
        benchmark::RegisterBenchmark(("source_tree_rebuild_" + sizeName(entries)).c_str(),
                                     treeRebuild, entries)
            ->Unit(benchmark::kMillisecond);
    sonavix::bench::registerGrowth("source_tree_rebuild", treeRebuildGrowth);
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
