#pragma once

#include "controller/ClientView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonavix {

class DeviceThunk;
class Library;
class MusicClient;
class Song;
class SongFilter;
class UserPlaylist;

// One entry of the source tree: the whole library, a filter or a playlist of the main library,
// a connected device, or a filter or playlist of a device's library. item is the id the
// controller gave the entry (0 until it is placed); a rebuild hands the id of an old node to
// the new node that stands for the same object, so that selection and expansion survive.
class SourceNode {
public:
    virtual ~SourceNode() = default;
    std::u16string name(const MusicClient& client) const
    {
        std::u16string text;
        writeName(client, text);
        return text;
    }
    // Sets text to the name, in the room text already has: a tree of many entries is published
    // again and again into the same texts.
    virtual void writeName(const MusicClient& client, std::u16string& text) const = 0;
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
    // The image of the entry.
    virtual TreeImage imageKind(const MusicClient& client) const = 0;

    int item = 0;
};

// The whole main library (no filter) or one of its filters.
class LibraryNode : public SourceNode {
public:
    explicit LibraryNode(SongFilter* filter = nullptr) : filter_(filter) {}
    void writeName(const MusicClient& client, std::u16string& text) const override;
    SongFilter* filter() const override { return filter_; }
    const void* object() const override { return filter_; }
    TreeImage imageKind(const MusicClient&) const override
    {
        return filter_ ? TreeImage::Filter : TreeImage::Library;
    }

private:
    SongFilter* filter_;
};

// A playlist of the main library.
class PlaylistNode : public SourceNode {
public:
    explicit PlaylistNode(UserPlaylist* playlist) : playlist_(playlist) {}
    void writeName(const MusicClient& client, std::u16string& text) const override;
    bool isLibraryNode() const override { return false; }
    bool isWatchList(const MusicClient& client) const override;
    UserPlaylist* playlist() const override { return playlist_; }
    const void* object() const override { return playlist_; }
    TreeImage imageKind(const MusicClient& client) const override
    {
        return isWatchList(client) ? TreeImage::WatchList : TreeImage::Playlist;
    }

private:
    UserPlaylist* playlist_;
};

// A connected device.
class DeviceNode : public SourceNode {
public:
    explicit DeviceNode(DeviceThunk* device) : device_(device) {}
    void writeName(const MusicClient& client, std::u16string& text) const override;
    bool isDeviceRoot() const override { return true; }
    DeviceThunk* device() const override { return device_; }
    const void* object() const override { return device_; }
    TreeImage imageKind(const MusicClient&) const override { return TreeImage::Device; }

private:
    DeviceThunk* device_;
};

// A filter of a device's library.
class DeviceFilterNode : public SourceNode {
public:
    DeviceFilterNode(DeviceThunk* device, SongFilter* filter) : device_(device), filter_(filter) {}
    void writeName(const MusicClient& client, std::u16string& text) const override;
    DeviceThunk* device() const override { return device_; }
    SongFilter* filter() const override { return filter_; }
    const void* object() const override { return filter_; }
    TreeImage imageKind(const MusicClient&) const override { return TreeImage::DeviceFilter; }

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
    void writeName(const MusicClient& client, std::u16string& text) const override;
    bool isLibraryNode() const override { return false; }
    bool isWatchList(const MusicClient& client) const override;
    DeviceThunk* device() const override { return device_; }
    UserPlaylist* playlist() const override { return playlist_; }
    const void* object() const override { return playlist_; }
    TreeImage imageKind(const MusicClient&) const override { return TreeImage::DevicePlaylist; }

private:
    DeviceThunk* device_;
    UserPlaylist* playlist_;
};

// The order of the device entries: by device type id, then by display name.
bool compareDevices(const DeviceThunk* a, const DeviceThunk* b);

// The source tree of the main window as the controller keeps it: its nodes (the library, its
// filters and playlists, the connected devices with theirs) and the selected one, rebuilt so
// that entries that remain keep their items; showing the library, filter or playlist of the
// node the user selects; and what its entries offer: new, saved, shown and deleted playlists,
// deleted filters, and songs dropped on a playlist.
class SourceTree {
public:
    explicit SourceTree(MusicClient& client);
    ~SourceTree();
    SourceTree(const SourceTree&) = delete;
    SourceTree& operator=(const SourceTree&) = delete;

    // The nodes.
    // Rebuilds them from the libraries and the devices; from another thread the rebuild is
    // posted (once for many requests).
    void buildSourceTree();
    // Asks for a rebuild, posted when not on the UI thread.
    void requestTreeRebuild();
    // Always posted.
    void postSourceTreeRebuild();
    // Hands the nodes to the window.
    void publishTree();
    // The watch list's entry shows the scan's state.
    void redrawWatchListNode();
    // A filter named like the library entry gets a number.
    void uniqueListName();
    const std::vector<std::unique_ptr<SourceNode>>& sourceNodes() const { return sourceNodes_; }
    int selectedTreeItem() const { return selectedTreeItem_; }
    int libraryTreeItem() const { return libraryTreeItem_; }
    // Selects a tree entry (0: none); with guard the controller's own change is not taken for
    // the user's.
    void selectTreeItem(int item, bool guard);
    SourceNode* nodeOfItem(int item) const;
    SourceNode* findFilterNode(const SongFilter* filter) const;
    SourceNode* findPlaylistNode(const UserPlaylist* playlist) const;
    // Set while the controller itself changes the tree or its selection.
    bool treeGuard() const { return treeGuard_; }

    // The tree's selection moved to the node at this index of sourceNodes().
    void libraryListener(int index);

    // Playlists and filters of the tree.
    UserPlaylist* newPlaylist();
    bool savePlaylistFile(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    void showPlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    void deletePlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    // Asks, then removes the filter from the shown library: rules of other filters that name it
    // are emptied and the history forgets it.
    void deleteFilter(SongFilter* filter);
    // Selects the remembered tree entry when the playlist is the shown one.
    bool selectPlaylistNode(const UserPlaylist* playlist);
    void addSongsToPlaylist(const std::vector<std::u16string>& paths, UserPlaylist* playlist);
    // Reads a playlist's entries when they are not current; false when some are missing.
    bool ensurePlaylistLoaded(UserPlaylist& playlist);
    void addSongsToPlaylistEntries(UserPlaylist& playlist, const std::vector<Song*>& songs);

    // Records in the order a sort of them by name left them, each with its place in the
    // library's list.
    using NameOrder = std::vector<std::pair<const void*, uint32_t>>;

private:
    MusicClient& client_;
    std::vector<std::unique_ptr<SourceNode>> sourceNodes_;
    // The main library's filters and playlists as the last rebuild sorted them: the next one
    // tries that order first.
    NameOrder filterOrder_;
    NameOrder playlistOrder_;
    // What publishTree last handed to the window, filled again in place.
    std::vector<TreeItemInfo> publishedItems_;
    int nextTreeItem_ = 1;
    int selectedTreeItem_ = 0;
    int libraryTreeItem_ = 0;
    bool treeGuard_ = false;
    std::atomic<bool> treeRebuildRequested_{false};
};

} // namespace sonavix
