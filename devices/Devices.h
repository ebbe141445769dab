#pragma once

#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "library/LibrarySettings.h"
#include "library/records/DeviceThunk.h"
#include "platform/Volumes.h"
#include "tags/TagSettings.h"

namespace sonavix {

// The program's devices: the registry of device kinds and devices, the volume layer and the
// two kinds of our own (disks and network players). The program's parts own one and hand it
// down; tools and tests make their own.
class Devices {
public:
    // The devices' libraries are made with the library settings and their song files read
    // and written with the tag settings; both outlive the devices. The volumes are read under
    // the roots given (the real ones by default).
    Devices(const LibrarySettings& library, const TagSettings& tags, VolumeRoots roots = {});
    // stop()
    ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // Registers the kinds: the network players' first and only when asked for (without it no
    // datagram is sent and nothing listens), then the disks'.
    void install(bool withPlayers);
    // At exit: the players' listener ends, then every device is removed (its library saved)
    // and the registry emptied.
    void stop();

    DeviceRegistry registry;
    Volumes volumes;
    DiskDeviceManager disks;
    NetDeviceManager players;
};

} // namespace sonavix
