#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonavix {

// The volume layer: mounted file systems as /proc/self/mountinfo lists them, what libblkid
// reads of their labels and identifiers, their sizes, and which of them are removable disks
// (sysfs). A Volumes object reads them under its proc, sys and dev roots (tests give their own).
// One line of mountinfo.
struct MountEntry {
    std::string id;         // the mount's own number
    std::string majorMinor; // the device number of the file system, "8:17"
    std::string mountPoint; // octal escapes decoded
    std::string fsType;
    std::string source; // "/dev/sdb1" for a block device
};

// The lines of a mountinfo text that are whole; a damaged line is passed over.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// A volume's label ("Disk" when it has none) and serial number (0 when none is known).
struct VolumeIdentity {
    std::u16string label = u"Disk";
    int32_t serial = 0;
};

// The serial number a volume identifier stands for: a FAT "XXXX-XXXX" as that hex number, an
// NTFS identifier's low 32 bits, any other identifier's first 32 bits; 0 when there is none.
int32_t serialFromUuid(std::string_view uuid, std::string_view fsType);
// The label and serial that libblkid finds on a block device or an image file.
VolumeIdentity probeVolume(const std::string& deviceOrImage);

// The total size and the free space (statvfs: blocks and free blocks times the fragment
// size) of the file system holding the path; 0 and 0 when it cannot be read.
void volumeSizes(std::u16string_view path, uint64_t& total, uint64_t& free);

// A mounted removable disk.
struct RemovableVolume {
    std::u16string root; // its mount point
    std::string source;
    VolumeIdentity identity;
};

// Where the volume layer reads: "" stands for the real "/proc", "/sys" and "/dev" (a device
// "/dev/sdb1" of the mount table is read as "<dev>/sdb1": tests give images there). Removable
// disks are looked for under the media folders, when none are given "/media/" and
// "/run/media/" (tests mount their fake disks in a temporary folder).
struct VolumeRoots {
    std::string proc;
    std::string sys;
    std::string dev;
    std::vector<std::string> mediaFolders;
};

// The mounts and volumes seen under one set of roots, with what probing the volumes found
// (each mount of a device file is probed once).
class Volumes {
public:
    explicit Volumes(VolumeRoots roots = {});
    Volumes(const Volumes&) = delete;
    Volumes& operator=(const Volumes&) = delete;

    const std::string& procRoot() const { return proc_; }
    // The mounts of this process now (empty when mountinfo cannot be read).
    std::vector<MountEntry> readMounts() const;
    // The label and serial of the mounted volume that holds the path: the mount with the
    // longest mount point that the path lies under. A volume that is no block device has
    // label "Disk" and serial 0.
    VolumeIdentity readVolumeInfo(std::u16string_view path);
    // Block devices mounted under the media folders whose disk sysfs calls removable (or that
    // hang on a USB bus), ordered by mount point.
    std::vector<RemovableVolume> removableVolumes();
    // Whether the volume holding the path is a USB disk of a maker known by its number, and
    // its vendor and product numbers (sysfs "device/vendor" of the disk: "Brevant" is 1647,
    // 32768).
    bool usbStorageIdentity(std::u16string_view path, int& vendor, int& product) const;

private:
    bool underMediaFolder(std::string_view mountPoint) const;
    std::string diskFolder(const std::string& name) const;
    bool onUsb(const std::string& name) const;
    std::string diskVendor(const std::string& source) const;

    const std::string proc_;
    const std::string sys_;
    const std::string dev_;
    const std::vector<std::string> mediaFolders_;
    std::mutex cacheMutex_;
    std::map<std::string, VolumeIdentity> cache_;
};

// Calls back (on a thread of its own) after every change of the mount table.
class MountWatcher {
public:
    MountWatcher() = default;
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;
    ~MountWatcher();
    // False when mountinfo (under the proc root) cannot be watched.
    bool start(std::function<void()> onChange, const std::string& procRoot = "/proc");
    void stop();

private:
    void run();
    std::function<void()> onChange_;
    std::thread thread_;
    int mountFd_ = -1;
    int stopFd_ = -1;
};

} // namespace sonavix
