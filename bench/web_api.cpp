// The services server under load, measured by the clients that real players use:
//   api_requests_c16   requests per second of "ab -n 20000 -c 16" on one "getSong?index="
//                      request over a synthetic library of 10,000 songs
//   api_failed_c16     the requests of that run that failed (should be 0)
//   getaudio_stream    GB/s of one 1 GiB song file, already in the page cache, to curl
//   api_albums_lighttpd_ratio  requests per second of "wrk -t4 -c64" on the album listing of
//                      a synthetic library of 10,000 songs (about 19 KB), over lighttpd's
//                      serving the same bytes as a file, both with "Connection: close"; the
//                      median of alternating rounds (at least 1.0 is the target)
//   api_albums_p99     the 99th percentile of our latency in those rounds, in ms (under 10)
//   api_albums_ids_counts_lighttpd_ratio, api_artists_counts_lighttpd_ratio,
//   api_genres_counts_lighttpd_ratio, api_playlists_lighttpd_ratio  the same for the listings
//                      with counts and identity numbers: "albums?showCount=1&showID=1",
//                      "artists?showCount=1", and "genres" and "playlists" with the same
//                      arguments (which they do not read); each with its *_p99 beside it
// Each figure is reported as the counter "figure" with its unit as the label.
#include "bench/Comparison.h"
#include "bench/WebBench.h"
#include "library/Library.h"
#include "library/text/Encodings.h"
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
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// The library both request benchmarks serve: 10,000 songs on 1,000 albums.
std::unique_ptr<Library> benchLibrary()
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 11;
    options.songs = 10000;
    options.artists = 800;
    options.albums = 1000;
    return synthetic::makeSyntheticLibrary(options);
}

const AbFigures& abFigures()
{
    static const AbFigures figures = [] {
        AbFigures result;
        const std::unique_ptr<Library> library = benchLibrary();
        ApiService api;
        BenchServer server(library.get(), {&api});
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
    reportCount(state, abFigures().failed, "requests");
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
        ApiService api;
        BenchServer server(&library, {&api}, &settings);
        if (server.started())
            best = bestDownloadGBps(server.url("/api/getAudio/" + encodeUrlPath(path)));
    }
    report(state, best, "GB/s");
}

// One wrk run: requests per second and the 99th percentile of the latency in ms.
struct WrkFigures {
    double perSecond = -1;
    double p99Ms = -1;
};

double wrkMs(const std::string& number, const std::string& unit)
{
    const double value = std::stod(number);
    return unit == "us" ? value / 1000 : unit == "s" ? value * 1000 : value;
}

