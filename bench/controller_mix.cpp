// Mixes, and playlists opened, through the controller over a synthetic library: the mix button
// on one selected song (25 songs, shown), an album mix from four seeds, and an M3U list of a
// tenth of the library matched against it and shown.
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "library/Album.h"
#include "library/Library.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace sonavix;

namespace {

std::string sizeName(int count)
{
    return std::to_string(count / 1000) + "k";
}

struct Setup {
    PostedMessageQueue queue;
    HeadlessClientView view;
    HeadlessClientDialogs dialogs;
    MusicClient client{queue};
    Library* library = nullptr;

    explicit Setup(int songs)
    {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 17;
        options.songs = songs;
        options.artists = songs / 10;
        options.albums = songs / 10;
        options.lyricsShare = 0;
        auto made = synthetic::makeSyntheticLibrary(options);
        library = made.get();
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.adoptLibrary(std::move(made));
        client.songList().insertSongListColumns(600);
        client.mixes().mix().size = 25;
        client.mixes().setWarnShortMix(false);
        queue.drain();
        seedRandom(17);
    }

    Song* firstAnalysed() const
    {
        for (size_t i = 0; i < library->songCount(); ++i) {
            if (library->songAt(i)->isAnalysed())
                return library->songAt(i);
        }
        return nullptr;
    }
};

using sonavix::bench::GrowthOperation;

// The mix button with one analysed song selected; the seed comes first in its mix, so row 0
// is selected again for the next run.
GrowthOperation oneSeedOperation(const std::shared_ptr<Setup>& setup)
{
    Song* seed = setup->firstAnalysed();
    setup->client.songList().showNamedList({seed}, false, u"Seed", false);
    return {[setup] {
        setup->client.songList().selectSongRows({0});
        setup->client.mixes().makeMix(false, nullptr, false);
        setup->queue.drain();
    }};
}

void oneSeed(benchmark::State& state, int songs)
{
    auto setup = std::make_shared<Setup>(songs);
    sonavix::bench::runOperation(state, oneSeedOperation(setup));
    if (setup->client.songList().songRowCount() != 25 ||
        setup->client.songList().songAtRow(0) != setup->firstAnalysed())
        state.SkipWithError("the mix is not the seed's 25 songs");
}

// An album mix: four seeds drawn from an album's analysed songs, by style.
GrowthOperation albumMixOperation(const std::shared_ptr<Setup>& setup)
{
    auto gathered = std::make_shared<std::vector<Song*>>();
    for (size_t i = 0; i < setup->library->albumCount() && gathered->size() < 6; ++i) {
        gathered->clear();
        for (Song* song : setup->library->albumAt(i)->songs()) {
            if (song->isAnalysed())
                gathered->push_back(song);
        }
    }
    return {[setup, gathered] {
        std::vector<Song*> drawn = *gathered;
        setup->client.mixes().mixAlbumArtist(u"Album", drawn, false);
        setup->queue.drain();
    }};
}

void albumMix(benchmark::State& state, int songs)
{
    auto setup = std::make_shared<Setup>(songs);
    sonavix::bench::runOperation(state, albumMixOperation(setup));
    if (setup->client.songList().songRowCount() == 0)
        state.SkipWithError("the album mix is empty");
}

// A list of every tenth song of the library, by absolute path, in a temporary folder of its
// own that goes with the last copy.
struct ListFile {
    std::string folder;
    std::string path;

    explicit ListFile(const Library& library)
    {
        char made[] = "/tmp/sonavix-bench-XXXXXX";
        if (!::mkdtemp(made))
            return;
        folder = made;
        path = folder + "/list.m3u";
        std::ofstream out(path);
        for (size_t i = 0; i < library.songCount(); i += 10)
            out << wideToUtf8(library.songAt(i)->fullPath()) << '\n';
    }

    ~ListFile()
    {
        if (folder.empty())
            return;
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
};

// "Open Playlist" on that list; empty without a list.
GrowthOperation openListOperation(const std::shared_ptr<Setup>& setup)
{
    auto list = std::make_shared<ListFile>(*setup->library);
    if (list->folder.empty())
        return {};
    return {[setup, list] {
        setup->dialogs.texts.push_back(utf8ToWide(list->path));
        setup->client.playlists().openPlaylist();
        setup->queue.drain();
    }};
}

void openList(benchmark::State& state, int songs)
{
    auto setup = std::make_shared<Setup>(songs);
    const GrowthOperation operation = openListOperation(setup);
    if (!operation.run) {
        state.SkipWithError("no temporary folder");
        return;
    }
    sonavix::bench::runOperation(state, operation);
    if (setup->client.songList().songRowCount() != songs / 10)
        state.SkipWithError("songs of the list were not found");
}

// Each operation over a library of its own, for its growth.
template <GrowthOperation (*make)(const std::shared_ptr<Setup>&)>
GrowthOperation overOwnLibrary(int songs)
{
    return make(std::make_shared<Setup>(songs));
}

void registerAll()
{
    for (const int songs : sonavix::bench::sizes({10000, 100000})) {
        benchmark::RegisterBenchmark(("mix_controller_one_seed_" + sizeName(songs)).c_str(),
                                     oneSeed, songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("mix_controller_album_" + sizeName(songs)).c_str(), albumMix,
                                     songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("m3u_open_" + sizeName(songs / 10) + "_of_" + sizeName(songs)).c_str(), openList,
            songs)
            ->Unit(benchmark::kMillisecond);
    }
    sonavix::bench::registerGrowth("mix_controller_one_seed", overOwnLibrary<oneSeedOperation>);
    sonavix::bench::registerGrowth("mix_controller_album", overOwnLibrary<albumMixOperation>);
    sonavix::bench::registerGrowth("m3u_open", overOwnLibrary<openListOperation>);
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
