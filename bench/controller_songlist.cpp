// The song list and the list sources over a synthetic library: filling the list while keeping
// a selection, sorting by title, an artist source of every artist, the status line.
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "controller/ClientView.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/SongField.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>

using namespace sonavix;

namespace {

// Measures the song list and its sources at several library sizes, with one controller for each
// size built on first use and shared by the benchmarks. Each maker function prepares its data and
// returns an operation, some with a second part that restores the state the first one needs. The
// same makers feed the timed benchmarks and the growth checks. As the controllers are shared, an
// operation must put back the settings it changes, and main empties the controllers after the last
// run.
std::string sizeName(int songs)
{
    // Integer division keeps whole thousands: 10,000 gives 10k, while a size below 1,000 would
    // give 0k.
    return std::to_string(songs / 1000) + "k";
}

// One controller per size, over its synthetic library, kept for every benchmark.
struct Setup {
    PostedMessageQueue queue;
    HeadlessClientView view;
    // The client comes after the queue and the view, so it is destroyed first and they outlive it.
    // The raw pointers below are borrowed from the library it adopts.
    MusicClient client{queue};
    Library* library = nullptr;
    std::vector<Song*> songs;
};

// Emptied by main before the program's singletons, which a controller's destructor still
// reaches, are destroyed at exit.
std::map<int, std::unique_ptr<Setup>>& setups()
{
    static std::map<int, std::unique_ptr<Setup>> made;
    return made;
}

// Returns the controller for a size, building it on the first call. The map holds pointers, so a
// returned reference stays valid while other sizes are added, until the map is cleared; the
// operations rely on this when they capture it.
Setup& setupFor(int songs)
{
    // Indexing inserts an empty pointer for a new size, which the test below takes as not yet
    // built.
    auto& setup = setups()[songs];
    if (!setup) {
        setup = std::make_unique<Setup>();
        synthetic::SyntheticLibraryOptions options;
        options.seed = 7;
        options.songs = songs;
        options.artists = songs / 12;
        options.albums = songs / 10;
        auto library = synthetic::makeSyntheticLibrary(options);
        // The raw pointer is taken before ownership moves to the client, as the local pointer is
        // empty afterwards.
        setup->library = library.get();
        setup->client.setView(&setup->view);
        setup->client.adoptLibrary(std::move(library));
        setup->client.songList().insertSongListColumns(600);
        setup->songs = setup->library->songList();
        setup->queue.drain();
    }
    return *setup;
}

using sonavix::bench::GrowthOperation;

// A new list of every song while 1,000 selected rows are kept.
GrowthOperation fillOperation(int songs)
{
    Setup& setup = setupFor(songs);
    auto rows = std::make_shared<std::vector<int>>();
    // Spreads the 1,000 rows evenly: with 10,000 songs they are 0, 10, 20 and so on to 9,990. The
    // product is 64-bit because 999 times the size would overflow an int above about 2.1 million
    // songs.
    for (int i = 0; i < 1000; ++i)
        rows->push_back(static_cast<int>(static_cast<int64_t>(i) * songs / 1000));
    // The same songs in opposite order, so that kept rows have to move: with 10,000 songs, the one
    // at row 0 goes to row 9,999.
    auto reversed = std::make_shared<std::vector<Song*>>(setup.songs.rbegin(), setup.songs.rend());
    // Rows to select in the first run too.
    setup.client.songList().setSongList(setup.songs, u"Library");
    auto flip = std::make_shared<bool>(true);
    // Runs alternate between the two orders, so the list set is not the one already shown. The
    // first run takes the reversed one, as library order was set just above.
    return {[&setup, reversed, flip] {
                setup.client.songList().setSongList(*flip ? *reversed : setup.songs, u"Library");
                *flip = !*flip;
            },
            [&setup, rows] { setup.client.songList().selectSongRows(*rows); }};
}

void fill(benchmark::State& state, int songs)
{
    sonavix::bench::runOperation(state, fillOperation(songs));
    // Reads the selection after the last fill; a count other than 1,000 means that the fill lost
    // or added rows and its time is not valid.
    const size_t kept = setupFor(songs).client.songList().selectedSongRows().size();
    if (kept != 1000)
        state.SkipWithError(("the selection was not kept: " + std::to_string(kept)).c_str());
}

GrowthOperation sortTitleOperation(int songs)
{
    Setup& setup = setupFor(songs);
    // Puts the title in column 0, the column that the operation's header click names.
    setup.client.songList().setColumnKinds(
        {fieldNumber(SongField::Title), fieldNumber(SongField::Artist)});
    return {[&setup] { setup.client.songList().onHeaderClick(0); },
            [&setup] {
                // A list source shown afresh is unsorted, in library order: the click sorts
                // ascending.
                setup.client.songList().showListSource(
                    std::make_unique<SongListSource>(u"Library", setup.songs));
            }};
}

GrowthOperation artistSourceAllOperation(int songs)
{
    Setup& setup = setupFor(songs);
    auto artists = std::make_shared<std::vector<Artist*>>();
    for (size_t i = 0; i < setup.library->artistCount(); ++i)
        artists->push_back(setup.library->artistAt(i));
    auto out = std::make_shared<std::vector<Song*>>();
    return {[&setup, artists, out] {
        // Every artist's songs with their contributions; the other benchmarks keep the view.
        std::atomic<ArtistView>& view = setup.client.settings.library.artistViewMode;
        // Exchange sets the wanted view and returns the old one in one step. The old value is
        // stored again below because the controller is shared with the other benchmarks.
        const ArtistView saved = view.exchange(ArtistView::Contributors);
        ArtistListSource source(*artists);
        source.collectSongs(setup.client, *out);
        benchmark::DoNotOptimize(out->data());
        view = saved;
    }};
}

GrowthOperation updateStatusOperation(int songs)
{
    Setup& setup = setupFor(songs);
    return {[&setup] {
        // The reset is part of the timed operation, so each update starts from the same status
        // text and not from its own last result.
        setup.client.songList().setStatusText(u"");
        setup.client.songList().updateListStatus();
    }};
}

void registerAll()
{
    for (const int songs : sonavix::bench::sizes({10000, 100000})) {
        const std::string size = sizeName(songs);
        benchmark::RegisterBenchmark(("song_list_fill_" + size).c_str(), fill, songs)
            ->Unit(benchmark::kMillisecond);
        // The maker is passed on uncalled together with the size, so registering builds no
        // library; that happens once the benchmark runs.
        benchmark::RegisterBenchmark(("song_list_sort_title_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, sortTitleOperation, songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("artist_source_all_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, artistSourceAllOperation,
                                     songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("update_list_status_" + size).c_str(),
                                     sonavix::bench::runMadeOperation, updateStatusOperation, songs)
            ->Unit(benchmark::kMillisecond);
    }
    sonavix::bench::registerGrowth("song_list_fill", fillOperation);
    sonavix::bench::registerGrowth("song_list_sort_title", sortTitleOperation);
    sonavix::bench::registerGrowth("artist_source_all", artistSourceAllOperation);
    sonavix::bench::registerGrowth("update_list_status", updateStatusOperation);
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    setups().clear();
    benchmark::Shutdown();
    return 0;
}
