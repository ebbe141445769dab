#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sonavix {

// Threads that run jobs from bounded queues, for work that must not hold up the server's own
// threads. The threads are split into lanes, each with threads and a queue of its own, so that
// one kind of work that fills its lane never delays another kind. stop (and the destructor)
// refuses new jobs, runs the jobs still queued, then joins.
class WorkerPool {
public:
    struct Lane {
        int threads = 1;
        size_t maxQueued = 1;
    };

    explicit WorkerPool(const std::vector<Lane>& lanes);
    // One lane.
    WorkerPool(int threads, size_t maxQueued) : WorkerPool({Lane{threads, maxQueued}}) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, and the job is dropped, when maxQueued jobs of the lane wait already (jobs that
    // run do not count) or the pool stops.
    bool submit(size_t lane, std::function<void()> job);
    bool submit(std::function<void()> job) { return submit(0, std::move(job)); }

    // Refuses new jobs, lets the threads run what is queued, and joins them. Called again it
    // does nothing; never from a job, nor from two threads at once.
    void stop();

private:
    struct LaneState {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        size_t maxQueued = 0;
        bool ending = false;
        std::vector<std::thread> threads;
    };

    static void work(LaneState& lane);

    std::vector<std::unique_ptr<LaneState>> lanes_;
};

} // namespace sonavix
