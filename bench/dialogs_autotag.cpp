// The automatic tagging panel: Apply Pattern in mode Tags over 10,000 synthetic songs (their
// paths read by a folder pattern and compared with their fields), and the renames of 1,000
// small files on one file system with their record updates (the refresh that follows is the
// library's own and not counted).
#include "bench/Smoke.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/models/AutoTagsModel.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

void BM_AutoTagPattern(benchmark::State& state)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = sonavix::bench::sized(10000, 1000);
    options.artists = options.songs * 6 / 100;
    options.albums = options.songs * 9 / 100;
    options.lyricsShare = 0;
    PostedMessageQueue queue;
    MusicClient client(queue);
    client.adoptLibrary(synthetic::makeSyntheticLibrary(options));
    const std::vector<Song*> songs = client.shownLibrary()->songList();
    AutoTagsModel model(client);
    model.open(songs, {}, AutoTagsMode::Tags);
    for (auto _ : state) {
        model.patternText = u"%artist/%album/%0t %title";
        model.applyPattern();
        benchmark::DoNotOptimize(model.proposals().data());
    }
    state.counters["songs"] = static_cast<double>(songs.size());
    state.counters["proposals"] = static_cast<double>(model.proposals().size());
}

void BM_OrganiseRename(benchmark::State& state)
{
    const int kFiles = sonavix::bench::sized(1000, 100);
    char pattern[] = "/tmp/sonavix-bench-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    const std::filesystem::path folder = pattern;
    const Bytes audio = mpegFrames(4);
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        writeFile(folder / ("song" + n + ".mp3"),
                  join({id3Tag(3, {id3Frame("TIT2", latin1("Song " + n)),
                                   id3Frame("TPE1", latin1("Artist " + std::to_string(i / 10)))}),
                        audio}));
    }
    PostedMessageQueue queue;
    MusicClient client(queue);
    HeadlessProgressDialog progress(queue);
    client.setProgressDialog(&progress);
    auto library = std::make_unique<Library>();
    std::vector<Song*> songs;
    addPath(*library, utf8ToWide(folder.string()), &songs, {});
    client.adoptLibrary(std::move(library));
    AutoTagsModel model(client);
    model.settings().copyFiles = false;
    model.hooks.startRefresh = [](const std::vector<Song*>&) {};
    model.open(songs, {}, AutoTagsMode::Files);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round names the files anew, so that every round renames all of them.
        model.patternText = u"%title " + utf8ToWide(std::to_string(round++));
        model.applyPattern();
        state.ResumeTiming();
        model.applyChanges();
    }
    state.counters["files"] = static_cast<double>(songs.size());
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_AutoTagPattern)->Name("autotag_pattern_10k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganiseRename)
    ->Name("organise_rename_1000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(sonavix::bench::times(5));
BENCHMARK_MAIN();
