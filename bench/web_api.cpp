// The services server under load, measured by the clients that real players use:
//   api_requests_c16   requests per second of "ab -n 20000 -c 16" on one "getSong?index="
//                      request over a synthetic library of 10,000 songs
//   api_failed_c16     the requests of that run that failed (should be 0)
//   getaudio_stream    GB/s of one 1 GiB song file, already in the page cache, to curl
// Each figure is reported as the counter "figure" with its unit as the label.
#include "bench/WebBench.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "web/ApiService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace sonavix;
using namespace sonavix::bench;

namespace {

struct AbFigures {
    double perSecond = 0;
    double failed = -1;
};

double reportNumber(const std::string& report, const char* label)
{
    std::smatch match;
    if (std::regex_search(report, match, std::regex(std::string(label) + R"(:\s+([0-9.]+))")))
        return std::stod(match[1]);
    return -1;
}

const AbFigures& abFigures()
{
    static const AbFigures figures = [] {
        AbFigures result;
        synthetic::SyntheticLibraryOptions options;
        options.seed = 11;
        options.songs = 10000;
        options.artists = 800;
        options.albums = 1000;
        std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
        BenchServer server(library.get(), {&getApiService()});
        if (!server.started())
            return result;
        std::string report;
        if (test::runProgram(
                {"ab", "-q", "-n", "20000", "-c", "16", server.url("/api/getSong?index=5000")},
                &report, {}, 600) != 0)
            return result;
        result.perSecond = reportNumber(report, "Requests per second");
        result.failed = reportNumber(report, "Failed requests");
        return result;
    }();
    return figures;
}

void api_requests_c16(benchmark::State& state)
{
    report(state, abFigures().perSecond, "/s");
}

void api_failed_c16(benchmark::State& state)
{
    report(state, abFigures().failed, "requests");
}

void getaudio_stream(benchmark::State& state)
{
    double best = -1;
    {
        test::TempDir dir;
        const std::string path = (dir / "big song.mp3").string();
        writeBigSong(path);
        Library library;
        library.musicFolders.push_back({utf8ToWide(dir.path().string())});
        test::addSong(library, {.path = utf8ToWide(path)});
        ServicesSettings settings;
        settings.remoteAccess = true;
        BenchServer server(&library, {&getApiService()}, &settings);
        if (server.started())
            best = bestDownloadGBps(server.url("/api/getAudio/" + encodeUrlPath(path)));
    }
    report(state, best, "GB/s");
}

} // namespace

BENCHMARK(api_requests_c16)->Iterations(1)->UseManualTime();
BENCHMARK(api_failed_c16)->Iterations(1)->UseManualTime();
BENCHMARK(getaudio_stream)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
