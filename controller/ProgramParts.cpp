#include "controller/ProgramParts.h"

#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "library/Library.h"
#include "library/records/DeviceThunk.h"

#include <initializer_list>

namespace sonavix {

ProgramParts::ProgramParts() : jobs(JobQueue::Seams{}, settings.jobs)
{
    DiskDeviceManager& disks = DiskDeviceManager::instance();
    disks.useLibrarySettings(&settings.library);
    disks.useTagSettings(&settings.tags);
    NetDeviceManager::instance().useLibrarySettings(&settings.library);
}

ProgramParts::~ProgramParts()
{
    // The workers read the settings: they end before anything else goes.
    jobs.stopProcessing();
    jobs.waitUntilIdle();
    for (DeviceFactory* kind : std::initializer_list<DeviceFactory*>{
             &DiskDeviceManager::instance(), &NetDeviceManager::instance()}) {
        if (&kind->librarySettings() == &settings.library)
            kind->useLibrarySettings(nullptr);
    }
    DiskDeviceManager& disks = DiskDeviceManager::instance();
    if (&disks.tagSettings() == &settings.tags)
        disks.useTagSettings(nullptr);
    // The devices outlive the parts; their libraries may have been shown with these settings.
    for (const std::shared_ptr<DeviceThunk>& device : DeviceThunk::devices()) {
        Library* engine = device->engine();
        if (engine && &engine->settings() == &settings.library)
            engine->setSettings(LibrarySettings::defaults());
    }
}

} // namespace sonavix
