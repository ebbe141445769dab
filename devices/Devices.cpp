/*
 * Builds the device registry and the managers of both device kinds, registers them on request, and
 * ends the players' listener before shutting all devices down.
 */
#include "devices/Devices.h"

namespace sonavix {

// Members are built in declaration order, so the registry and volumes exist before the managers
// that take them.
Devices::Devices(const LibrarySettings& library, const TagSettings& tags, VolumeRoots roots)
    : registry(library), volumes(std::move(roots)), disks(registry, volumes, tags),
      players(registry)
{
}

Devices::~Devices()
{
    stop();
}

void Devices::install(bool withPlayers)
{
    if (withPlayers)
        registry.registerFactory(players);
    registry.registerFactory(disks);
}

void Devices::stop()
{
    players.stopListener();
    registry.shutdownAll();
}

} // namespace sonavix
