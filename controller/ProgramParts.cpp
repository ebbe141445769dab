#include "controller/ProgramParts.h"

namespace sonavix {

namespace {

JobQueue::Seams jobSeams(const DeviceRegistry& devices)
{
    JobQueue::Seams seams;
    seams.devices = &devices;
    return seams;
}

} // namespace

ProgramParts::ProgramParts()
    : devices(settings.library, settings.tags), jobs(jobSeams(devices.registry), settings.jobs),
      plugins(devices)
{
}

ProgramParts::~ProgramParts()
{
    // The workers read the settings and the devices: they end before anything else goes.
    jobs.stopProcessing();
    jobs.waitUntilIdle();
}

} // namespace sonavix
