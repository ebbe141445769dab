#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonavix {

// The lock that guards a library's analysis state: the analysis job queues and their results
// while they work on the library, and the library changes that analysis workers make; saving
// the library cache holds it too. The library owns it and hands it out (Library::analysisLock).
//
// Taken to change (lock), it is re-entrant: the thread that holds it may take it again and
// must then release it as often. Taken for reading (lockForReading), any number of threads
// read at once, while no thread holds it to change. A thread that reads may read again (also
// while it holds the lock to change) and releases as often; it must not take the lock to
// change anything while it reads. A thread that waits to change comes before threads that have
// not started reading yet, so that a stream of readers never keeps a change out. One thread may
// hold several such locks (of several libraries) at once.
class AnalysisLock {
public:
    AnalysisLock() = default;
    AnalysisLock(const AnalysisLock&) = delete;
    AnalysisLock& operator=(const AnalysisLock&) = delete;

    void lock();
    void unlock();
    // Takes the lock only when that needs no wait: true when taken (release it with unlock),
    // false when another thread holds it or reads under it.
    bool tryLock();

    void lockForReading();
    void unlockForReading();

private:
    bool ownedHere() const
    {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Held only to look at or change the state below, never while the lock itself is held.
    std::mutex mutex_;
    std::condition_variable changed_;
    // The thread that holds the lock to change, and how often it took it. The owner is
    // written under the mutex; a thread reads it unlocked only to learn whether it is itself
    // the owner, which no other thread can make true or false for it.
    std::atomic<std::thread::id> owner_{};
    int ownerDepth_ = 0;
    // Threads that read, and threads that wait to change.
    int readers_ = 0;
    int waitingWriters_ = 0;
};

// Holds the lock to change for the life of the object, on every way out.
class AnalysisLockGuard {
public:
    explicit AnalysisLockGuard(AnalysisLock& lock) : lock_(lock) { lock_.lock(); }
    ~AnalysisLockGuard() { lock_.unlock(); }
    AnalysisLockGuard(const AnalysisLockGuard&) = delete;
    AnalysisLockGuard& operator=(const AnalysisLockGuard&) = delete;

private:
    AnalysisLock& lock_;
};

// Holds the lock for reading for the life of the object.
class AnalysisReadGuard {
public:
    explicit AnalysisReadGuard(AnalysisLock& lock) : lock_(lock) { lock_.lockForReading(); }
    ~AnalysisReadGuard() { lock_.unlockForReading(); }
    AnalysisReadGuard(const AnalysisReadGuard&) = delete;
    AnalysisReadGuard& operator=(const AnalysisReadGuard&) = delete;

private:
    AnalysisLock& lock_;
};

} // namespace sonavix
