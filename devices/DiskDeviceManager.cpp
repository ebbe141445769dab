/*
 * Keeps the registry's disk devices in step with the volumes that are mounted. A scan first walks
 * the devices already listed, dropping connected ones whose volume went away and reconnecting
 * those found again at their root; unless noDiskScan is set, it then walks the removable volumes
 * for new or moved ones. The order matters, as the second walk skips a root that a connected
 * device already holds. Both walks hand a volume with its own library to openDrive, which builds
 * the device, gives it the library as its engine and lists it.
 */
#include "devices/DiskDeviceManager.h"

#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Volumes.h"

#include <sys/stat.h>

namespace sonavix {

namespace {

// Whatever stat can reach counts, a directory too; a path that cannot be examined counts as
// absent.
bool fileExists(const std::u16string& path)
{
    struct stat status;
    return ::stat(wideToUtf8(path).c_str(), &status) == 0;
}

std::vector<DiskDevice*> diskDevices(const DiskDeviceManager& manager,
                                     const std::vector<std::shared_ptr<DeviceThunk>>& listed)
{
    std::vector<DiskDevice*> disks;
    for (const std::shared_ptr<DeviceThunk>& device : listed) {
        // Comparing the factory by identity is what allows the cast below. The pointers are
        // borrowed, so the caller has to keep the listed vector for as long as it uses them.
        if (device->factory == &manager)
            disks.push_back(static_cast<DiskDevice*>(device.get()));
    }
    return disks;
}

} // namespace

std::unique_ptr<DeviceThunk> DiskDeviceManager::createFromStream(std::u16string_view name,
                                                                 DataInput& in)
{
    return DiskDevice::readRecord(*this, name, in);
}

void DiskDeviceManager::scan(LibraryListener* listener)
{
    // One try spans both walks: an exception in the first also skips the second.
    try {
        scanKnown(listener);
        if (!noDiskScan)
            scanVolumes();
    } catch (...) {
        logTrappedException(u"DiskDeviceManager::scan");
    }
}

void DiskDeviceManager::scanKnown(LibraryListener* listener)
{
    // The devices the scan adds are not walked again; the list itself may change meanwhile.
    const std::vector<std::shared_ptr<DeviceThunk>> listed = registry().devices();
    const std::vector<DiskDevice*> disks = diskDevices(*this, listed);
    for (DiskDevice* disk : disks) {
        if (disk->connected) {
            if (!disk->isPresent()) {
                if (listener)
                    listener->deviceDetached(disk, 0);
                disk->remove(false);
            }
            continue;
        }
        const std::u16string root = disk->root();
        bool standsIn = false;
        // Read afresh for each disk, because an openDrive earlier in this loop may have added a
        // device. Of two records for "/media/usb", the second is skipped once the first is
        // connected there.
        const std::vector<std::shared_ptr<DeviceThunk>> now = registry().devices();
        for (DiskDevice* other : diskDevices(*this, now)) {
            if (other != disk && other->root() == root && other->connected && other->isPresent())
                standsIn = true;
        }
        if (standsIn || root.empty() || !isDirectory(root))
            continue;
        if (fileExists(joinPath(root, u"autoload.vxlib")) &&
            openDrive(root, disk->volumeLabel(), true)) {
            // A record that came from the drive's own library is made afresh from it: the
            // old one would only pile up in the list.
            if (disk->storedOnDevice)
                registry().takeOut(disk);
            continue;
        }
        if (disk->storedOnDevice)
            continue; // its library lives on the drive, which no longer holds one
        const VolumeIdentity volume = volumes_.readVolumeInfo(root);
        // Another disk mounted at the same path does not match and leaves the device disconnected.
        // The flag is set after openEngine returns, so an exception there cannot leave it set.
        if (disk->matchesVolume(volume.label, volume.serial)) {
            disk->openEngine();
            disk->connected = true;
        }
    }
}

void DiskDeviceManager::scanVolumes()
{
    for (const RemovableVolume& volume : volumes_.removableVolumes()) {
        const std::vector<std::shared_ptr<DeviceThunk>> listed = registry().devices();
        const std::vector<DiskDevice*> disks = diskDevices(*this, listed);
        bool known = false;
        for (DiskDevice* disk : disks)
            known = known || (disk->connected && disk->root() == volume.root);
        if (known)
            continue;
        // A device is recognised by its volume (the serial when both have one), never by a
        // label alone that many disks share.
        DiskDevice* match = nullptr;
        for (DiskDevice* disk : disks) {
            if (disk->matchesVolume(volume.identity.label, volume.identity.serial)) {
                match = disk;
                break;
            }
        }
        // A volume that carries its own library is opened from it.
        if (fileExists(joinPath(volume.root, u"autoload.vxlib")) &&
            openDrive(volume.root, volume.identity.label, true)) {
            // The match was picked before openDrive ran, so it is an older record and not the
            // device just added.
            if (match && !match->connected && match->storedOnDevice)
                registry().takeOut(match);
            continue;
        }
        if (!match) {
            openDrive(volume.root, volume.identity.label, false);
            continue;
        }
        if (match->connected || match->storedOnDevice)
            continue;
        // The volume came back at another mount point: the device follows it there.
        match->openEngine();
        // The remap needs the old root, so setRoot comes after it. For a volume that moved from
        // "/media/a" to "/media/b", the folder "/media/a/Music" becomes "/media/b/Music" first,
        // then the device's root changes and is saved.
        if (match->root() != volume.root) {
            remapLibraryPaths(*match->engine(), match->root(), volume.root);
            match->setRoot(volume.root);
            registry().save(*match);
        }
        match->connected = true;
    }
}

std::shared_ptr<DiskDevice> DiskDeviceManager::openDrive(std::u16string_view rootText,
                                                         std::u16string_view label,
                                                         bool requireLibrary)
{
    const std::u16string root = deviceRoot(rootText);
    if (root.empty())
        return nullptr;
    const VolumeIdentity volume = volumes_.readVolumeInfo(root);
    const std::u16string autoload = joinPath(root, u"autoload.vxlib");
    std::unique_ptr<Library> library;
    std::shared_ptr<DiskDevice> device;
    if (fileExists(autoload))
        library = Library::load(autoload, false, librarySettings(), 0, nullptr, &registry());
    if (library) {
        // A record of another type must not reach the cast below. The replacement gets the current
        // root at once, so the comparison further down sees no move and remaps nothing.
        if (!library->device || library->device->factory->typeId() != kTypeId) {
            auto record = std::make_unique<DiskDevice>(*this, u"Disk");
            record->setRoot(root);
            library->adoptDevice(std::move(record));
        }
        auto* record = static_cast<DiskDevice*>(library->device);
        record->storedOnDevice = true;
        record->setVolumeLabel(label);
        if (volume.serial != 0)
            record->setVolumeSerial(volume.serial);
        if (record->root() != root) {
            remapLibraryPaths(*library, record->root(), root);
            record->setRoot(root);
        }
        // Ownership turns round here: the library owned its record, and from now on the device
        // owns the library, handed over by setEngine below.
        std::unique_ptr<DeviceThunk> owned = library->releaseDevice();
        if (!owned)
            return nullptr; // a loaded library owns the record it read
        device.reset(static_cast<DiskDevice*>(owned.release()));
    } else {
        if (requireLibrary)
            return nullptr;
        device = std::make_shared<DiskDevice>(*this, registry().nextThunkName());
        device->setRoot(root);
        device->setVolumeLabel(label);
        device->setVolumeSerial(volume.serial);
        library = std::make_unique<Library>(librarySettings());
        library->setCachePath(device->cachePath());
        library->updateStatistics();
        if (isDirectory(joinPath(root, u"iPod_Control"))) {
            device->kind = DiskDevice::IPod;
            library->albumsByFolder = false;
        }
        int vendor = 0, product = 0;
        // The vendor is looked at only when the volume layer could read it. This test comes after
        // the iPod folder test, so its kind wins when both apply.
        if (volumes_.usbStorageIdentity(root, vendor, product) && vendor == 1647) {
            device->kind = DiskDevice::BrevantPlayer;
            device->setWritesAnalysisTags(true);
        }
    }
    // Listing comes last, so a device taken from the registry already has its engine. One stored
    // on its drive is not saved to the registry, as its record belongs to the drive's library.
    device->setEngine(std::move(library));
    device->connected = true;
    if (!device->storedOnDevice)
        registry().save(*device);
    registry().addDevice(device);
    return device;
}

} // namespace sonavix
