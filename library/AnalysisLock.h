#pragma once

namespace sonavix {

// The one lock that guards the analysis job queues, the job results and the library changes
// that analysis workers make; saving the library cache holds it too. It is re-entrant: the
// thread that holds it may take it again and must then release it as often.
void lockAnalysis();
void unlockAnalysis();
// Takes the lock only when that needs no wait: true when taken (release it with
// unlockAnalysis), false when another thread holds it.
bool tryLockAnalysis();

// Holds the analysis lock for the life of the object, on every way out.
class AnalysisLockGuard {
public:
    AnalysisLockGuard() { lockAnalysis(); }
    ~AnalysisLockGuard() { unlockAnalysis(); }
    AnalysisLockGuard(const AnalysisLockGuard&) = delete;
    AnalysisLockGuard& operator=(const AnalysisLockGuard&) = delete;
};

} // namespace sonavix
