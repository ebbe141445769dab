#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class DeviceThunk;
class Library;
class LibraryListener;
class MusicClient;
class Song;
class UserPlaylist;

// Devices in the controller: new folder devices, rescans, device refreshes behind the progress
// dialog, and publishing dropped files to a device or into the library's own folders.
class DeviceOps {
public:
    explicit DeviceOps(MusicClient& client) : client_(client) {}
    DeviceOps(const DeviceOps&) = delete;
    DeviceOps& operator=(const DeviceOps&) = delete;

    // The connected device whose library is the given one; none for the main library or a
    // library that no connected device has.
    std::shared_ptr<DeviceThunk> findDevice(const Library* library) const;
    void newDevice();
    // How a chosen folder stands to a device's folder, by whole path components (a sibling
    // "Music2" beside "Music" is neither inside nor around it; names compare exactly).
    enum class FolderOverlap { None, Inside, Contains };
    static FolderOverlap deviceFolderOverlap(std::u16string_view chosen,
                                             std::u16string_view deviceFolder);
    void rescanDevices();
    void startRefreshDevice(const std::shared_ptr<DeviceThunk>& device);
    // Set while a device refresh runs: added playlists do not rebuild the tree meanwhile.
    bool deviceRefreshRunning() const { return deviceRefreshRunning_.load(); }
    void setDeviceRefreshRunning(bool running) { deviceRefreshRunning_.store(running); }
    // Publishes dropped files to a device (none: the main library's own folder), then adds
    // what arrived to the playlist when one is given.
    void publishSongsToDevice(const std::shared_ptr<DeviceThunk>& device,
                              const std::vector<std::u16string>& paths, UserPlaylist* playlist);
    // The worker of a device playlist's save; closes the progress run.
    bool saveDevicePlaylist(DeviceThunk& device, UserPlaylist& playlist);

private:
    struct PublishJob {
        std::shared_ptr<DeviceThunk> device;
        std::vector<std::u16string> paths;
        std::vector<Song*> published;
        UserPlaylist* playlist = nullptr;
        std::vector<std::u16string> failed;
        std::vector<std::u16string> notAccepted;
    };
    void refreshDevice(DeviceThunk& device);
    void publishToDevice(PublishJob& job);
    // After a library changed: statistics, the filter and, when it is shown, the views.
    void afterLibraryChanged(Library& library);
    // The library-folder counterparts of a device's accept and publish operations.
    bool canImportFile(std::u16string_view path);
    bool canImportSong(const Song& song);
    Song* importFile(const std::u16string& path, LibraryListener* listener);
    Song* importSong(Song& song, LibraryListener* listener);

    MusicClient& client_;
    std::atomic<bool> deviceRefreshRunning_{false};
};

} // namespace sonavix
