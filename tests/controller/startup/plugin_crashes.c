/* A plug-in whose entry point kills the process, as a crash would. */
#include "controller/SonavixPluginApi.h"

#include <signal.h>

void initializeMixerPlugin(const SonavixPluginApi* api)
{
    (void)api;
    raise(SIGKILL);
}
