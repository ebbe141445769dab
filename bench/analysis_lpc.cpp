// LPC envelopes of order 340 over 4 minutes of 22050 Hz audio with the frames of the
// interval-pattern stage: 4096-sample frames overlapping by 0.3, 2048 points a row.
#include "analysis/LpcObj.h"
#include "analysis/SignalObj.h"
#include "bench/Smoke.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Three tones over noise, from a seeded generator.
void FillSong(sonavix::SignalObj& signal)
{
    const int rate = 22050;
    const int frames = sonavix::bench::sized(4 * 60, 5) * rate;
    signal.CreateBuffer(frames, rate, false);
    uint32_t seed = 1;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<int>((seed >> 16) & 0x7fff) - 16384;
        const double t = static_cast<double>(i) / rate;
        const double tones = 8000 * std::sin(2 * M_PI * 220 * t) +
                             6000 * std::sin(2 * M_PI * 330 * t) +
                             4000 * std::sin(2 * M_PI * 1320 * t);
        signal.Samples()[i] = static_cast<int16_t>(tones + noise / 8);
    }
}

void LpcFourMinutes(benchmark::State& state)
{
    sonavix::SignalObj signal;
    FillSong(signal);
    for (auto _ : state) {
        sonavix::LpcObj lpc;
        lpc.Attach(signal);
        lpc.SetFrameLength(4096);
        lpc.order = 340;
        lpc.SetFrameSize(2048);
        lpc.Compute(0.3);
        benchmark::DoNotOptimize(lpc.Values());
    }
}
BENCHMARK(LpcFourMinutes)->Name("lpc340_4min")->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
