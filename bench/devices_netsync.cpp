// Synchronising a network player's 20,000 tracks into an empty device library, from an
// in-process player over loopback: netdevice_sync_20k in seconds (target below 2 s).
#include "bench/Smoke.h"
#include "devices/Devices.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/devices/FakePlayer.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// Measures a full synchronisation of a network player into a device library. A fake player in this
// process answers requests over loopback from made-up content, and the device registered for it
// refreshes into a library that is replaced with an empty one before each timed pass. A pass
// counts only if the refresh succeeds and the library holds as many songs as the player has
// tracks.
void synchronise(benchmark::State& state, int tracks)
{
    char pattern[] = "/tmp/sonavix-bench-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    devices.registry.setDevicesFolder(utf8ToWide(pattern));
    devices.install(true);
    FakeLibrary content;
    content.tracks = tracks;
    content.playlists = {{90, "Road"}};
    // The pages are made once: the figure is ours, not the fake player's.
    std::map<std::string, std::string> replies;
    // The callback refers to the content and the replies, both declared before the player so that
    // they outlive it. A request seen before is answered from the map, so the first pass fills it
    // and later ones reuse it.
    FakePlayer player([&](const std::string& request) {
        auto found = replies.find(request);
        if (found == replies.end())
            found = replies.emplace(request, content.answer(request)).first;
        return found->second;
    });
    // The address is given in network byte order, hence the conversion.
    const auto device = devices.players.addServer(
        {.name = "Bench", .address = htonl(INADDR_LOOPBACK), .port = player.port()});
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<Library>();
        library->updateStatistics();
        device->setEngine(std::move(library));
        state.ResumeTiming();
        if (!device->refresh() || device->engine()->songCount() != size_t(content.tracks))
            state.SkipWithError("synchronisation failed");
    }
    // The library is dropped and the devices stopped before their folder is deleted.
    device->setEngine(nullptr);
    devices.stop();
    std::filesystem::remove_all(pattern);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("netdevice_sync_20k", synchronise, 20000)
        ->Unit(benchmark::kSecond)
        ->Repetitions(sonavix::bench::times(3))
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
