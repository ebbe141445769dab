#pragma once

#include <string>

namespace sonavix {

class DeviceThunk;
class Library;
class MusicClient;
class SongFilter;
class UserPlaylist;

// One entry of the source tree: the whole library, a filter or a playlist of the main library,
// a connected device, or a filter or playlist of a device's library. item is the id the
// controller gave the entry (0 until it is placed); a rebuild hands the id of an old node to
// the new node that stands for the same object, so that selection and expansion survive.
class SourceNode {
public:
    virtual ~SourceNode() = default;
    virtual std::u16string name(const MusicClient& client) const = 0;
    // True for entries that show a whole library or a filter of one; false for playlists.
    virtual bool isLibraryNode() const { return true; }
    virtual bool isWatchList(const MusicClient&) const { return false; }
    virtual bool isDeviceRoot() const { return false; }
    virtual DeviceThunk* device() const { return nullptr; }
    virtual Library* deviceLibrary() const;
    virtual SongFilter* filter() const { return nullptr; }
    virtual UserPlaylist* playlist() const { return nullptr; }
    // The identity of the entry: its record, or the device; none for the library entry.
    virtual const void* object() const = 0;
    // The image of the entry (TreeItemInfo::kind).
    virtual int imageKind(const MusicClient& client) const = 0;

    int item = 0;
};

// The whole main library (no filter) or one of its filters.
class LibraryNode : public SourceNode {
public:
    explicit LibraryNode(SongFilter* filter = nullptr) : filter_(filter) {}
    std::u16string name(const MusicClient& client) const override;
    SongFilter* filter() const override { return filter_; }
    const void* object() const override { return filter_; }
    int imageKind(const MusicClient&) const override { return filter_ ? 1 : 0; }

private:
    SongFilter* filter_;
};

// A playlist of the main library.
class PlaylistNode : public SourceNode {
public:
    explicit PlaylistNode(UserPlaylist* playlist) : playlist_(playlist) {}
    std::u16string name(const MusicClient& client) const override;
    bool isLibraryNode() const override { return false; }
    bool isWatchList(const MusicClient& client) const override;
    UserPlaylist* playlist() const override { return playlist_; }
    const void* object() const override { return playlist_; }
    int imageKind(const MusicClient& client) const override { return isWatchList(client) ? 3 : 2; }

private:
    UserPlaylist* playlist_;
};

// A connected device.
class DeviceNode : public SourceNode {
public:
    explicit DeviceNode(DeviceThunk* device) : device_(device) {}
    std::u16string name(const MusicClient& client) const override;
    bool isDeviceRoot() const override { return true; }
    DeviceThunk* device() const override { return device_; }
    const void* object() const override { return device_; }
    int imageKind(const MusicClient&) const override { return 4; }

private:
    DeviceThunk* device_;
};

// A filter of a device's library.
class DeviceFilterNode : public SourceNode {
public:
    DeviceFilterNode(DeviceThunk* device, SongFilter* filter) : device_(device), filter_(filter) {}
    std::u16string name(const MusicClient& client) const override;
    DeviceThunk* device() const override { return device_; }
    SongFilter* filter() const override { return filter_; }
    const void* object() const override { return filter_; }
    int imageKind(const MusicClient&) const override { return 5; }

private:
    DeviceThunk* device_;
    SongFilter* filter_;
};

// A playlist of a device's library.
class DevicePlaylistNode : public SourceNode {
public:
    DevicePlaylistNode(DeviceThunk* device, UserPlaylist* playlist)
        : device_(device), playlist_(playlist)
    {
    }
    std::u16string name(const MusicClient& client) const override;
    bool isLibraryNode() const override { return false; }
    bool isWatchList(const MusicClient& client) const override;
    DeviceThunk* device() const override { return device_; }
    UserPlaylist* playlist() const override { return playlist_; }
    const void* object() const override { return playlist_; }
    int imageKind(const MusicClient&) const override { return 6; }

private:
    DeviceThunk* device_;
    UserPlaylist* playlist_;
};

// The order of the device entries: by device type id, then by display name.
bool compareDevices(const DeviceThunk* a, const DeviceThunk* b);

} // namespace sonavix
