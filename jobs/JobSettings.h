#pragma once

#include "library/core/ApplicationLog.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace sonavix {

// The analysis settings. The preferences, the options dialog and the command line set them
// while workers read them, so each is an atomic.

// "Number of threads:": how many workers startProcessing makes. 1 at start.
extern std::atomic<int> analysisThreads;
// "Analysis priority:": 0 normal, -1 low (the default), -15 idle; see niceForPriority.
extern std::atomic<int> analysisPriority;
// Whether the memory tests run at the start and every second while workers run ("-memok"
// turns it off). On at start.
extern std::atomic<bool> memoryCheck;
// A job's time limit is its song's length (at least 60 s) times this; 3.0 at start.
extern std::atomic<double> timeoutFactor;
// The job log lines ("-logex"): the same switch as the diagnostics log's extra entries.
inline std::atomic<bool>& extendedLog = applicationLog().errorLogging;

// "-analysistimeout VALUE": a value above 1 multiplies the default factor 3.0.
void applyAnalysisTimeoutOption(double value);

// The time limit in whole seconds of a job on a song of that many seconds.
int jobTimeLimit(int songSeconds);

// The nice value a worker thread takes for an analysis priority: 10 for -1 and -2, 19 for
// -15; -1 for any other priority, which leaves the thread's own.
int niceForPriority(int priority);

// Memory as the low-memory check sees it, in MiB: available = MemAvailable + SwapFree,
// total = MemTotal + SwapTotal. Not known when /proc/meminfo could not be read.
struct MemoryStatus {
    bool known = false;
    uint64_t availableMiB = 0;
    uint64_t totalMiB = 0;
    uint64_t physicalBytes = 0; // MemTotal alone
};
MemoryStatus parseMemoryInfo(std::string_view text);
MemoryStatus readMemoryStatus();

// The largest number of workers the preferences keep: the smaller of the processors this
// process may run on (its affinity) and the physical memory divided by 262,144,000 bytes, at
// least 1. Computed once.
int defaultAnalysisThreads();
int analysisThreadsFor(long processors, uint64_t physicalBytes);

} // namespace sonavix
