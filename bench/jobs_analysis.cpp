// The job queue running the real analysis program: 32 generated 60-second songs (eight a worker
// of four, so that the last song to finish does not decide their time), each printed and
// analysed, with one worker and with four in turns (songs a second, and the speed-up of four
// workers over one); and the queue's own cost per job, with a stub program that writes its
// result at once.
#include "bench/Comparison.h"
#include "bench/Smoke.h"
#include "jobs/JobQueue.h"
#include "jobs/JobServer.h"
#include "jobs/JobSettings.h"
#include "jobs/ServiceRun.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sonavix;

const int kSongs = bench::sized(32, 2);
const int kSongSeconds = bench::sized(60, 10);
constexpr int kRate = 44100;

const fs::path& benchFolder()
{
    static const fs::path dir = [] {
        fs::path path =
            fs::temp_directory_path() / ("sonavix_jobs_bench_" + std::to_string(getpid()));
        fs::create_directories(path / "home");
        // Result files go to the data folder's work folder: keep them out of the user's.
        setenv("SONAVIX_HOME", (path / "home").c_str(), 1);
        return path;
    }();
    return dir;
}

void put16(std::ofstream& out, int value)
{
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.write(bytes, 2);
}

void put32(std::ofstream& out, uint32_t value)
{
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>(value >> 16));
}

// A stereo 16-bit WAV song as a library's songs are: a tempo between 100 and 140 beats a
// minute, a four-note melody of the song's own key repeated bar after bar over a four-bar
// round of chords, and a seeded noise beat, different for every song. Songs of one batch so
// cost about the same to analyse, as a real library's do: a song that never repeats itself
// takes the repeat scan ten times as long and would leave three workers waiting for it.
std::string makeSong(int index)
{
    const fs::path path = benchFolder() / ("song" + std::to_string(index) + ".wav");
    std::ofstream out(path, std::ios::binary);
    const uint32_t frames = kSongSeconds * kRate;
    out.write("RIFF", 4);
    put32(out, 36 + frames * 4);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, kRate);
    put32(out, kRate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 4);
    synthetic::SyntheticRandom random(static_cast<uint64_t>(index) + 1);
    const double beat = 60.0 / (100 + random.below(41));
    const double key = 180 + 20 * (index % 12);
    // Semitones of the melody's notes and of the chords' roots, over the key.
    int melody[4], chords[4];
    for (int& note : melody)
        note = static_cast<int>(random.below(12));
    for (int& root : chords)
        root = static_cast<int>(random.below(8));
    const auto pitch = [key](int semitones) { return key * std::pow(2.0, semitones / 12.0); };
    double melodyPhase = 0, chordPhase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const long beats = static_cast<long>(t / beat);
        melodyPhase += 2 * M_PI * pitch(melody[beats % 4] + 12) / kRate;
        chordPhase += 2 * M_PI * pitch(chords[beats / 4 % 4]) / kRate;
        const double tone = 0.6 * std::sin(melodyPhase) + 0.4 * std::sin(chordPhase);
        const double pulse = std::exp(-8.0 * std::fmod(t, beat));
        const double noise = random.unit() * 2 - 1;
        put16(out, static_cast<int>(10000 * tone + 6000 * pulse * noise));
        put16(out, static_cast<int>(10000 * tone - 4000 * pulse * noise));
    }
    return path.string();
}

// No song server: every request goes unanswered at once.
class NoServer : public JobServer {
public:
    bool connectToServer() const override { return false; }
    void closeServerConnection() override {}
    std::unique_ptr<ServerExchange> encodeSong(Song&, Library&, ListenerContext) override
    {
        return nullptr;
    }
    std::unique_ptr<ServerExchange> encodeNameLookups(std::span<Song* const>, Library&,
                                                      ListenerContext) override
    {
        return nullptr;
    }
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const>, Library&,
                                                  ListenerContext) override
    {
        return nullptr;
    }
};

// A library of songs at those paths, each needing the given flags' work.
std::unique_ptr<Library> libraryOf(const std::vector<std::string>& paths, uint32_t flags)
{
    auto library = std::make_unique<Library>();
    for (const std::string& path : paths) {
        auto song = std::make_unique<FileSong>();
        song->setPath(utf8ToWide(path), *library);
        song->title = song->fileName();
        song->seconds = kSongSeconds;
        song->flags = flags;
        if (flags & SongFlag::kHasPrint)
            song->print = std::make_unique<Print>();
        song->genre = library->getGenre(u"Test");
        song->artist = library->getArtist(u"Artist " + song->title);
        song->artist->serverTime = 1; // known to the server: no artist requests
        FileSong* added = library->appendSong(std::move(song));
        added->setAlbum(library->getAlbum(u"Album", added));
    }
    return library;
}

