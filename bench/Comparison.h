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

// One untimed run of each first (files into the page cache, buffers made), then rounds of
// both; which of the two goes first changes from round to round. untimed, when given, runs
// after every run outside the clock (to free what the run made, say).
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
    std::vector<double> oursTimes, theirsTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = secondsOf(ours);
            b = secondsOf(theirs);
        } else {
            b = secondsOf(theirs);
            a = secondsOf(ours);
        }
        oursTimes.push_back(a);
        theirsTimes.push_back(b);
        ratios.push_back(a / b);
    }
    return {medianOf(ratios), medianOf(oursTimes), medianOf(theirsTimes)};
}

} // namespace sonavix::bench
