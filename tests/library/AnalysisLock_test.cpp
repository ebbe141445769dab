#include "library/AnalysisLock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix {
namespace {

TEST(AnalysisLock, HolderMayTakeItAgainAndOthersWaitForTheLastRelease)
{
    std::atomic<bool> taken{false};
    lockAnalysis();
    {
        const AnalysisLockGuard again;
    }
    lockAnalysis();
    std::thread other([&taken] {
        const AnalysisLockGuard guard;
        taken = true;
    });
    unlockAnalysis();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken); // still held once
    unlockAnalysis();
    other.join();
    EXPECT_TRUE(taken);
}

// Waits up to a second for the flag; false when it stayed unset.
bool becomesTrue(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 1000 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

TEST(AnalysisLock, ReadersShareItAndAChangeWaitsForThemAll)
{
    std::atomic<bool> otherReads{false};
    std::atomic<bool> changed{false};
    lockAnalysisForReading();
    lockAnalysisForReading(); // a reader may read again
    std::thread reader([&otherReads] {
        const AnalysisReadGuard guard;
        otherReads = true;
    });
    EXPECT_TRUE(becomesTrue(otherReads));
    reader.join();
    std::thread writer([&changed] {
        const AnalysisLockGuard guard;
        changed = true;
    });
    unlockAnalysisForReading();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(changed); // still read once
    unlockAnalysisForReading();
    writer.join();
    EXPECT_TRUE(changed);
}

TEST(AnalysisLock, AWaitingChangeComesBeforeNewReaders)
{
    std::atomic<bool> writerWaits{false};
    std::atomic<bool> changed{false};
    std::atomic<bool> laterReaderSawChange{false};
    lockAnalysisForReading();
    std::thread writer([&] {
        writerWaits = true;
        const AnalysisLockGuard guard;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        changed = true;
    });
    EXPECT_TRUE(becomesTrue(writerWaits));
    // Time for the writer to queue up behind this reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread laterReader([&] {
        const AnalysisReadGuard guard;
        laterReaderSawChange = changed.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unlockAnalysisForReading();
    writer.join();
    laterReader.join();
    EXPECT_TRUE(laterReaderSawChange);
}

TEST(AnalysisLock, TheHolderMayReadAndTryingFailsWhileOthersReadOrHold)
{
    {
        const AnalysisLockGuard guard;
        const AnalysisReadGuard reading; // no wait for itself
        EXPECT_TRUE(tryLockAnalysis());
        unlockAnalysis();
    }
    const auto triesElsewhere = [] {
        bool taken = true;
        std::thread([&taken] {
            taken = tryLockAnalysis();
            if (taken)
                unlockAnalysis();
        }).join();
        return taken;
    };
    {
        const AnalysisReadGuard reading;
        EXPECT_FALSE(triesElsewhere());
    }
    {
        const AnalysisLockGuard guard;
        EXPECT_FALSE(triesElsewhere());
    }
    EXPECT_TRUE(triesElsewhere());
}

} // namespace
} // namespace sonavix
