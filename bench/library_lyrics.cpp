// Writing and reading the lyrics index of synthetic libraries in which every song has lyrics
// (verses of about 150 words from a vocabulary with a long tail); each library is built once
// outside the timed region.
#include "bench/Smoke.h"
#include "library/Library.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/lyrics/LyricsIndex.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

using namespace sonavix;

namespace {

// Keeps one library per song count in a static map, so the write and read benchmarks of a size
// share it. A count of 2000 gives 166 artists and 200 albums by integer division. The returned
// reference stays valid because nothing erases from the map.
Library& libraryOf(int songs)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto& library = libraries[songs];
    if (!library) {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 5;
        options.songs = songs;
        options.artists = songs / 12;
        options.albums = songs / 10;
        options.lyricsShare = 1.0;
        options.lyricsWords = 150;
        options.prints = false;
        library = synthetic::makeSyntheticLibrary(options);
    }
    return *library;
}

// Serialises the index into memory, so that read() parses from RAM. Its song list comes from the
// same library.songList() that read() later passes to LyricsIndex::read.
std::vector<uint8_t> written(const Library& library)
{
    MemoryDataOutput out;
    SharedStringWriteTable table;
    library.lyricsIndex()->write(out, library.songList(), table);
    return out.take();
}

// Through a file output as the cache save writes, into a file that keeps nothing.
void write(benchmark::State& state, int songs)
{
    const Library& library = libraryOf(songs);
    const std::vector<Song*> list = library.songList();
    for (auto _ : state) {
        FileDataOutput out;
        if (!out.open(u"/dev/null")) {
            state.SkipWithError("cannot open /dev/null");
            // SkipWithError marks the run as failed but does not leave the loop; the break keeps
            // the pass from writing to an output that did not open.
            break;
        }
        // A new table for each pass, so no pass starts with strings an earlier one had entered.
        SharedStringWriteTable table;
        library.lyricsIndex()->write(out, list, table);
        out.close();
    }
    state.counters["words"] = static_cast<double>(library.lyricsIndex()->words().size());
}

void read(benchmark::State& state, int songs)
{
    const Library& library = libraryOf(songs);
    const std::vector<uint8_t> bytes = written(library);
    const std::vector<Song*> list = library.songList();
    for (auto _ : state) {
        MemoryDataInput in(bytes.data(), bytes.size());
        SharedStringReadTable table;
        const auto index = LyricsIndex::read(in, list, table);
        benchmark::DoNotOptimize(index.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Initialising this constant runs the registrations before main starts. The libraries are built
// later, when a benchmark first calls libraryOf.
[[maybe_unused]] const bool registered = [] {
    for (const int songs : sonavix::bench::sizes({2000, 20000})) {
        // Any size but 2000 is labelled 20k, so a further size needs its own label here.
        const std::string size = songs == 2000 ? "2k" : "20k";
        benchmark::RegisterBenchmark(("lyrics_index_write_" + size).c_str(), write, songs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lyrics_index_read_" + size).c_str(), read, songs)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
