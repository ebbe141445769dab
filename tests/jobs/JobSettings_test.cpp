/*
 * Checks the limits put on analysis jobs: run time, nice value, and a worker count bound by
 * processors and memory. Most inputs are fixed numbers or literal meminfo text, so those results
 * are the same on every machine. readMemoryStatus and defaultAnalysisThreads take no input, so
 * they get only loose checks.
 */
#include "jobs/JobSettings.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(JobSettings, TimeLimitIsTheSongLengthOfAtLeastAMinuteTimesTheFactor)
{
    struct Case {
        double option; // "-analysistimeout"; 0 when not given
        int seconds;
        int limit;
    };
    // The factor is 3 times the option, and an option below 1 counts as 1: 0.5 with 200 s still
    // gives 600. The product is cut to whole seconds, so 1.5 with 61 s makes 274.5 and gives 274.
    for (const Case& c :
         {Case{0, 30, 180}, Case{0, 200, 600}, Case{0, 0, 180}, Case{0, -5, 180}, Case{2, 30, 360},
          Case{2, 200, 1200}, Case{1, 200, 600}, Case{0.5, 200, 600}, Case{1.5, 61, 274}}) {
        JobSettings settings;
        applyAnalysisTimeoutOption(settings, c.option);
        EXPECT_EQ(jobTimeLimit(settings, c.seconds), c.limit) << c.option << " " << c.seconds;
    }
}

TEST(JobSettings, PriorityGivesTheNiceValue)
{
    EXPECT_EQ(niceForPriority(AnalysisPriority::Normal), -1);
    EXPECT_EQ(niceForPriority(AnalysisPriority::Low), 10);
    EXPECT_EQ(niceForPriority(AnalysisPriority::Lowest), 10);
    EXPECT_EQ(niceForPriority(AnalysisPriority::Idle), 19);
    EXPECT_EQ(niceForPriority(static_cast<AnalysisPriority>(5)), -1);
}

TEST(JobSettings, MemoryCountsSwapAndPhysicalMemory)
{
    const MemoryStatus status = parseMemoryInfo("MemTotal:       16384000 kB\n"
                                                "MemFree:          100000 kB\n"
                                                "MemAvailable:     1024000 kB\n"
                                                "SwapTotal:        2048000 kB\n"
                                                "SwapFree:         1024000 kB\n");
    ASSERT_TRUE(status.known);
    // Swap is added to both sums: (1024000 + 1024000) / 1024 is 2000, and (16384000 + 2048000) /
    // 1024 is 18000. MemFree stays out.
    EXPECT_EQ(status.availableMiB, 2000u);
    EXPECT_EQ(status.totalMiB, 18000u);
    EXPECT_EQ(status.physicalBytes, 16384000ull * 1024);

    EXPECT_TRUE(parseMemoryInfo("MemTotal: 1000 kB\nMemAvailable: 10 kB\n").known);
    // No text, no number, no MemAvailable line, and a number too large for 64 bits.
    for (const char* bad : {"", "MemTotal: kB\nMemAvailable: 1 kB\n", "MemTotal: 1 kB\n",
                            "MemTotal: 99999999999999999999999 kB\nMemAvailable: 1 kB\n"})
        EXPECT_FALSE(parseMemoryInfo(bad).known) << bad;
    EXPECT_TRUE(readMemoryStatus().known);
}

TEST(JobSettings, WorkersAreBoundByProcessorsAndMemory)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    EXPECT_EQ(analysisThreadsFor(8, 16384 * kMiB), 8);
    EXPECT_EQ(analysisThreadsFor(8, 1000 * kMiB), 4);  // 250 MiB a worker
    EXPECT_EQ(analysisThreadsFor(8, 249 * kMiB), 1);   // at least one
    EXPECT_EQ(analysisThreadsFor(0, 16384 * kMiB), 1); // processors unknown
    // 262144000 bytes is exactly 250 MiB, so a share that just fits still counts.
    EXPECT_EQ(analysisThreadsFor(2, 262144000ull * 2), 2);
    EXPECT_GE(defaultAnalysisThreads(), 1);
}

} // namespace
} // namespace sonavix
