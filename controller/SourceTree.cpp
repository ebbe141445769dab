// The source tree: its nodes, their texts and order, rebuilding them so that entries that
// remain keep their items, and the switch to what the selected node shows.
#include "controller/SourceTree.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/DeviceOps.h"
#include "controller/History.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongColumns.h"
#include "controller/SongList.h"
#include "controller/WatchedFiles.h"
#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace sonavix {

namespace {

const LocalizedText kNewDevice(46264);
const LocalizedText kStoreCacheOnDevice(46265);

std::u16string playlistText(const MusicClient& client, const UserPlaylist& playlist, bool watchList)
{
    if (watchList) {
        if (client.watching().folderScanRunning())
            return playlist.name + u" (scanning)";
        if (client.watching().hasPendingChanges())
            return playlist.name + u" (pending)";
        return playlist.name;
    }
    return playlist.modified ? playlist.name + u"*" : playlist.name;
}

// Sorted stably by the name comparison, with each name's key made once.
template <typename Record> std::vector<Record*> sortedByName(const std::vector<Record*>& records)
{
    NameKeys keys;
    keys.reserve(records.size(), records.size() * 16);
    keys.addEach(records, [](const Record& record) -> std::u16string_view { return record.name; });
    std::vector<uint32_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
        if (!(keys.prefix(a) == keys.prefix(b)))
            return keys.prefix(a) < keys.prefix(b);
        return keys.compareRest(a, b) < 0;
    });
    std::vector<Record*> sorted;
    sorted.reserve(records.size());
    for (const uint32_t i : order)
        sorted.push_back(records[i]);
    return sorted;
}

std::vector<SongFilter*> filtersOf(const Library& library)
{
    std::vector<SongFilter*> filters;
    for (size_t i = 0; i < library.filterCount(); ++i)
        filters.push_back(library.filterAt(i));
    return sortedByName(filters);
}

std::vector<UserPlaylist*> playlistsOf(const Library& library)
{
    std::vector<UserPlaylist*> playlists;
    for (size_t i = 0; i < library.playlistCount(); ++i)
        playlists.push_back(library.playlistAt(i));
    return sortedByName(playlists);
}

} // namespace

Library* SourceNode::deviceLibrary() const
{
    DeviceThunk* owner = device();
    return owner ? owner->engine() : nullptr;
}

std::u16string LibraryNode::name(const MusicClient&) const
{
    return filter_ ? filter_->name : texts::libraryName.text();
}

std::u16string PlaylistNode::name(const MusicClient& client) const
{
    return playlistText(client, *playlist_, isWatchList(client));
}

bool PlaylistNode::isWatchList(const MusicClient& client) const
{
    return playlist_ == client.watching().watchList();
}

std::u16string DeviceNode::name(const MusicClient&) const
{
    return device_->displayName();
}

std::u16string DeviceFilterNode::name(const MusicClient&) const
{
    return filter_->name;
}

std::u16string DevicePlaylistNode::name(const MusicClient& client) const
{
    return playlistText(client, *playlist_, isWatchList(client));
}

bool DevicePlaylistNode::isWatchList(const MusicClient& client) const
{
    return playlist_ == client.watching().watchList();
}

bool compareDevices(const DeviceThunk* a, const DeviceThunk* b)
{
    const int typeA = a->factory ? a->factory->typeId() : 0;
    const int typeB = b->factory ? b->factory->typeId() : 0;
    if (typeA != typeB)
        return typeA < typeB;
    return MusicClient::compareRecordNames(a->displayName(), b->displayName());
}

SourceTree::SourceTree(MusicClient& client) : client_(client) {}

SourceTree::~SourceTree() = default;

