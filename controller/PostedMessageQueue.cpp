/*
 * One mutex guards the deque and the wake callback, and it is released before a message or the
 * callback runs, so a running message may itself post without deadlock.
 */
#include "controller/PostedMessageQueue.h"

#include "library/core/ApplicationLog.h"

#include <utility>

namespace sonavix {

void PostedMessageQueue::setWakeCallback(WakeCallback wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void PostedMessageQueue::post(Message message)
{
    WakeCallback wake;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        wake = wake_;
    }
    posted_.notify_all();
    if (wake)
        wake();
}

size_t PostedMessageQueue::drain()
{
    size_t ran = 0;
    for (;;) {
        Message message;
        {
            std::lock_guard lock(mutex_);
            if (messages_.empty())
                return ran;
            message = std::move(messages_.front());
            messages_.pop_front();
        }
        ++ran;
        try {
            if (message)
                message();
        } catch (...) {
            logTrappedException(u"postedMessage");
        }
    }
}

size_t PostedMessageQueue::waitAndDrain(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(mutex_);
        // The predicate looks at the queue itself: a message posted before the wait began ends it
        // at once, and a spurious wake-up goes back to waiting for the rest of the time.
        posted_.wait_for(lock, timeout, [this] { return !messages_.empty(); });
    }
    return drain();
}

size_t PostedMessageQueue::pending() const
{
    std::lock_guard lock(mutex_);
    return messages_.size();
}

} // namespace sonavix
