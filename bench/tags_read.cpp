// Reading the tags of a folder of MP3 files, as a library scan does: files per second.
#include "bench/Smoke.h"
#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// Sets how many files are made; the item count follows from the paths returned.
const int kFiles = sonavix::bench::sized(1000, 100);

// 1,000 songs of 150 frames each, with a typical ID3v2.3 tag (texts, both payloads, some
// padding) and an ID3v1 tag; made once, removed at exit.
const std::vector<std::u16string>& songs()
{
    // Filled on the first call, which comes before the timing loop.
    static const std::vector<std::u16string> paths = [] {
        char pattern[] = "/tmp/sonavix-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        // Static so that the exit handler can use it without a capture. It is constructed before
        // the handler is registered, so it is destroyed only after the handler has run.
        static const std::filesystem::path folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        // All songs share the same audio; their tags make the difference.
        const Bytes audio = mpegFrames(150);
        std::vector<std::u16string> made;
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            // Twelve songs to an album: song 30 is track 7 of "Album 2". The genre "(17)" is a
            // reference to an ID3v1 genre number, the same 17 that the ID3v1 tag below carries.
            const Bytes tag = id3Tag(
                3,
                {id3Frame("TIT2", latin1("Song number " + n)),
                 id3Frame("TPE1", latin1("Artist " + n)),
                 id3Frame("TALB", latin1("Album " + std::to_string(i / 12))),
                 id3Frame("TCON", latin1("(17)")), id3Frame("TYER", latin1("1999")),
                 id3Frame("TRCK", latin1(std::to_string(i % 12 + 1))),
                 id3Frame("TXXX", join({{0}, bytesOf("Sonavix Data"), {0}, noise(104, i)})),
                 id3Frame("TXXX", join({{0}, bytesOf("Sonavix Fingerprint"), {0}, noise(756, i)}))},
                1024);
            const auto path = folder / ("song" + n + ".mp3");
            // The order matters: an ID3v2 tag leads the file, and an ID3v1 tag is found in its
            // last 128 bytes.
            writeFile(path,
                      join({tag, audio, id3v1("Song", "Artist", "Album", "1999", "", 1, 17)}));
            made.push_back(utf8ToWide(path.string()));
        }
        return made;
    }();
    return paths;
}

// The body of both benchmarks; they differ in the flag handed to the reader.
void readAll(benchmark::State& state, bool tagsOnly)
{
    const auto& paths = songs();
    for (auto _ : state) {
        for (const std::u16string& path : paths) {
            // A new reader for every file, so its construction and destruction count in the time.
            ID3Reader reader(path, tagsOnly);
            benchmark::DoNotOptimize(reader.getTitle());
        }
    }
    // Five passes over 1,000 files count as 5,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

void BM_ReadTagsAndLength(benchmark::State& state)
{
    readAll(state, false);
}
void BM_ReadTagsOnly(benchmark::State& state)
{
    readAll(state, true);
}

} // namespace

BENCHMARK(BM_ReadTagsAndLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTagsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
