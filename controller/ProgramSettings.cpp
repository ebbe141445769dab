/*
 * Lends one settings object by address to the process-wide job queue and device managers, and ends
 * those loans again. The borrowers refer to the object itself, so takeBackProgramSettings must run
 * while it still exists.
 */
#include "controller/ProgramSettings.h"

#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"

namespace sonavix {

void lendProgramSettings(const ProgramSettings& settings)
{
    JobQueue::global().setSettings(&settings.jobs);
    DiskDeviceManager& disks = DiskDeviceManager::instance();
    disks.useLibrarySettings(&settings.library);
    disks.useTagSettings(&settings.tags);
    NetDeviceManager::instance().useLibrarySettings(&settings.library);
}

void takeBackProgramSettings(const ProgramSettings& settings)
{
    JobQueue& queue = JobQueue::global();
    // Only this object's own loan is ended: if A was lent and then B, taking back A leaves B in
    // use.
    if (&queue.settings() == &settings.jobs)
        queue.setSettings(nullptr);
    for (DeviceFactory* kind : std::initializer_list<DeviceFactory*>{
             &DiskDeviceManager::instance(), &NetDeviceManager::instance()}) {
        if (&kind->librarySettings() == &settings.library)
            kind->useLibrarySettings(nullptr);
    }
    DiskDeviceManager& disks = DiskDeviceManager::instance();
    if (&disks.tagSettings() == &settings.tags)
        disks.useTagSettings(nullptr);
    // The devices outlive the controller; their libraries may have been shown with its
    // settings.
    for (const std::shared_ptr<DeviceThunk>& device : DeviceThunk::devices()) {
        // A device may have no engine, and libraries shown with other settings keep theirs.
        Library* engine = device->engine();
        if (engine && &engine->settings() == &settings.library)
            engine->setSettings(LibrarySettings::defaults());
    }
}

} // namespace sonavix
