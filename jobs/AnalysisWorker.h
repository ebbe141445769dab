#pragma once

#include "library/LibraryListener.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonavix {

class JobQueue;
class Library;
class ServiceChild;
class ServiceLauncher;

// One worker thread of the job queue: it takes a job at a time and runs it. The record
// lives from startProcessing until the queue joins its thread.
class AnalysisWorker {
public:
    AnalysisWorker(JobQueue& queue, int number, Library& library, ListenerContext context)
        : queue(queue), number(number), library(library), context(context)
    {
    }
    AnalysisWorker(const AnalysisWorker&) = delete;
    AnalysisWorker& operator=(const AnalysisWorker&) = delete;

    JobQueue& queue;
    const int number; // 1 to N: names its result file
    Library& library;
    const ListenerContext context;
    // Set by a stop (stopProcessing, the low-memory check): the worker ends after its job,
    // whose song goes back into its queue.
    std::atomic<bool> stopFlag{false};
    // Its child was ended for lack of time or memory.
    std::atomic<bool> killed{false};

    // Sets the stop flag, then ends the running child, if any.
    void stop();
    // Ends the running child, if any; asKilled marks the end as one for lack of resources.
    void killChild(bool asKilled);

    // Starts the child and publishes it, so that stop and killChild reach it. Once the stop
    // flag is set nothing is started (stopped turns true), so a stop never misses a child.
    std::unique_ptr<ServiceChild> startChild(ServiceLauncher& launcher,
                                             const std::vector<std::string>& argv,
                                             std::string& error, bool& stopped);
    // Before the child is destroyed.
    void clearChild();

private:
    friend class JobQueue;
    std::mutex childMutex_;
    ServiceChild* child_ = nullptr;
    std::thread thread_;
};

} // namespace sonavix
