// The analysis program as its caller runs it, whole process: "analyze" and "fp" on a 4-minute
// stereo WAV song at 44100 Hz. Each figure is the median of five repetitions. The print also
// beside the print calculator people compare it with, over the same audio: "fp" decodes only
// the part of a song its print loads (the first 135 s), so fpcalc is told the same length.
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

// Tones over noise with a beat, from a seeded generator.
const std::string& songPath()
{
    static const SongFolder folder{[] {
        fs::path dir = fs::temp_directory_path() / ("sonavix_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }()};
    static const std::string path = [] {
        std::string song = (folder.path / "song.wav").string();
        sonavix::WaveFile wave;
        wave.create(song, 44100, 2);
        uint32_t seed = 1;
        const int frames = sonavix::bench::sized(4 * 60, 20) * 44100;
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

// Our "fp" over fpcalc's print of as much of the song as "fp" loads (the print's load limit,
// in whole seconds): the median of the ratios of nine rounds taken in turns so that both see
// the same machine load. Reported as the counter "ratio".
void PrintRatio(benchmark::State& state)
{
    const std::string fpcalc = sonavix::test::findProgram("fpcalc");
    if (fpcalc.empty()) {
        state.SkipWithError("fpcalc is not installed");
        return;
    }
    const std::string result = songPath() + ".fp";
    sonavix::bench::Comparison comparison;
    for (auto _ : state)
        comparison = sonavix::bench::compareInTurns(
            [&] {
                runChecked({SONAVIX_SERVICE_PROGRAM, "fp", songPath(), result});
            },
            [&] {
                runChecked({fpcalc, "-length", std::to_string(kPrintSeconds), songPath()},
                           "FINGERPRINT=");
            },
            sonavix::bench::times(9));
    state.counters["ratio"] = comparison.ratio;
    state.counters["fpcalc_s"] = comparison.theirsSeconds;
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
