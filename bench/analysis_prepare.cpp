// Preparation of a 4-minute stereo song at 44100 Hz for the analysis (mix, trim, DC removal,
// conversion to 22050 Hz, level), and the 512-point spectrum of the result.
#include "analysis/AnalysisObj.h"
#include "analysis/SpectrumObj.h"
#include "bench/Smoke.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Times two stages over one generated song: preparing raw stereo samples, and computing the
// spectrum of the prepared signal. Both benchmarks start from the same interleaved samples, made
// from a fixed seed, so the input does not vary between runs. The first prepares the song afresh
// in each iteration, while the second prepares it once before its loop and times the spectrum
// alone.
std::vector<int16_t> Song()
{
    const int frames = sonavix::bench::sized(4 * 60, 20) * 44100;
    std::vector<int16_t> v(2 * static_cast<size_t>(frames));
    uint32_t seed = 1;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<int>((seed >> 16) & 0x7fff) - 16384;
        const double tone = 12000 * std::sin(2 * M_PI * 440 * i / 44100.0);
        // The noise, -16384 to 16383, adds at most 4096 once divided, so the peak of 12000 + 4096
        // = 16096 fits int16_t. Its opposite signs make the channels differ.
        v[2 * i] = static_cast<int16_t>(tone + noise / 4);
        v[2 * i + 1] = static_cast<int16_t>(tone - noise / 4);
    }
    return v;
}

void PrepareFourMinutes(benchmark::State& state)
{
    const std::vector<int16_t> song = Song();
    for (auto _ : state) {
        // Preparation changes the signal in place, so each iteration reloads the raw samples, and
        // that copy counts in the time.
        sonavix::AnalysisObj analysis;
        analysis.signal.CreateBuffer(static_cast<int>(song.size()), 44100, true);
        std::copy(song.begin(), song.end(), analysis.signal.Samples());
        analysis.PrepareStereo(analysis.targetRate, 2.2);
        benchmark::DoNotOptimize(analysis.signal.Samples());
    }
}
BENCHMARK(PrepareFourMinutes)->Name("prepare_4min_samples")->Unit(benchmark::kSecond);

void SpectrumFourMinutes(benchmark::State& state)
{
    const std::vector<int16_t> song = Song();
    sonavix::AnalysisObj analysis;
    // The size counts both channels' samples, two a frame: 240 s give 21,168,000.
    analysis.signal.CreateBuffer(static_cast<int>(song.size()), 44100, true);
    std::copy(song.begin(), song.end(), analysis.signal.Samples());
    analysis.PrepareStereo(analysis.targetRate, 2.2);
    for (auto _ : state) {
        sonavix::SpectrumObj spectrum;
        spectrum.Attach(analysis.signal);
        spectrum.windowKind = sonavix::SpectrumObj::kHamming;
        spectrum.SetFrameSize(512);
        spectrum.Compute(0);
        spectrum.ComputeStatistics();
        benchmark::DoNotOptimize(spectrum.Statistics());
    }
}
BENCHMARK(SpectrumFourMinutes)->Name("spectrum512_4min")->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
