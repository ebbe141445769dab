#pragma once

namespace sonavix {

// The one lock that guards the analysis job queues, the job results and the library changes
// that analysis workers make; saving the library cache holds it too. It is re-entrant: the
// thread that holds it may take it again and must then release it as often.
void lockAnalysis();
void unlockAnalysis();
// Takes the lock only when that needs no wait: true when taken (release it with
// unlockAnalysis), false when another thread holds it or reads under it.
bool tryLockAnalysis();

// The same lock taken for reading only: any number of threads read the library at once,
// while no thread holds the lock to change it. A thread that reads may read again (also while
// it holds the lock to change) and releases as often; it must not take the lock to change
// anything while it reads. A thread that waits to change comes before threads that have not
// started reading yet, so that a stream of readers never keeps a change out.
void lockAnalysisForReading();
void unlockAnalysisForReading();

// Holds the analysis lock for the life of the object, on every way out.
class AnalysisLockGuard {
public:
    AnalysisLockGuard() { lockAnalysis(); }
    ~AnalysisLockGuard() { unlockAnalysis(); }
    AnalysisLockGuard(const AnalysisLockGuard&) = delete;
    AnalysisLockGuard& operator=(const AnalysisLockGuard&) = delete;
};

// Holds the analysis lock for reading for the life of the object.
class AnalysisReadGuard {
public:
    AnalysisReadGuard() { lockAnalysisForReading(); }
    ~AnalysisReadGuard() { unlockAnalysisForReading(); }
    AnalysisReadGuard(const AnalysisReadGuard&) = delete;
    AnalysisReadGuard& operator=(const AnalysisReadGuard&) = delete;
};

} // namespace sonavix
