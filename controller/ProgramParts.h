#pragma once

#include "controller/FolderWatchList.h"
#include "controller/Plugins.h"
#include "controller/ProgramSettings.h"
#include "devices/Devices.h"
#include "jobs/JobQueue.h"

namespace sonavix {

// The long-lived parts below the controller that every program needs, owned by value and
// handed down by reference: the subsystems' settings (made first, so that every part may be
// given them), the devices, the analysis queue, the watched music folders and what the
// plug-ins registered. The program root owns one; a tool or test that needs no controller
// makes its own.
class ProgramParts {
public:
    ProgramParts();
    ~ProgramParts();
    ProgramParts(const ProgramParts&) = delete;
    ProgramParts& operator=(const ProgramParts&) = delete;

    ProgramSettings settings;
    Devices devices;
    JobQueue jobs;
    FolderWatchList folderWatches;
    Plugins plugins;
};

} // namespace sonavix
