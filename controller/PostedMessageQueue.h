#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace sonavix {

// The one road from other threads to the user-interface thread. Any thread posts a closure and
// goes on at once; the thread that drains the queue (the UI thread) runs the closures in the
// order they were posted. Folder-watcher events, song status changes, tree rebuilds and every
// call a worker makes to views or dialogs travel this way, so that no worker ever touches a
// window or waits for the UI thread.
class PostedMessageQueue {
public:
    using Message = std::function<void()>;
    // Called after every post, on the posting thread: tells the UI loop that a drain is due.
    // It must not block and must not drain itself.
    using WakeCallback = std::function<void()>;

    PostedMessageQueue() = default;
    PostedMessageQueue(const PostedMessageQueue&) = delete;
    PostedMessageQueue& operator=(const PostedMessageQueue&) = delete;

    void setWakeCallback(WakeCallback wake);
    // Any thread; never waits for the drain.
    void post(Message message);
    // The UI thread: runs every message posted so far, including those that running ones
    // post, in order; returns how many ran. A message that throws is logged and the rest
    // still run.
    size_t drain();
    // The UI thread of a loop without its own event source (tests, tools, the headless
    // progress dialog): waits until a message is queued or the time passes, then drains.
    size_t waitAndDrain(std::chrono::milliseconds timeout);
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Message> messages_;
    WakeCallback wake_;
};

} // namespace sonavix
