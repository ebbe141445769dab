#pragma once

// A smoke run (scripts/bench --smoke, which CI runs) proves that every benchmark still runs
// without spending a benchmark's time: SONAVIX_BENCH_SMOKE=1 shrinks each input to its
// smallest useful size and each comparison to one round. Its figures mean nothing.

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace sonavix::bench {

inline bool smokeRun()
{
    const char* value = std::getenv("SONAVIX_BENCH_SMOKE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// full in a real run, smallest in a smoke run.
template <typename T> T sized(T full, T smallest)
{
    return smokeRun() ? smallest : full;
}

// The sizes a benchmark is registered for: all of them, or in a smoke run the first alone (the
// smallest, by the habit of listing them in growing order).
inline std::vector<int> sizes(std::initializer_list<int> all)
{
    return smokeRun() ? std::vector<int>{*all.begin()} : std::vector<int>(all);
}

// A fixed count of iterations, repetitions or rounds: one in a smoke run.
inline int times(int full)
{
    return smokeRun() ? 1 : full;
}

} // namespace sonavix::bench
