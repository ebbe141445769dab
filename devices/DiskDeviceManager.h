#pragma once

#include "devices/DiskDevice.h"
#include "platform/Volumes.h"
#include "tags/TagSettings.h"

#include <atomic>
#include <memory>
#include <string>

namespace sonavix {

// The disk device type (type 1): reconnects the known disk devices that are present,
// disconnects those that went away and opens every removable volume it does not know yet.
class DiskDeviceManager : public DeviceFactory {
public:
    static constexpr int kTypeId = 1;
    // A kind of the registry whose devices' song files are read and written with the tag
    // settings and whose volumes are those of the volume layer given; all outlive it.
    DiskDeviceManager(DeviceRegistry& registry, Volumes& volumes, const TagSettings& tags)
        : DeviceFactory(registry), volumes_(volumes), tags_(tags)
    {
    }

    const TagSettings& tagSettings() const { return tags_; }
    Volumes& volumes() const { return volumes_; }

    int typeId() const override { return kTypeId; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override;
    void scan(LibraryListener* listener) override;

    // Opens a volume root or any folder as a device, lists it and returns it: from the
    // library kept on it ("autoload.vxlib"; its paths follow the root should it have moved),
    // else (unless a library is required) as a new thunk device with an empty library.
    std::shared_ptr<DiskDevice> openDrive(std::u16string_view root, std::u16string_view label,
                                          bool requireLibrary);

    // The -nodiskscan option: scans reconnect and disconnect known devices only.
    std::atomic<bool> noDiskScan{false};

private:
    void scanKnown(LibraryListener* listener);
    void scanVolumes();

    Volumes& volumes_;
    const TagSettings& tags_;
};

} // namespace sonavix
