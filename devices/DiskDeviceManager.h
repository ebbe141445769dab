#pragma once

#include "devices/DiskDevice.h"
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
    // The one instance, alive for the whole run.
    static DiskDeviceManager& instance();
    // Registers the instance with the device registry (start-up).
    static void install();

    // The settings the devices' song files are read and written with: the program's, which
    // its controller hands in while it lives (none: the defaults).
    void useTagSettings(const TagSettings* tags)
    {
        tags_.store(tags ? tags : &TagSettings::defaults());
    }
    const TagSettings& tagSettings() const { return *tags_.load(); }

    int typeId() const override { return kTypeId; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override;
    void scan(LibraryListener* listener) override;

    // Opens a volume root or any folder as a device, lists it and returns it: from the
    // library kept on it ("autoload.vxlib"; its paths follow the root should it have moved),
    // else (unless a library is required) as a new thunk device with an empty library.
    std::shared_ptr<DiskDevice> openDrive(std::u16string_view root, std::u16string_view label,
                                          bool requireLibrary);

    // The -nodiskscan option: scans reconnect and disconnect known devices only.
    static std::atomic<bool> noDiskScan;

private:
    DiskDeviceManager() = default;
    void scanKnown(LibraryListener* listener);
    void scanVolumes();

    std::atomic<const TagSettings*> tags_{&TagSettings::defaults()};
};

} // namespace sonavix
