#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sonavix {

// A few threads that run jobs from a bounded queue, for work that must not hold up the
// server's own threads. The destructor runs the jobs still queued, then joins.
class WorkerPool {
public:
    WorkerPool(int threads, size_t maxQueued);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and the job is dropped, when the queue is full.
    bool submit(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    size_t maxQueued_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

} // namespace sonavix
