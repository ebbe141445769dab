// A plug-in in C++ whose entry point throws.
#include "controller/SonavixPluginApi.h"

#include <stdexcept>

extern "C" void initializeMixerPlugin(const SonavixPluginApi*)
{
    throw std::runtime_error("plug-in failed");
}
