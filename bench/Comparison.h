#pragma once

// Our time beside the time of the tool people compare us with, robust on a shared, loaded
// machine: the two run in turns in the same program, round after round, and the figure is
// the median of the rounds' own ratios, so that a burst of load from elsewhere spoils a
// round or two rather than one side's whole figure.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace sonavix::bench {

struct Comparison {
    double ratio = 0;         // median of the rounds' ours / theirs
    double oursSeconds = 0;   // median of our times
    double theirsSeconds = 0; // median of theirs
};

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double secondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rounds of two timed runs (each returns its seconds), which of them goes first changing from
// round to round: the median of the rounds' first / second and of each one's seconds.
inline Comparison alternateTurns(const std::function<double()>& first,
                                 const std::function<double()>& second, int rounds)
{
    std::vector<double> firstTimes, secondTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = first();
            b = second();
        } else {
            b = second();
            a = first();
        }
        firstTimes.push_back(a);
        secondTimes.push_back(b);
        ratios.push_back(a / b);
    }
    return {medianOf(ratios), medianOf(firstTimes), medianOf(secondTimes)};
}

// One untimed run of each first (files into the page cache, buffers made), then rounds of
// both in turns. untimed, when given, runs after every run outside the clock (to free what the
// run made, say).
inline Comparison compareInTurns(const std::function<void()>& ours,
                                 const std::function<void()>& theirs, int rounds,
                                 const std::function<void()>& untimed = {})
{
    const auto secondsOf = [&untimed](const std::function<void()>& run) {
        const double seconds = bench::secondsOf(run);
        if (untimed)
            untimed();
        return seconds;
    };
    secondsOf(ours);
    secondsOf(theirs);
    return alternateTurns([&] { return secondsOf(ours); }, [&] { return secondsOf(theirs); },
                          rounds);
}

} // namespace sonavix::bench
