#include "library/AnalysisLock.h"

#include <mutex>

namespace sonavix {

std::atomic<int32_t> reservedNumber{0};

namespace {

std::recursive_mutex& analysisMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

void lockAnalysis()
{
    analysisMutex().lock();
}

void unlockAnalysis()
{
    analysisMutex().unlock();
}

bool tryLockAnalysis()
{
    return analysisMutex().try_lock();
}

} // namespace sonavix
