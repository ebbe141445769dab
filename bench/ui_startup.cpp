// SonavixMixer's start-up over a synthetic library cache: from exec until it prints "ready"
// (offscreen, unattended, no automatic work, the panes filled), for 100,000 and 10,000 songs
// of a cache that vxlib makes up; and the program's resident memory a song at that moment,
// beside the cache file's bytes a song.
#include "bench/Comparison.h"
#include "bench/Growth.h"
#include "bench/Smoke.h"
#include "tests/support/RunProgram.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace sonavix;

struct Fixture {
    std::filesystem::path home;
    std::string cache;
};

Fixture makeFixture(int songs)
{
    Fixture f;
    f.home = std::filesystem::temp_directory_path() /
             ("sonavix-startup-bench-" + std::to_string(::getpid()) + "-" + std::to_string(songs));
    std::filesystem::create_directories(f.home);
    f.cache = (f.home / "bench.vxlib").string();
    // Made as anyone can make it from outside.
    const std::vector<std::string> make =
        songs == 0
            ? std::vector<std::string>{SONAVIX_VXLIB, "new", f.cache}
            : std::vector<std::string>{SONAVIX_VXLIB, "synthetic", std::to_string(songs), f.cache};
    if (test::runProgram(make) != 0)
        std::abort();
    return f;
}

// The program at its "ready" line: seconds from its start (negative when the line never came)
// and its resident memory then.
struct Ready {
    double seconds = -1;
    double residentBytes = 0;
};

double residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024;
    }
    return 0;
}

Ready startUntilReady(const Fixture& f)
{
    Ready ready;
    int out[2];
    if (::pipe(out) != 0)
        return ready;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "SONAVIX_HOME=" + f.home.string()};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("SONAVIX_HOME=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = SONAVIX_MIXER_PROGRAM;
    std::string unattended = "-unattended", noAuto = "-noauto", cache = f.cache;
    char* argv[] = {program.data(), unattended.data(), noAuto.data(), cache.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned == 0) {
        std::string text;
        char buffer[4096];
        const auto deadline = start + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            if (text.find("ready\n") != std::string::npos) {
                ready.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ready.residentBytes = residentBytes(pid);
                break;
            }
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    return ready;
}

void startup(benchmark::State& state, int songs)
{
    const Fixture f = makeFixture(songs);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double seconds = startUntilReady(f).seconds;
        if (seconds < 0) {
            state.SkipWithError("the program printed no ready line");
            break;
        }
        total += seconds;
        ++runs;
    }
    if (runs) {
        state.counters["figure"] = total / static_cast<double>(runs);
        state.SetLabel("s");
    }
    std::filesystem::remove_all(f.home);
}

// Start-up over 100,000 songs and over 10,000, in turns.
sonavix::bench::GrowthOperation startupOperation(int songs)
{
    struct Run {
        Fixture fixture;
        bool failed = false;
        ~Run()
        {
            if (!fixture.home.empty())
                std::filesystem::remove_all(fixture.home);
        }
    };
    auto run = std::make_shared<Run>();
    run->fixture = makeFixture(songs);
    return {[run] { run->failed = run->failed || startUntilReady(run->fixture).seconds < 0; },
            {},
            [run] {
                return run->failed ? std::string("the program printed no ready line")
                                   : std::string();
            }};
}

void startup_100k(benchmark::State& state)
{
    startup(state, sonavix::bench::sized(100000, 2000));
}

void startup_10k(benchmark::State& state)
{
    startup(state, sonavix::bench::sized(10000, 1000));
}

// What the program holds for each song: its resident memory at "ready" over 100,000 songs
// less its resident memory over an empty library, over the songs; the median of three rounds
// of one start of each, taken in turns.
void rss_bytes_per_song_100k(benchmark::State& state)
{
    const int songs = sonavix::bench::sized(100000, 2000);
    const Fixture full = makeFixture(songs);
    const Fixture empty = makeFixture(0);
    double figure = 0;
    for (auto _ : state) {
        std::vector<double> perSong;
        for (int round = 0; round < sonavix::bench::times(3); ++round) {
            const Ready none = startUntilReady(empty);
            const Ready all = startUntilReady(full);
            if (none.seconds < 0 || all.seconds < 0 || none.residentBytes <= 0) {
                state.SkipWithError("the program printed no ready line");
                break;
            }
            perSong.push_back((all.residentBytes - none.residentBytes) / songs);
        }
        figure = sonavix::bench::medianOf(perSong);
    }
    state.counters["figure"] = figure;
    state.SetLabel("B/song");
    std::filesystem::remove_all(full.home);
    std::filesystem::remove_all(empty.home);
}

// What the same library's cache file holds for each song, beside the resident memory above: the
// program should hold no more for a song than the file it came from.
void cache_bytes_per_song_100k(benchmark::State& state)
{
    const int songs = sonavix::bench::sized(100000, 2000);
    const Fixture full = makeFixture(songs);
    double figure = 0;
    for (auto _ : state)
        figure = static_cast<double>(std::filesystem::file_size(full.cache)) / songs;
    state.counters["figure"] = figure;
    state.SetLabel("B/song");
    std::filesystem::remove_all(full.home);
}

} // namespace

BENCHMARK(rss_bytes_per_song_100k)->Iterations(1);
BENCHMARK(cache_bytes_per_song_100k)->Iterations(1);
BENCHMARK(startup_100k)->Iterations(sonavix::bench::times(3))->Unit(benchmark::kSecond);
BENCHMARK(startup_10k)->Iterations(sonavix::bench::times(3))->Unit(benchmark::kSecond);
[[maybe_unused]] const auto* const startupGrowth =
    sonavix::bench::registerGrowth("startup", startupOperation, 7);

BENCHMARK_MAIN();
