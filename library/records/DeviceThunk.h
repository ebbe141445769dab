#pragma once

#include "library/LibrarySettings.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class DeviceRegistry;
class DeviceThunk;
class Library;
class LibraryListener;
class Song;
class UserPlaylist;

// A kind of portable or network device, made for one device registry (whose devices folder
// and library settings its devices use) and registered with it; the registry never deletes it.
class DeviceFactory {
public:
    explicit DeviceFactory(DeviceRegistry& registry) : registry_(registry) {}
    virtual ~DeviceFactory() = default;
    DeviceFactory(const DeviceFactory&) = delete;
    DeviceFactory& operator=(const DeviceFactory&) = delete;
    // The number written into device records.
    virtual int typeId() const = 0;
    // Builds a device of this kind with that name from the kind's own record; none when the
    // record's version is not one the kind knows. May throw on a damaged stream.
    virtual std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name,
                                                          DataInput& in) = 0;
    // Looks for devices of this kind: connects, disconnects, creates and adds devices to the
    // device list. The listener (may be none) is the controller.
    virtual void scan(LibraryListener* /*listener*/) {}
    // Called once at exit, after every device has been removed.
    virtual void shutdown() {}

    DeviceRegistry& registry() const { return registry_; }
    // The settings the libraries of this kind's devices are made with: the registry's.
    const LibrarySettings& librarySettings() const;

private:
    DeviceRegistry& registry_;
};

// A device the program knows, with its saved record, and while it is present its own library
// (the engine). The library cache keeps the record of the device whose library it is.
// Devices are shared, so a device taken out of the registry's list stays valid for a thread
// still using it.
class DeviceThunk {
public:
    explicit DeviceThunk(DeviceFactory& deviceFactory);
    DeviceThunk(const DeviceThunk&) = delete;
    DeviceThunk& operator=(const DeviceThunk&) = delete;
    virtual ~DeviceThunk();

    DeviceFactory* factory; // the device's kind; not owned
    // The thunk name for a device with a thunk file, "auto" for a record read from a library
    // cache, "Disk" for the record a library keeps of itself.
    std::u16string name;
    // Present and its engine open. Other threads read it, so it is atomic.
    std::atomic<bool> connected{false};
    // The record was read from the library cache on the device itself: no thunk file.
    bool storedOnDevice = false;
    // Set the first time in a run that the controller shows the device's library.
    bool newDeviceAsked = false;

    // The device's library while connected; owned by the device.
    Library* engine() const { return engine_.get(); }

    // Whether new playlists can be made on the device.
    virtual bool supportsPlaylists() const { return false; }
    // The name shown for the device.
    virtual std::u16string displayName() const { return name; }
    // A type word ("diskdevice", "netdevice").
    virtual std::string typeName() const { return "device"; }
    // Writes the kind's own record: what follows the type number in a device record.
    virtual void writeRecord(DataOutput& out) const = 0;
    // Brings the device's library up to date with what is on the device; false when it could
    // not (the device is not there).
    virtual bool refresh() { return false; }
    // Saves and releases the engine and disconnects; with deleteFiles also deletes the
    // engine's cache file, the device cache and the thunk file. The device stays listed.
    virtual void remove(bool deleteFiles);
    // Whether this library song, or the file at the path, can be published to the device now.
    virtual bool acceptsSong(const Song& /*song*/) const { return false; }
    virtual bool acceptsFile(std::u16string_view /*path*/) const { return false; }
    // Copies the song (the file) to the device; the device library's song for the copy, or
    // none. The listener (may be none) is asked whether the user cancelled.
    virtual Song* publishSong(Song& /*song*/, LibraryListener* /*listener*/) { return nullptr; }
    virtual Song* publishFile(const std::u16string& /*path*/, LibraryListener* /*listener*/)
    {
        return nullptr;
    }
    virtual bool canDeletePlaylist(const UserPlaylist& /*playlist*/) const { return false; }
    virtual bool canRemoveSong(const Song& /*song*/) const { return false; }
    virtual bool deletePlaylist(UserPlaylist& /*playlist*/) { return false; }
    virtual bool removeSong(Song& /*song*/) { return false; }
    virtual bool loadPlaylist(UserPlaylist& /*playlist*/) { return false; }
    virtual bool savePlaylist(UserPlaylist& /*playlist*/) { return false; }
    // Where the device keeps its songs: 0 files on a disk here (they can be analysed here),
    // 1 a network player, 2 anything else.
    virtual int storageKind() const { return 2; }
    // Whether published copies get the song's analysis values and print in their tags.
    virtual bool writesAnalysisTags() const { return false; }
    virtual void setWritesAnalysisTags(bool /*on*/) {}

