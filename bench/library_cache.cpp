// Saving and loading the library cache of a large collection: 100,000 songs with prints,
// 10,000 artists and 12,000 albums.
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

using namespace sonavix;

namespace {

Library& largeLibrary()
{
    static std::unique_ptr<Library> library = [] {
        synthetic::SyntheticLibraryOptions options;
        options.songs = 100000;
        options.artists = 10000;
        options.albums = 12000;
        options.playlists = 40;
        options.filters = 12;
        return synthetic::makeSyntheticLibrary(options);
    }();
    return *library;
}

// A folder of its own, removed at exit: the holder is made whole before its destructor is
// registered, so the clean-up always sees the folder's path.
struct BenchFolder {
    std::filesystem::path path;
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& benchFolder()
{
    static const BenchFolder folder{[] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sonavix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }()};
    return folder.path;
}

std::u16string cachePath()
{
    return utf8ToWide((benchFolder() / "music.vxlib").string());
}

void cache_save_100k(benchmark::State& state)
{
    Library& library = largeLibrary();
    for (auto _ : state) {
        if (!library.save(cachePath()))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(benchFolder() / "music.vxlib"));
}
BENCHMARK(cache_save_100k)->Unit(benchmark::kSecond);

void cache_load_100k(benchmark::State& state)
{
    if (!largeLibrary().save(cachePath())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<Library> loaded = Library::load(cachePath(), false);
        if (!loaded || loaded->songCount() != 100000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
        // Freeing the library is not part of loading it.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(cache_load_100k)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
