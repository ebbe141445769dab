#include "library/AnalysisLock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonavix {

namespace {

// The lock's state; its own mutex is held only to look at or change the state, never while
// the analysis lock is held.
struct LockState {
    std::mutex mutex;
    std::condition_variable changed;
    // The thread that holds the lock to change, and how often it took it. The owner is
    // written under the mutex; a thread reads it unlocked only to learn whether it is itself
    // the owner, which no other thread can make true or false for it.
    std::atomic<std::thread::id> owner{};
    int ownerDepth = 0;
    // Threads that read, and threads that wait to change.
    int readers = 0;
    int waitingWriters = 0;

    bool ownedHere() const
    {
        return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
};

LockState& lockState()
{
    static LockState state;
    return state;
}

// What the calling thread reads under: how often it took the lock for reading, and whether the
// first time counted as a reader (not when it held the lock to change already).
struct ReadHold {
    int depth = 0;
    bool counted = false;
};

ReadHold& readHold()
{
    thread_local ReadHold hold;
    return hold;
}

} // namespace

void lockAnalysis()
{
    LockState& state = lockState();
    if (state.ownedHere()) {
        ++state.ownerDepth;
        return;
    }
    std::unique_lock lock(state.mutex);
    ++state.waitingWriters;
    state.changed.wait(lock, [&state] {
        return state.owner.load(std::memory_order_relaxed) == std::thread::id() &&
               state.readers == 0;
    });
    --state.waitingWriters;
    state.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    state.ownerDepth = 1;
}

void unlockAnalysis()
{
    LockState& state = lockState();
    if (--state.ownerDepth > 0)
        return;
    {
        std::lock_guard lock(state.mutex);
        state.owner.store(std::thread::id(), std::memory_order_relaxed);
    }
    state.changed.notify_all();
}

bool tryLockAnalysis()
{
    LockState& state = lockState();
    if (state.ownedHere()) {
        ++state.ownerDepth;
        return true;
    }
    std::lock_guard lock(state.mutex);
    if (state.owner.load(std::memory_order_relaxed) != std::thread::id() || state.readers > 0)
        return false;
    state.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    state.ownerDepth = 1;
    return true;
}

void lockAnalysisForReading()
{
    ReadHold& hold = readHold();
    if (hold.depth++ > 0)
        return;
    LockState& state = lockState();
    hold.counted = !state.ownedHere();
    if (!hold.counted)
        return;
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&state] {
        return state.owner.load(std::memory_order_relaxed) == std::thread::id() &&
               state.waitingWriters == 0;
    });
    ++state.readers;
}

void unlockAnalysisForReading()
{
    ReadHold& hold = readHold();
    if (--hold.depth > 0 || !hold.counted)
        return;
    LockState& state = lockState();
    bool last = false;
    {
        std::lock_guard lock(state.mutex);
        last = --state.readers == 0;
    }
    if (last)
        state.changed.notify_all();
}

} // namespace sonavix
