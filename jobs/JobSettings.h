#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace sonavix {

// How the analysis workers run beside the user: "Analysis priority:". The preferences store
// the number; another number read from them is kept as it is and gives the thread its own
// priority.
enum class AnalysisPriority : int32_t {
    Normal = 0,
    Low = -1,
    // A stored value that is shown and run as Low.
    Lowest = -2,
    Idle = -15,
};

// The analysis settings. The program makes one at start-up, which the preferences, the options
// dialog and the command line set while workers read it (so each is an atomic); the job queue
// that reads it was handed it where it was made. Tools and tests make their own.
struct JobSettings {
    // "Number of threads:": how many workers startProcessing makes. 1 at start.
    std::atomic<int> analysisThreads{1};
    std::atomic<AnalysisPriority> analysisPriority{AnalysisPriority::Low};
    // Whether the memory tests run at the start and every second while workers run ("-memok"
    // turns it off). On at start.
    std::atomic<bool> memoryCheck{true};
    // A job's time limit is its song's length (at least 60 s) times this; 3.0 at start.
    std::atomic<double> timeoutFactor{3.0};
    // The job log lines ("-logex", which turns on the diagnostics log's extra entries too).
    std::atomic<bool> extendedLog{false};

    // The settings of a fresh start, for readers whose maker gives none.
    static const JobSettings& defaults();
};

// "-analysistimeout VALUE": a value above 1 multiplies the default factor 3.0.
void applyAnalysisTimeoutOption(JobSettings& settings, double value);

// The time limit in whole seconds of a job on a song of that many seconds.
int jobTimeLimit(const JobSettings& settings, int songSeconds);

// The nice value a worker thread takes for an analysis priority: 10 for Low and Lowest, 19 for
// Idle; -1 for any other priority, which leaves the thread's own.
int niceForPriority(AnalysisPriority priority);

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
