// Folder watching: tagged MP3 files moved into a watched tree of 100 folders, with every
// settle time 0, until each is a song of the library. The view refresh runs once per run of
// messages, not once per song, so 10,000 files should cost about ten times 1,000.
#include "bench/Smoke.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatching.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/WatchedFiles.h"
#include "library/Library.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace sonavix;
using namespace sonavix::test;
namespace fs = std::filesystem;

namespace {

// Measures the whole path from a file's arrival in a watched folder to its song in the library.
// Each pass writes tagged files into a staging folder, starts a new client with an empty library
// and watches the music tree. The files are then renamed into the tree on the clock, and the queue
// is drained on this thread until the library's count reaches the number of files. Making the
// files and stopping the watch are not timed.
void moveIntoWatchedTree(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    char pattern[] = "/tmp/sonavix-bench-watch-XXXXXX";
    // Replaces the trailing X characters in place with a unique name, so the array must be
    // writable and is used as the path from here on.
    if (!mkdtemp(pattern))
        std::abort();
    const fs::path root = pattern;
    // Set before a client exists, so that the program's data folder is the temporary one and not
    // the user's.
    setenv("SONAVIX_HOME", pattern, 1);
    const Bytes audio = mpegFrames(20);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "music");
        fs::remove_all(root / "staging");
        for (int folder = 0; folder < 100; ++folder)
            fs::create_directories(root / "music" / ("album" + std::to_string(folder)));
        // Staging lies beside the watched tree, not in it, so writing the files there raises no
        // events for the tree.
        fs::create_directories(root / "staging");
        for (int i = 0; i < files; ++i) {
            const std::string n = std::to_string(i);
            writeFile(
                root / "staging" / ("song" + n + ".mp3"),
                join({id3Tag(3, {id3Frame("TIT2", latin1("Song " + n)),
                                 id3Frame("TPE1", latin1("Artist " + std::to_string(i % 100))),
                                 id3Frame("TALB", latin1("Album " + std::to_string(i % 100)))}),
                      audio}));
        }
        PostedMessageQueue queue;
        MusicClient client(queue);
        client.options().noAuto = true;
        client.adoptLibrary(std::make_unique<Library>());
        client.watching().setFolderWatching(std::make_unique<FolderWatching>(
            client.watching(), WatchEnvironment{}, SettleTimes{0, 0, 0, 0}));
        FolderEventSource* source = client.watching().folderWatching().eventSource();
        if (!source || !source->addTree((root / "music").string()))
            std::abort();
        state.ResumeTiming();

        for (int i = 0; i < files; ++i) {
            const std::string n = std::to_string(i);
            // Both folders are under one root, so the rename moves a finished file in one step and
            // the watcher cannot meet a half-written one. Song 123 goes to album23, which agrees
            // with its album tag.
            fs::rename(root / "staging" / ("song" + n + ".mp3"),
                       root / "music" / ("album" + std::to_string(i % 100)) /
                           ("song" + n + ".mp3"));
        }
        // Messages run inside this call, on this thread. The 10 ms limit just bounds one wait
        // before the count is read again.
        while (client.mainLibrary()->songCount() < static_cast<size_t>(files))
            queue.waitAndDrain(std::chrono::milliseconds(10));

        state.PauseTiming();
        // Watching stops before the drain, so that messages already posted are handled while the
        // client still exists.
        client.watching().folderWatching().stop();
        queue.drain();
        state.ResumeTiming();
    }
    fs::remove_all(root);
}

} // namespace

// Wall time is used because the loop spends part of its time waiting, which CPU time would leave
// out.
BENCHMARK(moveIntoWatchedTree)
    ->Name("watch_add_1k")
    ->Arg(sonavix::bench::sized(1000, 100))
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(moveIntoWatchedTree)
    ->Name("watch_add_10k")
    ->Arg(sonavix::bench::sized(10000, 100))
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_MAIN();
