#include "library/AnalysisLock.h"

#include <mutex>

namespace sonavix {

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
