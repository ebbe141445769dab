#pragma once

#include "web/ServicesServer.h"

#include <string>
#include <vector>

namespace sonavix {

struct ProgramOptions;

// Start-up's registrations, in their order: the file types that are not built in, the
// device types, the HTTP services, then the plug-ins of the program folder. Runs once, on
// the main thread, before the preferences, the window and any server. programFolder ends in
// '/'. The HTTP services get what the setup gives them. The names of the plug-in files whose
// entry point was called, in call order.
std::vector<std::string> registerPlugins(const ProgramOptions& options,
                                         const std::string& programFolder,
                                         const HttpServicesSetup& services);

// The plug-ins alone: every "*.so" of the folder (ending in '/') that is not a folder, in
// byte order of the names, is loaded and its "initializeMixerPlugin" called. A file that
// does not load or lacks the entry point is skipped with one log line; an exception thrown
// by an entry point is logged and the next plug-in goes on. Loaded modules stay loaded.
std::vector<std::string> loadPlugins(const std::string& pluginsFolder);

} // namespace sonavix
