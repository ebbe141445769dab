#include "library/AnalysisLock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix {
namespace {

TEST(AnalysisLock, HolderMayTakeItAgainAndOthersWaitForTheLastRelease)
{
    AnalysisLock analysis;
    std::atomic<bool> taken{false};
    analysis.lock();
    {
        const AnalysisLockGuard again(analysis);
    }
    analysis.lock();
    std::thread other([&] {
        const AnalysisLockGuard guard(analysis);
        taken = true;
    });
    analysis.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken); // still held once
    analysis.unlock();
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
    AnalysisLock analysis;
    std::atomic<bool> otherReads{false};
    std::atomic<bool> changed{false};
    analysis.lockForReading();
    analysis.lockForReading(); // a reader may read again
    std::thread reader([&] {
        const AnalysisReadGuard guard(analysis);
        otherReads = true;
    });
    EXPECT_TRUE(becomesTrue(otherReads));
    reader.join();
    std::thread writer([&] {
        const AnalysisLockGuard guard(analysis);
        changed = true;
    });
    analysis.unlockForReading();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(changed); // still read once
    analysis.unlockForReading();
    writer.join();
    EXPECT_TRUE(changed);
}

TEST(AnalysisLock, AWaitingChangeComesBeforeNewReaders)
{
    AnalysisLock analysis;
    std::atomic<bool> writerWaits{false};
    std::atomic<bool> changed{false};
    std::atomic<bool> laterReaderSawChange{false};
    analysis.lockForReading();
    std::thread writer([&] {
        writerWaits = true;
        const AnalysisLockGuard guard(analysis);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        changed = true;
    });
    EXPECT_TRUE(becomesTrue(writerWaits));
    // Time for the writer to queue up behind this reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread laterReader([&] {
        const AnalysisReadGuard guard(analysis);
        laterReaderSawChange = changed.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    analysis.unlockForReading();
    writer.join();
    laterReader.join();
    EXPECT_TRUE(laterReaderSawChange);
}

// Whether another thread can take the lock to change without waiting.
bool takenElsewhere(AnalysisLock& analysis)
{
    bool taken = true;
    std::thread([&] {
        taken = analysis.tryLock();
        if (taken)
            analysis.unlock();
    }).join();
    return taken;
}

TEST(AnalysisLock, TheHolderMayReadAndTryingFailsWhileOthersReadOrHold)
{
    AnalysisLock analysis;
    {
        const AnalysisLockGuard guard(analysis);
        const AnalysisReadGuard reading(analysis); // no wait for itself
        EXPECT_TRUE(analysis.tryLock());
        analysis.unlock();
    }
    {
        const AnalysisReadGuard reading(analysis);
        EXPECT_FALSE(takenElsewhere(analysis));
    }
    {
        const AnalysisLockGuard guard(analysis);
        EXPECT_FALSE(takenElsewhere(analysis));
    }
    EXPECT_TRUE(takenElsewhere(analysis));
}

// A thread's reads under one lock say nothing about another: each lock counts its own readers,
// and a read taken while holding one lock to change still counts as a reader of the other.
TEST(AnalysisLock, OneThreadReadsUnderTwoLocksEachReleasedOnItsOwn)
{
    AnalysisLock first;
    AnalysisLock second;
    {
        const AnalysisLockGuard holding(first);
        const AnalysisReadGuard readingFirst(first); // the holder's own read: no reader
        const AnalysisReadGuard readingSecond(second);
        EXPECT_FALSE(takenElsewhere(second));
        {
            const AnalysisReadGuard again(second);
        }
        EXPECT_FALSE(takenElsewhere(second)); // read once more still
    }
    EXPECT_TRUE(takenElsewhere(first));
    EXPECT_TRUE(takenElsewhere(second));

    // Released in the order taken, not the reverse.
    first.lockForReading();
    second.lockForReading();
    first.unlockForReading();
    EXPECT_TRUE(takenElsewhere(first));
    EXPECT_FALSE(takenElsewhere(second));
    second.unlockForReading();
    EXPECT_TRUE(takenElsewhere(second));
}

} // namespace
} // namespace sonavix
