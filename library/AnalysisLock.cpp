#include "library/AnalysisLock.h"

#include <algorithm>
#include <vector>

namespace sonavix {

namespace {

// What the calling thread reads under, one entry per lock: how often it took the lock for
// reading, and whether the first time counted as a reader (not when it held the lock to change
// already). A thread reads under one lock, seldom two, so a short list searched from its end
// costs no more than one counter did.
struct ReadHold {
    const AnalysisLock* lock = nullptr;
    int depth = 0;
    bool counted = false;
};

std::vector<ReadHold>& readHolds()
{
    thread_local std::vector<ReadHold> holds;
    return holds;
}

ReadHold* findHold(std::vector<ReadHold>& holds, const AnalysisLock* lock)
{
    const auto found = std::find_if(holds.rbegin(), holds.rend(),
                                    [lock](const ReadHold& hold) { return hold.lock == lock; });
    return found == holds.rend() ? nullptr : &*found;
}

} // namespace

void AnalysisLock::lock()
{
    if (ownedHere()) {
        ++ownerDepth_;
        return;
    }
    std::unique_lock held(mutex_);
    ++waitingWriters_;
    changed_.wait(held, [this] {
        return owner_.load(std::memory_order_relaxed) == std::thread::id() && readers_ == 0;
    });
    --waitingWriters_;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ownerDepth_ = 1;
}

void AnalysisLock::unlock()
{
    if (--ownerDepth_ > 0)
        return;
    {
        std::lock_guard held(mutex_);
        owner_.store(std::thread::id(), std::memory_order_relaxed);
    }
    changed_.notify_all();
}

bool AnalysisLock::tryLock()
{
    if (ownedHere()) {
        ++ownerDepth_;
        return true;
    }
    std::lock_guard held(mutex_);
    if (owner_.load(std::memory_order_relaxed) != std::thread::id() || readers_ > 0)
        return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ownerDepth_ = 1;
    return true;
}

void AnalysisLock::lockForReading()
{
    std::vector<ReadHold>& holds = readHolds();
    if (ReadHold* hold = findHold(holds, this)) {
        ++hold->depth;
        return;
    }
    const bool counted = !ownedHere();
    if (counted) {
        std::unique_lock held(mutex_);
        changed_.wait(held, [this] {
            return owner_.load(std::memory_order_relaxed) == std::thread::id() &&
                   waitingWriters_ == 0;
        });
        ++readers_;
    }
    holds.push_back({this, 1, counted});
}

void AnalysisLock::unlockForReading()
{
    std::vector<ReadHold>& holds = readHolds();
    ReadHold* hold = findHold(holds, this);
    if (!hold || --hold->depth > 0)
        return;
    const bool counted = hold->counted;
    holds.erase(holds.begin() + (hold - holds.data()));
    if (!counted)
        return;
    bool last = false;
    {
        std::lock_guard held(mutex_);
        last = --readers_ == 0;
    }
    if (last)
        changed_.notify_all();
}

} // namespace sonavix
