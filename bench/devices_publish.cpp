// Publishing tagged MP3 files of about 200 KB to a folder device: the copies by the device's
// song pattern and the device library that takes them in. device_publish_100 and
// device_publish_1k in seconds; the growth from 100 to 1,000 songs should stay near linear.
#include "bench/Smoke.h"
#include "devices/Devices.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// Measures publishing songs to a folder device, with the tagged source files made once and shared
// by both benchmarks. Each pass opens a new device on an emptied folder, publishes the first songs
// of the fixture on the clock, and checks that the device library took in the same number. The
// constant sets how many files exist, so no benchmark may ask for more; at its smallest, 100, it
// still covers the smaller one.
const int kMostSongs = sonavix::bench::sized(1000, 100);

struct Fixture {
    std::filesystem::path root;
    std::vector<std::u16string> songs;
};

// 1,000 songs of 100 albums by 50 artists, made once and removed at exit.
const Fixture& fixture()
{
    // A static local runs its initialiser once, on the first call, so the files are written when a
    // benchmark first needs them and not again.
    static const Fixture made = [] {
        char pattern[] = "/tmp/sonavix-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        Fixture f;
        f.root = pattern;
        // An exit handler cannot capture, so the path has to be static. It is constructed before
        // the handler is registered, which means the handler runs before the path is destroyed.
        static const std::filesystem::path removeAtExit = f.root;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        const Bytes audio = mpegFrames(480); // 417 bytes a frame: about 200 KB
        const std::filesystem::path music = f.root / "music";
        std::filesystem::create_directories(music);
        for (int i = 0; i < kMostSongs; ++i) {
            // Ten songs in a row share an album, and its number decides artist and genre. Song 537
            // is track 8 of album 53, by artist 3 (53 % 50), in genre 13 (53 % 20).
            const int album = i / 10;
            const std::string n = std::to_string(i);
            const std::vector<Bytes> frames = {
                id3Frame("TIT2", latin1("Song number " + n)),
                id3Frame("TPE1", latin1("Artist " + std::to_string(album % 50))),
                id3Frame("TALB", latin1("Album " + std::to_string(album))),
                id3Frame("TCON", latin1("Genre " + std::to_string(album % 20))),
                id3Frame("TRCK", latin1(std::to_string(i % 10 + 1)))};
            const std::filesystem::path path = music / ("song" + n + ".mp3");
            writeFile(path, join({id3Tag(3, frames, 1024), audio}));
            f.songs.push_back(utf8ToWide(path.string()));
        }
        return f;
    }();
    return made;
}

void publish(benchmark::State& state, int count)
{
    const Fixture& f = fixture();
    const std::filesystem::path stick = f.root / "stick";
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    devices.registry.setDevicesFolder(utf8ToWide((f.root / "devices").string()));
    devices.install(false);
    for (auto _ : state) {
        state.PauseTiming();
        // Files left by the last pass would make this one start from a different state, so the
        // folder is emptied before the drive is opened.
        std::filesystem::remove_all(stick);
        std::filesystem::create_directories(stick);
        const auto device = devices.disks.openDrive(utf8ToWide(stick.string()), u"Disk", false);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            if (!device->publishFile(f.songs[static_cast<size_t>(i)], nullptr))
                state.SkipWithError("a song was not published");
        }
        // Checks the library as well as the return values, since a copied file that never became a
        // song would otherwise pass unnoticed.
        if (device->engine()->songCount() != static_cast<size_t>(count))
            state.SkipWithError("songs missing from the device library");
        state.PauseTiming();
        // The device is taken out of the registry off the clock, so the next pass can open the
        // same folder as a new drive.
        device->remove(true);
        devices.registry.takeOut(device.get());
        state.ResumeTiming();
    }
    // Gives a rate in songs a second, which makes the two sizes directly comparable.
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("device_publish_100", publish, 100)
        ->Unit(benchmark::kSecond)
        ->Repetitions(sonavix::bench::times(3))
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("device_publish_1k", publish, kMostSongs)
        ->Unit(benchmark::kSecond)
        ->Repetitions(sonavix::bench::times(3))
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