// Runs every song of the library through a queue with that many workers; seconds taken.
double process(Library& library, const std::u16string& installFolder, int workers,
               ServiceLauncher* launcher = nullptr)
{
    NoServer server;
    JobQueue::Seams seams;
    seams.server = &server;
    seams.launcher = launcher;
    JobSettings settings;
    settings.analysisThreads = workers;
    JobQueue queue(seams, settings);
    queue.setInstallFolder(installFolder);
    std::vector<Song*> songs;
    for (size_t i = 0; i < library.songCount(); ++i)
        songs.push_back(library.songAt(i));
    const auto start = std::chrono::steady_clock::now();
    if (!queue.startProcessing(library, songs, 0))
        std::abort();
    queue.waitUntilIdle();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Song* song : songs) {
        if (!song->isAnalysed() || !(song->flags & SongFlag::kHasPrint)) {
            std::fprintf(stderr, "jobs bench: %s was not analysed\n",
                         wideToUtf8(song->fullPath()).c_str());
            std::abort();
        }
    }
    return seconds;
}

const std::vector<std::string>& songPaths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kSongs; ++i)
            list.push_back(makeSong(i));
        return list;
    }();
    return paths;
}

// One worker and four in turns, round after round, so that both see the same machine load:
// the speed-up is the median of the rounds' own ratios, each rate the median of its times.
bench::Comparison compareWorkers()
{
    const std::u16string folder =
        utf8ToWide(fs::path(SONAVIX_SERVICE_PROGRAM).parent_path().string());
    // Every run starts from songs still to be analysed; making them is not timed.
    std::unique_ptr<Library> library = libraryOf(songPaths(), 0);
    return bench::compareInTurns([&] { process(*library, folder, 1); },
                                 [&] { process(*library, folder, 4); }, bench::times(5),
                                 [&] { library = libraryOf(songPaths(), 0); });
}

const bench::Comparison& workers()
{
    static const bench::Comparison comparison = compareWorkers();
    return comparison;
}

void OneWorker(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(workers());
    state.counters["figure"] = kSongs / workers().oursSeconds;
    state.SetLabel("songs/s");
}

void FourWorkers(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(workers());
    state.counters["figure"] = kSongs / workers().theirsSeconds;
    state.SetLabel("songs/s");
}

// The time of one worker over the time of four.
void Speedup(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(workers());
    state.counters["ratio"] = workers().ratio;
}

// The stub answers with a valid analysis file written by the shell's own printf.
std::string writeStub()
{
    const fs::path folder = benchFolder() / "stub";
    fs::create_directories(folder);
    std::string bytes = "\\001";
    for (int i = 0; i < kAnalysisValueCount * 2; ++i)
        bytes += "\\000";
    const fs::path program = folder / "SonavixService";
    std::ofstream(program) << "#!/bin/sh\nprintf '" << bytes << "' > \"$3\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return folder.string();
}

// A child that has written its result by the time it was started: the queue's own cost.
class WrittenChild : public ServiceChild {
public:
    bool waitUntil(std::chrono::steady_clock::time_point) override { return true; }
    void kill() override {}
    int exitCode() const override { return 0; }
};

class WritingLauncher : public ServiceLauncher {
public:
    std::unique_ptr<ServiceChild> start(const std::vector<std::string>& argv, std::string&) override
    {
        std::ofstream out(argv[3], std::ios::binary);
        out.put(1);
        for (int i = 0; i < kAnalysisValueCount * 2; ++i)
            out.put(0);
        return std::make_unique<WrittenChild>();
    }
};

// Milliseconds a job of the queue takes when its program answers at once.
void perJob(benchmark::State& state, ServiceLauncher* launcher)
{
    const int kJobs = bench::sized(200, 10);
    const std::u16string folder = utf8ToWide(writeStub());
    std::vector<std::string> paths;
    for (int i = 0; i < kJobs; ++i)
        paths.push_back((benchFolder() / ("stub" + std::to_string(i) + ".wav")).string());
    double milliseconds = 0;
    for (auto _ : state) {
        std::unique_ptr<Library> library = libraryOf(paths, SongFlag::kHasPrint);
        milliseconds = process(*library, folder, 1, launcher) * 1000 / kJobs;
    }
    state.counters["figure"] = milliseconds;
    state.SetLabel("ms");
}

void Overhead(benchmark::State& state)
{
    perJob(state, nullptr);
}

void QueueOnly(benchmark::State& state)
{
    WritingLauncher launcher;
    perJob(state, &launcher);
}

BENCHMARK(OneWorker)->Name("analysis_jobs_1worker")->Unit(benchmark::kSecond);
BENCHMARK(FourWorkers)->Name("analysis_jobs_4workers")->Unit(benchmark::kSecond);
BENCHMARK(Speedup)->Name("analysis_jobs_speedup");
// With the stub program: process creation included. Without it: the queue alone.
BENCHMARK(Overhead)->Name("analysis_job_overhead_ms");
BENCHMARK(QueueOnly)->Name("analysis_job_queue_ms");

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
}