void SourceTree::buildSourceTree()
{
    if (!client_.isUiThread()) {
        // One request at a time is enough: the rebuild reads everything afresh.
        if (!treeRebuildRequested_.exchange(true))
            client_.queue().post([this] { buildSourceTree(); });
        return;
    }
    treeRebuildRequested_.store(false);
    std::vector<std::unique_ptr<SourceNode>> nodes;
    if (client_.mainLibrary()) {
        nodes.push_back(std::make_unique<LibraryNode>());
        for (SongFilter* filter : filtersOf(*client_.mainLibrary()))
            nodes.push_back(std::make_unique<LibraryNode>(filter));
        UserPlaylist* watch = nullptr;
        for (UserPlaylist* playlist : playlistsOf(*client_.mainLibrary())) {
            if (playlist == client_.watching().watchList()) {
                watch = playlist;
                continue;
            }
            nodes.push_back(std::make_unique<PlaylistNode>(playlist));
        }
        if (watch)
            nodes.push_back(std::make_unique<PlaylistNode>(watch));
    }
    std::vector<std::shared_ptr<DeviceThunk>> devices = client_.programDevices().registry.devices();
    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return compareDevices(a.get(), b.get()); });
    for (const auto& device : devices) {
        if (!device->connected.load())
            continue;
        nodes.push_back(std::make_unique<DeviceNode>(device.get()));
        if (Library* library = device->engine()) {
            for (SongFilter* filter : filtersOf(*library))
                nodes.push_back(std::make_unique<DeviceFilterNode>(device.get(), filter));
            for (UserPlaylist* playlist : playlistsOf(*library))
                nodes.push_back(std::make_unique<DevicePlaylistNode>(device.get(), playlist));
        }
    }
    // Entries that remain keep their items; the others get new ones.
    std::unordered_map<const void*, int> oldItems;
    oldItems.reserve(sourceNodes_.size());
    for (const auto& node : sourceNodes_)
        oldItems.emplace(node->object(), node->item);
    std::unordered_set<int> kept;
    kept.reserve(nodes.size());
    for (const auto& node : nodes) {
        const auto found = oldItems.find(node->object());
        node->item = found != oldItems.end() ? found->second : nextTreeItem_++;
        kept.insert(node->item);
    }
    {
        std::lock_guard lock(client_.viewMutex());
        treeGuard_ = true;
        sourceNodes_ = std::move(nodes);
        if (libraryTreeItem_ == 0 && !sourceNodes_.empty())
            libraryTreeItem_ = sourceNodes_.front()->item;
        if (!kept.count(selectedTreeItem_))
            selectedTreeItem_ = 0;
        treeGuard_ = false;
    }
    if (selectedTreeItem_ == 0)
        selectedTreeItem_ = libraryTreeItem_;
    publishTree();
}

void SourceTree::publishTree()
{
    if (!client_.view())
        return;
    std::vector<TreeItemInfo> items;
    items.reserve(sourceNodes_.size());
    int deviceItem = 0;
    // The records the nodes name lie apart in memory: ask for the coming ones early.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < sourceNodes_.size(); ++i) {
        if (i + kAhead < sourceNodes_.size())
            __builtin_prefetch(sourceNodes_[i + kAhead]->object());
        const auto& node = sourceNodes_[i];
        TreeItemInfo info;
        info.id = node->item;
        info.text = node->name(client_);
        info.kind = node->imageKind(client_);
        if (node->isDeviceRoot()) {
            deviceItem = node->item;
            if (const Library* library = node->deviceLibrary())
                info.childCount =
                    static_cast<int>(library->playlistCount() + library->filterCount());
        } else if (node->device()) {
            info.parent = deviceItem;
        }
        items.push_back(std::move(info));
    }
    client_.view()->treeItemsChanged(items, selectedTreeItem_);
}

void SourceTree::redrawWatchListNode()
{
    if (client_.view() && client_.view()->treeShown())
        publishTree();
}

void SourceTree::selectTreeItem(int item, bool guard)
{
    const bool saved = treeGuard_;
    treeGuard_ = treeGuard_ || guard;
    selectedTreeItem_ = nodeOfItem(item) ? item : 0;
    publishTree();
    treeGuard_ = saved;
}

SourceNode* SourceTree::nodeOfItem(int item) const
{
    if (item == 0)
        return nullptr;
    for (const auto& node : sourceNodes_) {
        if (node->item == item)
            return node.get();
    }
    return nullptr;
}

SourceNode* SourceTree::findFilterNode(const SongFilter* filter) const
{
    for (const auto& node : sourceNodes_) {
        if (filter && node->filter() == filter)
            return node.get();
    }
    return nullptr;
}

SourceNode* SourceTree::findPlaylistNode(const UserPlaylist* playlist) const
{
    for (const auto& node : sourceNodes_) {
        if (playlist && node->playlist() == playlist)
            return node.get();
    }
    return nullptr;
}

