#pragma once

#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "server/ServerSettings.h"
#include "tags/TagSettings.h"

namespace sonavix {

// The settings objects of the subsystems below the controller, one each, made once by the
// program's start-up (the program's parts hold them): the command line, the preferences file
// and the options dialog write into them, and what reads a switch was handed the object where
// it was made. Tools and tests make their own.
struct ProgramSettings {
    LibrarySettings library;
    TagSettings tags;
    JobSettings jobs;
    ServerSettings server;
};

} // namespace sonavix
