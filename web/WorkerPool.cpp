/*
 * Runs jobs on threads grouped in lanes. submit queues a job under its lane's mutex and wakes one
 * thread; work takes it from the front and runs it unlocked. stop marks every lane as ending
 * before joining any thread, so all lanes drain at once.
 */
#include "web/WorkerPool.h"

namespace sonavix {

WorkerPool::WorkerPool(const std::vector<Lane>& lanes)
{
    for (const Lane& wanted : lanes) {
        // Allocated separately because the threads keep a reference to it while lanes_ grows.
        auto state = std::make_unique<LaneState>();
        state->maxQueued = wanted.maxQueued;
        for (int i = 0; i < wanted.threads; ++i)
            state->threads.emplace_back([&lane = *state] { work(lane); });
        lanes_.push_back(std::move(state));
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::submit(size_t lane, std::function<void()> job)
{
    if (lane >= lanes_.size())
        return false;
    LaneState& state = *lanes_[lane];
    {
        std::lock_guard lock(state.mutex);
        if (state.ending || state.queue.size() >= state.maxQueued)
            return false;
        state.queue.push_back(std::move(job));
    }
    state.wake.notify_one();
    return true;
}

void WorkerPool::stop()
{
    for (const std::unique_ptr<LaneState>& lane : lanes_) {
        {
            std::lock_guard lock(lane->mutex);
            lane->ending = true;
        }
        lane->wake.notify_all();
    }
    for (const std::unique_ptr<LaneState>& lane : lanes_) {
        for (std::thread& thread : lane->threads) {
            if (thread.joinable())
                thread.join();
        }
    }
}

void WorkerPool::work(LaneState& lane)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(lane.mutex);
            lane.wake.wait(lock, [&lane] { return lane.ending || !lane.queue.empty(); });
            // Empty after the wait means the lane is ending; until then queued jobs still run.
            if (lane.queue.empty())
                return;
            job = std::move(lane.queue.front());
            lane.queue.pop_front();
        }
        // An exception that escapes a job ends the whole process.
        job();
    }
}

} // namespace sonavix
