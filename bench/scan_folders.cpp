// Scanning a folder of tagged MP3 files into an empty library: files per second.
#include "bench/Smoke.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// The same count makes the files and checks each scan's result, so the two agree at either size.
const int kFiles = sonavix::bench::sized(2000, 100);

// 2,000 songs in 200 album folders: 100 artists, 20 genres, typical ID3v2.3 tags, half of
// them with stored analysis and print payloads. Made once, removed at exit.
const std::u16string& musicFolder()
{
    // Built on the first call. The benchmark calls this before its timing loop, so writing the
    // files is not measured.
    static const std::u16string folder = [] {
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/sonavix-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        // Static so that the exit handler, a lambda without captures as atexit requires, can still
        // reach it.
        static const std::filesystem::path root = pattern;
        std::atexit([] { std::filesystem::remove_all(root); });
        const Bytes audio = mpegFrames(150);
        for (int i = 0; i < kFiles; ++i) {
            // Song 1234 gets "Album 123", "Artist 23", "Genre 3" and track 5.
            const int album = i / 10;
            const std::string n = std::to_string(i);
            std::vector<Bytes> frames = {
                id3Frame("TIT2", latin1("Song number " + n)),
                id3Frame("TPE1", latin1("Artist " + std::to_string(album % 100))),
                id3Frame("TALB", latin1("Album " + std::to_string(album))),
                id3Frame("TCON", latin1("Genre " + std::to_string(album % 20))),
                id3Frame("TYER", latin1("1999")),
                id3Frame("TRCK", latin1(std::to_string(i % 10 + 1)))};
            if (i % 2 == 0) {
                // Text encoding byte, description, a zero to end it, then the payload.
                frames.push_back(
                    id3Frame("TXXX", join({{0}, bytesOf("Sonavix Data"), {0}, noise(104, i)})));
                frames.push_back(id3Frame(
                    "TXXX", join({{0}, bytesOf("Sonavix Fingerprint"), {0}, noise(756, i)})));
            }
            const auto folder = root / ("album" + std::to_string(album));
            // Called for each of an album's ten songs; a folder that exists is left as it is.
            std::filesystem::create_directories(folder);
            writeFile(folder / ("song" + n + ".mp3"), join({id3Tag(3, frames, 1024), audio}));
        }
        return utf8ToWide(root.string());
    }();
    return folder;
}

void BM_ScanIntoEmptyLibrary(benchmark::State& state)
{
    const std::u16string& folder = musicFolder();
    for (auto _ : state) {
        // A new library per pass, or later scans would find the songs already there. Making and
        // destroying it is timed too.
        Library library;
        addPath(library, folder, nullptr, ScanOptions{});
        // A scan that lost files would otherwise pass for a fast one.
        if (library.songCount() != static_cast<size_t>(kFiles))
            state.SkipWithError("songs missing");
        benchmark::DoNotOptimize(library.songCount());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

BENCHMARK(BM_ScanIntoEmptyLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
