// The analysis program as its caller runs it, whole process: "analyze" and "fp" on a 4-minute
// stereo WAV song at 44100 Hz. Each figure is the median of five repetitions. The print also
// beside the print calculator people compare it with, over the same audio, on what users hold:
// four 4-minute MP3 songs of different sound and encoder settings. "fp" decodes only the part
// of a song its print loads (the first 135 s), so fpcalc is told the same length.
#include "analysis/PrintGeneration.h"
#include "bench/Comparison.h"
#include "bench/Smoke.h"
#include "service/WaveFile.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The song's folder, removed at exit once a benchmark made it (listing the benchmarks makes
// nothing): the holder is made whole before its destructor is registered.
struct SongFolder {
    fs::path path;
    ~SongFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& songFolder()
{
    static const SongFolder folder{[] {
        fs::path dir = fs::temp_directory_path() / ("sonavix_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }()};
    return folder.path;
}

// The length of each song, in seconds.
int songSeconds()
{
    return sonavix::bench::sized(4 * 60, 20);
}

// Tones over noise with a beat, from a seeded generator.
const std::string& songPath()
{
    static const std::string path = [] {
        std::string song = (songFolder() / "song.wav").string();
        sonavix::WaveFile wave;
        wave.create(song, 44100, 2);
        uint32_t seed = 1;
        const int frames = songSeconds() * 44100;
        for (int i = 0; i < frames; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double t = i / 44100.0;
            const double noise = (int((seed >> 16) & 0x7fff) - 16384) / 16384.0;
            const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
            const double tone = std::sin(2 * M_PI * (220 + 40 * std::floor(t / 4)) * t);
            wave.writeFloat(0.4 * tone + 0.3 * beat * noise);
            wave.writeFloat(0.4 * tone - 0.2 * beat * noise);
        }
        wave.close();
        return song;
    }();
    return path;
}

// The seconds of a song that "fp" reads.
const int kPrintSeconds = sonavix::GetPrintLoadLimit() / 1000;

void runOnce(const char* command)
{
    const std::string result = songPath() + "." + command;
    if (sonavix::test::runProgram({SONAVIX_SERVICE_PROGRAM, command, songPath(), result}) != 0)
        std::abort();
}

void Program(benchmark::State& state, const char* command)
{
    songPath();
    for (auto _ : state)
        runOnce(command);
}

// One run of a program that must succeed: exit 0, or print what it was asked for (fpcalc
// reports a harmless decoding error at the end of some WAV files and exits 3 after printing
// the whole print).
void runChecked(const std::vector<std::string>& argv, const char* printed = nullptr)
{
    std::string output;
    const int status = sonavix::test::runProgram(argv, printed ? &output : nullptr);
    if (status != 0 && (!printed || output.find(printed) == std::string::npos))
        std::abort();
}

// An MP3 song: what sox makes of a synth recipe (the same noise every run), encoded by lame.
struct Mp3Song {
    const char* name;
    std::vector<std::string> synth;    // sox's effects after "synth SECONDS"
    std::vector<std::string> encoding; // lame's options
};

const std::vector<Mp3Song> kMp3Songs = {
    {"sweep",
     {"sine", "220-880", "sine", "330", "pinknoise", "tremolo", "2", "40", "vol", "0.5"},
     {"-V2"}},
    {"chords",
     {"square", "110", "square", "165", "sine", "440", "tremolo", "4", "60", "vol", "0.3"},
     {"-b", "192"}},
    {"noise",
     {"brownnoise", "sine", "100:4000", "tremolo", "6", "70", "vol", "0.4"},
     {"-b", "128"}},
    {"plucks",
     {"pluck", "C2", "pluck", "E3", "pluck", "G3", "whitenoise", "vol", "0.3"},
     {"-b", "320", "-m", "s"}},
};

// The four MP3 songs' paths; empty when sox or lame is missing or failed.
const std::vector<std::string>& mp3Paths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> made;
        const std::string sox = sonavix::test::findProgram("sox");
        const std::string lame = sonavix::test::findProgram("lame");
        if (sox.empty() || lame.empty())
            return made;
        for (const Mp3Song& song : kMp3Songs) {
            const std::string wav = (songFolder() / (std::string(song.name) + ".wav")).string();
            const std::string mp3 = (songFolder() / (std::string(song.name) + ".mp3")).string();
            std::vector<std::string> synth = {
                sox, "-R", "-n", "-r", "44100", "-c",
                "2", "-b", "16", wav,  "synth", std::to_string(songSeconds())};
            synth.insert(synth.end(), song.synth.begin(), song.synth.end());
            std::vector<std::string> encode = {lame, "--quiet"};
            encode.insert(encode.end(), song.encoding.begin(), song.encoding.end());
            encode.push_back(wav);
            encode.push_back(mp3);
            if (sonavix::test::runProgram(synth) != 0 || sonavix::test::runProgram(encode) != 0)
                return std::vector<std::string>();
            fs::remove(wav);
            made.push_back(mp3);
        }
        return made;
    }();
    return paths;
}

// Our "fp" over fpcalc's print of as much of each MP3 song as "fp" loads (the print's load
// limit, in whole seconds): for each song the median of the ratios of nine rounds taken in
// turns so that both see the same machine load. Reported as the counter "ratio", the worst
// song's, with each song's as "ratio_" and its name.
void PrintRatio(benchmark::State& state)
{
    const std::string fpcalc = sonavix::test::findProgram("fpcalc");
    if (fpcalc.empty()) {
        state.SkipWithError("fpcalc is not installed");
        return;
    }
    const std::vector<std::string>& songs = mp3Paths();
    if (songs.size() != kMp3Songs.size()) {
        state.SkipWithError("sox or lame could not make the MP3 songs");
        return;
    }
    std::vector<sonavix::bench::Comparison> comparisons(songs.size());
    for (auto _ : state)
        for (std::size_t i = 0; i < songs.size(); ++i) {
            const std::string& song = songs[i];
            const std::string result = song + ".fp";
            comparisons[i] = sonavix::bench::compareInTurns(
                [&] {
                    runChecked({SONAVIX_SERVICE_PROGRAM, "fp", song, result});
                },
                [&] {
                    runChecked({fpcalc, "-length", std::to_string(kPrintSeconds), song},
                               "FINGERPRINT=");
                },
                sonavix::bench::times(9));
        }
    double worst = 0;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        worst = std::max(worst, comparisons[i].ratio);
        state.counters[std::string("ratio_") + kMp3Songs[i].name] = comparisons[i].ratio;
    }
    state.counters["ratio"] = worst;
}

BENCHMARK_CAPTURE(Program, analyze, "analyze")
    ->Name("analyze_4min_wav")
    ->Unit(benchmark::kSecond)
    ->Repetitions(sonavix::bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Program, fp, "fp")
    ->Name("fp_4min_wav")
    ->Unit(benchmark::kSecond)
    ->Repetitions(sonavix::bench::times(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(PrintRatio)->Name("fp_fpcalc135_ratio")->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
