#include "jobs/AnalysisWorker.h"

#include "jobs/ServiceRun.h"

namespace sonavix {

void AnalysisWorker::stop()
{
    stopFlag = true;
    killChild(false);
}

void AnalysisWorker::killChild(bool asKilled)
{
    if (asKilled)
        killed = true;
    std::lock_guard lock(childMutex_);
    if (child_)
        child_->kill();
}

std::unique_ptr<ServiceChild> AnalysisWorker::startChild(ServiceLauncher& launcher,
                                                         const std::vector<std::string>& argv,
                                                         std::string& error, bool& stopped)
{
    std::lock_guard lock(childMutex_);
    stopped = stopFlag.load();
    if (stopped)
        return nullptr;
    std::unique_ptr<ServiceChild> child = launcher.start(argv, error);
    child_ = child.get();
    return child;
}

void AnalysisWorker::clearChild()
{
    std::lock_guard lock(childMutex_);
    child_ = nullptr;
}

} // namespace sonavix