WrkFigures runWrk(const std::string& url)
{
    WrkFigures figures;
    std::string report;
    if (test::runProgram(
            {"wrk", "-t4", "-c64", "-d3s", "--latency", "-H", "Connection: close", url}, &report,
            {}, 60) != 0)
        return figures;
    // wrk counts failed answers (the busy server's 503) as served: a run with any is no
    // figure, nor one where more than one connection in a thousand broke.
    std::smatch errors;
    double requests = 0;
    if (std::regex_search(report, errors, std::regex(R"((\d+) requests in)")))
        requests = std::stod(errors[1]);
    double broken = 0;
    if (std::regex_search(report, errors,
                          std::regex(R"(connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        broken = std::stod(errors[1]) + std::stod(errors[2]) + std::stod(errors[3]) +
                 std::stod(errors[4]);
    if (report.find("Non-2xx") != std::string::npos || broken * 1000 > requests) {
        std::fprintf(stderr, "%s: %s\n", url.c_str(), report.c_str());
        return figures;
    }
    figures.perSecond = reportNumber(report, "Requests/sec");
    std::smatch match;
    if (std::regex_search(report, match, std::regex(R"(\n\s*99%\s+([0-9.]+)(us|ms|s)\b)")))
        figures.p99Ms = wrkMs(match[1], match[2]);
    return figures;
}

// A loopback port that nothing listens on just now.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// lighttpd serving one folder on a loopback port for the life of the object.
class StaticServer {
public:
    StaticServer(const test::TempDir& dir, const std::string& folder)
    {
        port_ = freePort();
        const std::string config = (dir / "lighttpd.conf").string();
        std::ofstream(config) << "server.document-root = \"" << folder << "\"\n"
                              << "server.bind = \"127.0.0.1\"\n"
                              << "server.port = " << port_ << "\n"
                              << "server.max-connections = 1024\n"
                              << "mimetype.assign = (\".txt\" => \"text/plain\")\n";
        const std::string program = test::findProgram("lighttpd");
        if (program.empty() || port_ < 0)
            return;
        std::vector<std::string> args{program, "-D", "-f", config};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Up once it answers.
        for (int i = 0; i < 100 && !started_; ++i) {
            started_ =
                test::runProgram({"curl", "-s", "-o", "/dev/null", url("/")}, nullptr, {}, 5) == 0;
            if (!started_)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~StaticServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    StaticServer(const StaticServer&) = delete;
    StaticServer& operator=(const StaticServer&) = delete;
    bool started() const { return started_; }
    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

private:
    pid_t pid_ = -1;
    int port_ = -1;
    bool started_ = false;
};

struct ListingFigures {
    double ratio = -1;
    double p99Ms = -1;
};

// One listing of the benchmark library against lighttpd serving the answer's bytes as a file,
// both with "Connection: close", under "wrk -t4 -c64": the median of alternating rounds.
ListingFigures measureListing(const std::string& target)
{
    ListingFigures result;
    const std::unique_ptr<Library> library = benchLibrary();
    // wrk opens its next connection as soon as an answer ends, before the server has counted
    // the last one closed: room above the 64 connections, or some would be refused.
    ServicesSettings settings;
    settings.limits.perAddress = 128;
    ApiService api;
    BenchServer server(library.get(), {&api}, &settings);
    if (!server.started())
        return result;
    const std::string ours = server.url(target);
    test::TempDir dir;
    const std::string folder = (dir / "www").string();
    std::filesystem::create_directories(folder);
    std::string listing;
    if (test::runProgram({"curl", "-sf", ours}, &listing, {}, 30) != 0 || listing.empty())
        return result;
    std::ofstream(folder + "/listing.txt", std::ios::binary) << listing;
    StaticServer theirs(dir, folder);
    if (!theirs.started())
        return result;
    const std::string theirsUrl = theirs.url("/listing.txt");
    runWrk(ours); // warm both up
    runWrk(theirsUrl);
    std::vector<double> ratios, p99s;
    for (int round = 0; round < 4; ++round) {
        WrkFigures a, b;
        if (round % 2 == 0) {
            a = runWrk(ours);
            b = runWrk(theirsUrl);
        } else {
            b = runWrk(theirsUrl);
            a = runWrk(ours);
        }
        if (a.perSecond <= 0 || b.perSecond <= 0 || a.p99Ms < 0)
            return result;
        ratios.push_back(a.perSecond / b.perSecond);
        p99s.push_back(a.p99Ms);
    }
    result.ratio = medianOf(ratios);
    result.p99Ms = medianOf(p99s);
    return result;
}

// The listings measured, each once per run of the program.
const ListingFigures& listingFigures(const std::string& target)
{
    static std::map<std::string, ListingFigures> measured;
    auto found = measured.find(target);
    if (found == measured.end())
        found = measured.emplace(target, measureListing(target)).first;
    return found->second;
}

void reportRatio(benchmark::State& state, const std::string& target)
{
    for (auto _ : state)
        state.SetIterationTime(1.0);
    state.counters["ratio"] = listingFigures(target).ratio;
    if (listingFigures(target).ratio < 0)
        state.SkipWithError("the measurement failed (are wrk, lighttpd and curl installed?)");
}

void reportP99(benchmark::State& state, const std::string& target)
{
    report(state, listingFigures(target).p99Ms, "ms");
}

// Each listing's ratio and p99 under the listing's name.
constexpr std::pair<const char*, const char*> kListings[] = {
    {"api_albums", "/api/albums"},
    {"api_albums_ids_counts", "/api/albums?showCount=1&showID=1"},
    {"api_artists_counts", "/api/artists?showCount=1"},
    {"api_genres_counts", "/api/genres?showCount=1&showID=1"},
    {"api_playlists", "/api/playlists?showCount=1&showID=1"},
};

const bool registered = [] {
    for (const auto& [name, target] : kListings) {
        const std::string listing = target;
        benchmark::RegisterBenchmark(
            (std::string(name) + "_lighttpd_ratio").c_str(),
            [listing](benchmark::State& state) { reportRatio(state, listing); })
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(
            (std::string(name) + "_p99").c_str(),
            [listing](benchmark::State& state) { reportP99(state, listing); })
            ->Iterations(1)
            ->UseManualTime();
    }
    return true;
}();

} // namespace

BENCHMARK(api_requests_c16)->Iterations(1)->UseManualTime();
BENCHMARK(api_failed_c16)->Iterations(1)->UseManualTime();
BENCHMARK(getaudio_stream)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
