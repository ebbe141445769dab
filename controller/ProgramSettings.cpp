#include "controller/ProgramSettings.h"

#include "devices/DiskDeviceManager.h"
#include "jobs/JobQueue.h"
#include "web/ApiService.h"

namespace sonavix {

void lendProgramSettings(const ProgramSettings& settings)
{
    JobQueue::global().setSettings(&settings.jobs);
    DiskDeviceManager::instance().useSettings(&settings.tags);
    getApiService().useTagSettings(&settings.tags);
}

void takeBackProgramSettings(const ProgramSettings& settings)
{
    JobQueue& queue = JobQueue::global();
    if (&queue.settings() == &settings.jobs)
        queue.setSettings(nullptr);
    DiskDeviceManager& disks = DiskDeviceManager::instance();
    if (&disks.tagSettings() == &settings.tags)
        disks.useSettings(nullptr);
    ApiService& api = getApiService();
    if (&api.tagSettings() == &settings.tags)
        api.useTagSettings(nullptr);
}

} // namespace sonavix
