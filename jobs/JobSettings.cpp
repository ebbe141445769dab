/*
 * Turns the analysis settings and the machine's resources into the figures the workers run by:
 * time limits, nice values, memory status and a worker count. Memory figures go from the text of
 * /proc/meminfo through memoryField into a MemoryStatus, whose physicalBytes also stands in when
 * sysconf gives no page figures for the worker count.
 */
#include "jobs/JobSettings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr double kDefaultTimeoutFactor = 3.0;
constexpr uint64_t kBytesPerWorker = 262144000; // 250 MiB

// The number of kB of a "/proc/meminfo" line "Name:   1234 kB"; false when absent.
bool memoryField(std::string_view text, std::string_view name, uint64_t& kilobytes)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The colon must follow the name at once, so a longer field name that merely begins with
        // it does not match.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        size_t i = name.size() + 1;
        while (i < line.size() && line[i] == ' ')
            ++i;
        uint64_t value = 0;
        bool digits = false;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            // Stops before value * 10 + 9 could pass the 64-bit limit; kilobytes then stays as the
            // caller set it.
            if (value > (UINT64_MAX - 9) / 10)
                return false;
            value = value * 10 + static_cast<uint64_t>(line[i] - '0');
            digits = true;
        }
        if (!digits)
            return false;
        kilobytes = value;
        return true;
    }
    return false;
}

} // namespace

const JobSettings& JobSettings::defaults()
{
    static const JobSettings settings;
    return settings;
}

// Multiplies the constant and not the current factor, so giving the option twice does not
// compound: 2 sets 6.0 each time. A NaN fails the comparison and changes nothing.
void applyAnalysisTimeoutOption(JobSettings& settings, double value)
{
    if (value > 1.0)
        settings.timeoutFactor = kDefaultTimeoutFactor * value;
}

// At factor 3.0 a song of 200 s gets 600 s, and one of 20 s gets 180 s. The cap comes before the
// cast because converting a double beyond the int range is undefined.
int jobTimeLimit(const JobSettings& settings, int songSeconds)
{
    const double limit = std::max(songSeconds, 60) * settings.timeoutFactor.load();
    return limit >= 2147483647.0 ? 2147483647 : static_cast<int>(limit);
}

int niceForPriority(AnalysisPriority priority)
{
    switch (priority) {
    case AnalysisPriority::Low:
    case AnalysisPriority::Lowest:
        return 10;
    case AnalysisPriority::Idle:
        return 19;
    default:
        return -1;
    }
}

MemoryStatus parseMemoryInfo(std::string_view text)
{
    MemoryStatus status;
    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    if (!memoryField(text, "MemTotal", total) || !memoryField(text, "MemAvailable", available))
        return status;
    // The swap fields may be missing: the results are ignored and the amounts stay 0.
    memoryField(text, "SwapTotal", swapTotal);
    memoryField(text, "SwapFree", swapFree);
    status.known = true;
    status.availableMiB = (available + swapFree) / 1024;
    status.totalMiB = (total + swapTotal) / 1024;
    status.physicalBytes = total * 1024;
    return status;
}

MemoryStatus readMemoryStatus()
{
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    return parseMemoryInfo(text.str());
}

int analysisThreadsFor(long processors, uint64_t physicalBytes)
{
    const uint64_t byMemory = physicalBytes / kBytesPerWorker;
    // With 8 processors and 1 GiB, 1073741824 / 262144000 gives 4 workers. A failed processor
    // count of -1 is taken as 1, and too little memory for one share gives 0, raised to 1 below.
    const uint64_t count = std::min<uint64_t>(processors > 0 ? processors : 1, byMemory);
    return static_cast<int>(std::max<uint64_t>(count, 1));
}

int defaultAnalysisThreads()
{
    // The processors this process may run on (a container or taskset may allow fewer than
    // the machine has), and the physical memory.
    static const int count = [] {
        long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        // If the affinity cannot be read, the count of online processors stands.
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            processors = CPU_COUNT(&allowed);
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        const uint64_t physical = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) *
                                                                  static_cast<uint64_t>(pageSize)
                                                            : readMemoryStatus().physicalBytes;
        return analysisThreadsFor(processors, physical);
    }();
    return count;
}

} // namespace sonavix