void SourceTree::uniqueListName()
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    const std::u16string libraryText = texts::libraryName.text();
    for (size_t i = 0; i < library->filterCount(); ++i) {
        SongFilter* filter = library->filterAt(i);
        if (filter->name != libraryText)
            continue;
        const size_t count = library->filterCount();
        for (size_t j = 2; j <= count + 1; ++j) {
            const std::u16string candidate =
                libraryText + u" " + formatText(u"%d", static_cast<int>(j));
            if (library->findFilter(candidate))
                continue;
            filter->name = candidate;
            for (size_t k = 0; k < library->filterCount(); ++k)
                library->filterAt(k)->renameReference(libraryText, candidate);
            break;
        }
    }
}

void SourceTree::libraryListener(int index)
{
    try {
        if (treeGuard_ || index < 0 || static_cast<size_t>(index) >= sourceNodes_.size())
            return;
        const SourceNode& node = *sourceNodes_[static_cast<size_t>(index)];
        selectedTreeItem_ = node.item;
        const bool playlistWasShown = client_.songList().shownPlaylist() != nullptr;
        Library* library = node.deviceLibrary();
        if (!library)
            library = client_.mainLibrary();
        std::shared_ptr<DeviceThunk> newDevice;
        if (library && library != client_.shownLibrary()) {
            client_.setLibrary(library);
            std::shared_ptr<DeviceThunk> device = client_.devices().findDevice(library);
            if (device && !device->newDeviceAsked)
                newDevice = std::move(device);
            if (node.isLibraryNode()) {
                {
                    std::lock_guard lock(client_.viewMutex());
                    client_.panes().clearArtistSource();
                    client_.songList().setListSource(nullptr);
                }
                client_.songList().setShownPlaylist(nullptr);
                client_.songList().setSongList({}, {});
            }
        }
        if (!client_.shownLibrary())
            return;

        if (node.isLibraryNode()) {
            if (playlistWasShown) {
                // Back to the latest step that showed no playlist.
                const HistoryEntry* step = client_.history().latestStepWithoutPlaylist();
                const bool setGuard = !treeGuard_;
                treeGuard_ = true;
                client_.songList().setShownPlaylist(nullptr);
                client_.panes().showFilter(node.filter());
                if (step)
                    client_.panes().restoreView(*step, true);
                else
                    client_.panes().showWholeLibrary(true);
                if (setGuard) {
                    treeGuard_ = false;
                    client_.history().pushHistory();
                }
            } else {
                client_.panes().showFilter(node.filter());
            }
            client_.songList().setShownPlaylist(nullptr);
            if (client_.view())
                client_.view()->setPanesShown(true);
        } else if (UserPlaylist* playlist = node.playlist()) {
            if (client_.shownLibrary()->activeFilter()) {
                client_.shownLibrary()->setFilter(nullptr);
                client_.songList().updateListStatus();
            }
            if (client_.view())
                client_.view()->setPanesShown(false);
            client_.songList().setShownPlaylist(playlist);
            showPlaylist(playlist, client_.devices().findDevice(client_.shownLibrary()));
        }

        if (!newDevice)
            return;
        newDevice->newDeviceAsked = true;
        Library* deviceLibrary = newDevice->engine();
        if (!deviceLibrary || deviceLibrary->songCount() > 0)
            return;
        bool noCacheOnDevice = true;
        std::error_code error;
        const auto* disk =
            newDevice->factory && newDevice->factory->typeId() == DiskDeviceManager::kTypeId
                ? static_cast<const DiskDevice*>(newDevice.get())
                : nullptr;
        const bool offerCache =
            disk && !std::filesystem::exists(wideToUtf8(deviceLibrary->cachePath()), error);
        const bool scan =
            offerCache ? client_.askYesNoWithCheck(kNewDevice.text(), kStoreCacheOnDevice.text(),
                                                   noCacheOnDevice)
                       : client_.askYesNo(kNewDevice.text());
        if (!scan)
            return;
        if (!noCacheOnDevice) {
            deviceLibrary->setCachePath(joinPath(disk->root(), u"autoload.vxlib"));
            if (!deviceLibrary->device)
                deviceLibrary->device = newDevice.get();
        }
        client_.devices().startRefreshDevice(newDevice);
    } catch (...) {
        logTrappedException(u"libraryListener");
    }
}

void SourceTree::postSourceTreeRebuild()
{
    client_.queue().post([this] { buildSourceTree(); });
}

void SourceTree::requestTreeRebuild()
{
    buildSourceTree();
}

} // namespace sonavix
