#pragma once

#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "server/ServerSettings.h"
#include "tags/TagSettings.h"

namespace sonavix {

// The settings objects of the subsystems below the controller, one each, made once by the
// program's start-up (the controller holds them): the command line, the preferences file and
// the options dialog write into them, and what reads a switch was handed the object where it
// was made. Tools and tests make their own.
struct ProgramSettings {
    LibrarySettings library;
    TagSettings tags;
    JobSettings jobs;
    ServerSettings server;
};

// The process-wide services that live longer than any controller (the program's analysis
// queue, the device types) take the settings of the controller that
// hands them in, until it takes them back; a service whose settings were taken back, or never
// handed in, works with the defaults.
void lendProgramSettings(const ProgramSettings& settings);
void takeBackProgramSettings(const ProgramSettings& settings);

} // namespace sonavix
