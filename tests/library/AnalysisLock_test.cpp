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

} // namespace
} // namespace sonavix
