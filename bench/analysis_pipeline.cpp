// The whole analysis and the print of a 4-minute stereo song at 44100 Hz, from its decoded
// samples (plucked notes with tremolo, the song the analysis tests use in shorter form). Each
// is the median of five runs, so one slow moment on a shared machine does not set the figure.
#include "analysis/AnalysisObj.h"
#include "analysis/PrintGeneration.h"
#include "bench/Smoke.h"
#include "tests/analysis/SongFixtures.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

const sonavix::test::Song& FourMinutes()
{
    static const sonavix::test::Song song =
        sonavix::test::PluckedNotes(sonavix::bench::sized(240.0, 10.0));
    return song;
}

void Load(sonavix::AnalysisObj& analysis, const sonavix::test::Song& song)
{
    analysis.signal.CreateBuffer(static_cast<int>(song.samples.size()), song.rate, song.stereo);
    std::copy(song.samples.begin(), song.samples.end(), analysis.signal.Samples());
}

void AnalyzeFourMinutes(benchmark::State& state)
{
    const sonavix::test::Song& song = FourMinutes();
    for (auto _ : state) {
        sonavix::AnalysisObj analysis;
        Load(analysis, song);
        analysis.PrepareStereo(analysis.targetRate, 2.2);
        analysis.Analyze();
        benchmark::DoNotOptimize(sonavix::engineQuantities(analysis, sonavix::EngineKey::Tempo));
    }
}
BENCHMARK(AnalyzeFourMinutes)
    ->Name("analyze_4min_samples")
    ->Unit(benchmark::kSecond)
    ->Repetitions(sonavix::bench::times(5))
    ->ReportAggregatesOnly(true);

void PrintFourMinutes(benchmark::State& state)
{
    const sonavix::test::Song& song = FourMinutes();
    for (auto _ : state) {
        sonavix::AnalysisObj analysis;
        Load(analysis, song);
        // What loading the song for its print keeps.
        analysis.signal.Truncate(0.0, sonavix::GetPrintLoadLimit());
        sonavix::PrintResult print;
        benchmark::DoNotOptimize(sonavix::ComputePrint(analysis, print));
    }
}
BENCHMARK(PrintFourMinutes)
    ->Name("print_4min_samples")
    ->Unit(benchmark::kSecond)
    ->Repetitions(sonavix::bench::times(5))
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
