#pragma once

#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "platform/SettingsStore.h"
#include "server/ServerSettings.h"
#include "tags/TagSettings.h"

namespace sonavix {

// The settings objects of the subsystems below the controller, one each, made once by the
// program's start-up (the program's parts hold them): the command line, the preferences file
// and the options dialog write into them, and what reads a switch was handed the object where
// it was made. Tools and tests make their own.
struct ProgramSettings {
    ProgramSettings() { store.load(); }

    // The program's own small settings (the services port and key, the maker's addresses,
    // the chosen player): the data folder's settings file, read when made, before any reader
    // is given it.
    SettingsStore store{SettingsStore::programPath()};
    LibrarySettings library;
    TagSettings tags;
    JobSettings jobs;
    ServerSettings server;
};

} // namespace sonavix