    // "<devicesFolder>/<name>.vxlib" and "<devicesFolder>/<name>.bin".
    std::u16string cachePath() const;
    std::u16string thunkPath() const;
    // Opens the engine from the cache path; a new empty library with that cache path when
    // there is no readable cache.
    void openEngine();
    // Saves the engine when it has unsaved changes; never throws.
    void flushEngine();
    // Deletes the current engine, if any, and takes the given one.
    void setEngine(std::unique_ptr<Library> library);

    // Whether a file name passes the thunk-name rule, and its number (digits before the first
    // '.', others passed over; -1 when more than 9 digits make a number too large to count).
    static bool parseThunkName(std::u16string_view fileName, int& number);
    // Writes one device record.
    static void writeDevice(DataOutput& out, const DeviceThunk& device);

private:
    std::unique_ptr<Library> engine_;
};

// The program's device kinds and devices, and the thunk counter, guarded by one lock that is
// never held while a kind's or a device's own code runs: those get snapshots. The program's
// devices object owns one; tools and tests make their own.
class DeviceRegistry {
public:
    // The settings (which must outlive the registry) that the devices' libraries are made
    // and loaded with.
    explicit DeviceRegistry(const LibrarySettings& settings = LibrarySettings::defaults());
    // Removes and forgets what is still listed (shutdownAll).
    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    const LibrarySettings& librarySettings() const { return settings_; }

    // The kinds, in registration order; a kind registered twice is listed once.
    void registerFactory(DeviceFactory& factory);
    // Takes a kind out again before its owner destroys it.
    void unregisterFactory(DeviceFactory& factory);
    std::vector<DeviceFactory*> factories() const;
    // A snapshot of the device list, in the order devices were loaded or found.
    std::vector<std::shared_ptr<DeviceThunk>> devices() const;
    void addDevice(std::shared_ptr<DeviceThunk> device);
    // Takes the device out of the list; false when it was not listed.
    bool takeOut(const DeviceThunk* device);
    // The highest thunk number met or given out in this run.
    int highestThunkNumber() const;
    // The folder of thunk files and device caches: "devices" in the data folder unless a
    // folder was set (the -devicesfolder option).
    std::u16string devicesFolder() const;
    void setDevicesFolder(std::u16string folder);

    // Loads every "*.bin" thunk file of the devices folder into the list (disconnected).
    void loadAll();
    // One thunk file; none when it cannot be read, has another version or an unknown kind.
    std::shared_ptr<DeviceThunk> loadThunkFile(const std::u16string& path,
                                               std::u16string_view name) const;
    // Reads one device record (version byte 1, type number, the kind's record) and builds
    // the device with the name "auto". Throws "Unsupported version" and "Unsupported
    // device" (no registered kind has the number).
    std::unique_ptr<DeviceThunk> createFromStream(DataInput& in) const;
    // Writes the device's thunk file (atomically); true at once for a record stored on the
    // device itself.
    bool save(const DeviceThunk& device) const;
    // Lets every kind scan, in registration order.
    void scanAll(LibraryListener* listener);
    // At exit: removes (without deleting files) and forgets every device, then shuts every
    // kind down and empties the registry.
    void shutdownAll();
    // "thunk<n>" with the next number.
    std::u16string nextThunkName();
    // The first connected device whose engine is the library; none when there is none.
    std::shared_ptr<DeviceThunk> findByEngine(const Library* library) const;

private:
    DeviceFactory* findFactory(int typeId) const;

    const LibrarySettings& settings_;
    mutable std::recursive_mutex mutex_;
    std::vector<DeviceFactory*> factories_;
    std::vector<std::shared_ptr<DeviceThunk>> devices_;
    int highestThunkNumber_ = 0;
    std::u16string devicesFolder_; // empty: the data folder's "devices"
};

} // namespace sonavix
