#pragma once

// How a cost grows with the library: one operation over a library of 10,000 songs and over one
// of 100,000, timed in turns round after round so that both see the same machine load, and the
// figure the median of the rounds' own ratios (the large library's time over the small one's;
// 10 is linear growth). Two benchmarks run minutes apart would put two different loads of a
// shared machine into one ratio.

#include "bench/Comparison.h"
#include "bench/Smoke.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace sonavix::bench {

// The library sizes a growth compares: two small ones in a smoke run.
inline int growthSmall()
{
    return sized(10000, 1000);
}

inline int growthLarge()
{
    return sized(100000, 2000);
}

// One operation over a library made ready beforehand. prepare, when given, runs before every
// run outside the clock (to undo what the run did, say); failure, when given, says after the
// runs what went wrong in them (empty when nothing did). What they need stays alive in the
// functions' captures.
struct GrowthOperation {
    GrowthOperation() = default;
    GrowthOperation(std::function<void()> run, std::function<void()> prepare = {},
                    std::function<std::string()> failure = {})
        : run(std::move(run)), prepare(std::move(prepare)), failure(std::move(failure))
    {
    }

    std::function<void()> run;
    std::function<void()> prepare;
    std::function<std::string()> failure;
};

// What a growth figure measured: times are a run's, medians of their turns.
struct Growth {
    double ratio = 0;        // median of the rounds' large / small
    double smallSeconds = 0; // median of the small library's
    double largeSeconds = 0; // median of the large library's
};

// The operation as an ordinary benchmark over one library: its preparations outside the clock.
inline void runOperation(benchmark::State& state, const GrowthOperation& operation)
{
    for (auto _ : state) {
        if (operation.prepare) {
            state.PauseTiming();
            operation.prepare();
            state.ResumeTiming();
        }
        operation.run();
    }
}

// The operation that make readies for a library of that many songs, as an ordinary benchmark.
inline void runMadeOperation(benchmark::State& state, GrowthOperation (*make)(int), int songs)
{
    runOperation(state, make(songs));
}

// Seconds that count of the operation's runs took together, its preparations not counted.
inline double timedRuns(const GrowthOperation& operation, int count)
{
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        if (operation.prepare)
            operation.prepare();
        seconds += secondsOf(operation.run);
    }
    return seconds;
}

// Runs of the operation a turn takes: enough for about 100 ms, found from one untimed run (which
// also warms the caches up), so that a fast operation's turn outlasts the clock's and the
// scheduler's noise. A smoke run, whose figures mean nothing, runs each side once.
inline int runsPerTurn(const GrowthOperation& operation)
{
    constexpr double kTurnSeconds = 0.1;
    if (smokeRun())
        return 1;
    const double once = timedRuns(operation, 1);
    if (once >= kTurnSeconds)
        return 1;
    return once <= 0 ? 100000 : static_cast<int>(std::min(100000.0, kTurnSeconds / once) + 1);
}

// The small and the large case in turns, which of them goes first changing from round to round.
inline Growth growthInTurns(const GrowthOperation& small, const GrowthOperation& large, int rounds)
{
    const int smallRuns = runsPerTurn(small);
    const int largeRuns = runsPerTurn(large);
    const Comparison turns =
        alternateTurns([&] { return timedRuns(large, largeRuns) / largeRuns; },
                       [&] { return timedRuns(small, smallRuns) / smallRuns; }, rounds);
    // The large case went as the first of the turns, the small one as the second.
    return {turns.ratio, turns.theirsSeconds, turns.oursSeconds};
}

// Registers "<name>_growth": make readies the operation for a library of the given size (outside
// the clock, once a size); the figure is the counter "ratio", with each size's milliseconds a
// run beside it.
inline benchmark::internal::Benchmark*
registerGrowth(const std::string& name, std::function<GrowthOperation(int songs)> make,
               int rounds = 9)
{
    return benchmark::RegisterBenchmark(
               (name + "_growth").c_str(),
               [make = std::move(make), rounds](benchmark::State& state) {
                   const GrowthOperation small = make(growthSmall());
                   const GrowthOperation large = make(growthLarge());
                   if (!small.run || !large.run) {
                       state.SkipWithError("the operation could not be made ready");
                       return;
                   }
                   Growth growth;
                   for (auto _ : state)
                       growth = growthInTurns(small, large, times(rounds));
                   for (const GrowthOperation* operation : {&small, &large}) {
                       const std::string failure =
                           operation->failure ? operation->failure() : std::string();
                       if (!failure.empty()) {
                           state.SkipWithError(failure.c_str());
                           return;
                       }
                   }
                   state.counters["ratio"] = growth.ratio;
                   state.counters["small_ms"] = growth.smallSeconds * 1000;
                   state.counters["large_ms"] = growth.largeSeconds * 1000;
               })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace sonavix::bench
