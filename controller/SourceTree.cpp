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
#include <cstdint>
#include <filesystem>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace sonavix {

namespace {

const LocalizedText kNewDevice(46264);
const LocalizedText kStoreCacheOnDevice(46265);

void writePlaylistText(const MusicClient& client, const UserPlaylist& playlist, bool watchList,
                       std::u16string& text)
{
    text.assign(playlist.name);
    if (watchList) {
        if (client.watching().folderScanRunning())
            text.append(u" (scanning)");
        else if (client.watching().hasPendingChanges())
            text.append(u" (pending)");
    } else if (playlist.modified) {
        text.push_back(u'*');
    }
}

// Whether order, the order of the last sort of the n records (each with its place among them;
// recordAt gives the record at a place), still holds: the same records at the same places, names
// that order as they did, ties by place. Each name is read once, in that order, and its key
// made in turn: no table of keys and no sort when nothing moved.
template <typename RecordAt>
bool stillSorted(size_t n, RecordAt recordAt, const SourceTree::NameOrder& order)
{
    if (order.size() != n)
        return false;
    const auto valid = [&recordAt, n](const std::pair<const void*, uint32_t>& entry) {
        return entry.second < n && recordAt(entry.second) == entry.first;
    };
    std::vector<uint8_t> seen(n);
    std::u16string previous;
    std::u16string key;
    // The records and their names lie apart in memory: ask for the coming ones early.
    constexpr size_t kRecordAhead = 16;
    constexpr size_t kNameAhead = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n)
            __builtin_prefetch(order[i + kRecordAhead].first);
        if (i + kNameAhead < n && valid(order[i + kNameAhead]))
            __builtin_prefetch(recordAt(order[i + kNameAhead].second)->name.data());
        const auto& entry = order[i];
        if (!valid(entry) || seen[entry.second])
            return false;
        seen[entry.second] = 1;
        key.clear();
        appendNameSortKey(recordAt(entry.second)->name, key);
        if (i > 0) {
            const int compared = previous.compare(key);
            if (compared > 0 || (compared == 0 && order[i - 1].second > entry.second))
                return false;
        }
        previous.swap(key);
    }
    return true;
}

// Sets order to the n records sorted stably by the name comparison: left as it is when it still
// holds, else sorted with each name's key made once.
template <typename RecordAt>
void sortByName(size_t n, RecordAt recordAt, SourceTree::NameOrder& order)
{
    if (stillSorted(n, recordAt, order))
        return;
    using Record = std::remove_pointer_t<decltype(recordAt(0))>;
    std::vector<Record*> records;
    records.reserve(n);
    for (size_t i = 0; i < n; ++i)
        records.push_back(recordAt(i));
    NameKeys keys;
    keys.reserve(n, n * 16);
    keys.addEach(records, [](const Record& record) -> std::u16string_view { return record.name; });
    std::vector<uint32_t> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = static_cast<uint32_t>(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&keys](uint32_t a, uint32_t b) {
        if (!(keys.prefix(a) == keys.prefix(b)))
            return keys.prefix(a) < keys.prefix(b);
        return keys.compareRest(a, b) < 0;
    });
    order.clear();
    order.reserve(n);
    for (const uint32_t i : sorted)
        order.emplace_back(records[i], i);
}

void sortFilters(const Library& library, SourceTree::NameOrder& order)
{
    sortByName(
        library.filterCount(), [&library](size_t i) { return library.filterAt(i); }, order);
}

void sortPlaylists(const Library& library, SourceTree::NameOrder& order)
{
    sortByName(
        library.playlistCount(), [&library](size_t i) { return library.playlistAt(i); }, order);
}

// A rebuild of the tree's nodes from the nodes of the last one. Each entry placed in tree order
// finds the old node of its object: one of its kind (and device) it takes over, item and all;
// otherwise a new node gets the old node's item, or the next free item when there was none. A
// rebuild mostly meets the entries it had in the order it had them, so the old node after the
// last one found is looked at first and nothing is made or sorted; only an entry found
// elsewhere sorts the old nodes by object. The nodes of one build stand for distinct objects.
class TreeBuild {
public:
    TreeBuild(std::vector<std::unique_ptr<SourceNode>>& old, int& nextItem, int selected)
        : old_(old), nextItem_(nextItem), selected_(selected)
    {
        nodes_.reserve(old.size());
    }

    // The entry of the object: a Node made of args unless the old node can stay.
    template <class Node, class... Args>
    void place(const void* object, const DeviceThunk* device, Args... args)
    {
        std::unique_ptr<SourceNode> node;
        if (std::unique_ptr<SourceNode>* old = findOld(object)) {
            const SourceNode& held = **old;
            if (typeid(held) == typeid(Node) && held.device() == device) {
                node = std::move(*old);
            } else {
                node = std::make_unique<Node>(args...);
                node->item = (*old)->item;
            }
        } else {
            node = std::make_unique<Node>(args...);
            node->item = nextItem_++;
        }
        keptSelected_ = keptSelected_ || node->item == selected_;
        nodes_.push_back(std::move(node));
    }

    // Whether an entry has the selected item.
    bool keptSelected() const { return keptSelected_; }
    std::vector<std::unique_ptr<SourceNode>> finish() { return std::move(nodes_); }

private:
    // The old node of the object that is still there; none when there is none.
    std::unique_ptr<SourceNode>* findOld(const void* object)
    {
        if (next_ < old_.size() && old_[next_] && old_[next_]->object() == object)
            return &old_[next_++];
        if (byObject_.empty()) {
            byObject_.reserve(old_.size());
            for (size_t i = 0; i < old_.size(); ++i) {
                if (old_[i])
                    byObject_.emplace_back(reinterpret_cast<uintptr_t>(old_[i]->object()),
                                           static_cast<uint32_t>(i));
            }
            std::sort(byObject_.begin(), byObject_.end());
        }
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        const auto found = std::lower_bound(byObject_.begin(), byObject_.end(),
                                            std::pair<uintptr_t, uint32_t>{key, 0});
        if (found == byObject_.end() || found->first != key || !old_[found->second])
            return nullptr;
        next_ = found->second + 1;
        return &old_[found->second];
    }

    std::vector<std::unique_ptr<SourceNode>>& old_;
    int& nextItem_;
    int selected_;
    bool keptSelected_ = false;
    std::vector<std::unique_ptr<SourceNode>> nodes_;
    // The old nodes' objects and places, ordered; made at the first entry found out of turn.
    std::vector<std::pair<uintptr_t, uint32_t>> byObject_;
    size_t next_ = 0;
};

} // namespace

Library* SourceNode::deviceLibrary() const
{
    DeviceThunk* owner = device();
    return owner ? owner->engine() : nullptr;
}

void LibraryNode::writeName(const MusicClient&, std::u16string& text) const
{
    if (filter_)
        text.assign(filter_->name);
    else
        text = texts::libraryName.text();
}

void PlaylistNode::writeName(const MusicClient& client, std::u16string& text) const
{
    writePlaylistText(client, *playlist_, isWatchList(client), text);
}

bool PlaylistNode::isWatchList(const MusicClient& client) const
{
    return playlist_ == client.watching().watchList();
}

void DeviceNode::writeName(const MusicClient&, std::u16string& text) const
{
    text = device_->displayName();
}

void DeviceFilterNode::writeName(const MusicClient&, std::u16string& text) const
{
    text.assign(filter_->name);
}

void DevicePlaylistNode::writeName(const MusicClient& client, std::u16string& text) const
{
    writePlaylistText(client, *playlist_, isWatchList(client), text);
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
    // The entries' order first: filters and playlists by name, devices by kind and name.
    Library* library = client_.mainLibrary();
    if (library) {
        sortFilters(*library, filterOrder_);
        sortPlaylists(*library, playlistOrder_);
    }
    struct DeviceEntries {
        DeviceThunk* device;
        Library* library;
        NameOrder filters;
        NameOrder playlists;
    };
    std::vector<DeviceEntries> shownDevices;
    std::vector<std::shared_ptr<DeviceThunk>> devices = client_.programDevices().registry.devices();
    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return compareDevices(a.get(), b.get()); });
    for (const auto& device : devices) {
        if (!device->connected.load())
            continue;
        DeviceEntries& shown = shownDevices.emplace_back();
        shown.device = device.get();
        shown.library = device->engine();
        if (shown.library) {
            sortFilters(*shown.library, shown.filters);
            sortPlaylists(*shown.library, shown.playlists);
        }
    }
    {
        std::lock_guard lock(client_.viewMutex());
        treeGuard_ = true;
        // Entries that remain keep their items, the others get new ones in tree order; an
        // entry whose old node is of its kind keeps the node itself.
        TreeBuild build(sourceNodes_, nextTreeItem_, selectedTreeItem_);
        if (library) {
            build.place<LibraryNode>(nullptr, nullptr);
            for (const auto& entry : filterOrder_) {
                SongFilter* filter = library->filterAt(entry.second);
                build.place<LibraryNode>(filter, nullptr, filter);
            }
            UserPlaylist* watch = nullptr;
            for (const auto& entry : playlistOrder_) {
                UserPlaylist* playlist = library->playlistAt(entry.second);
                if (playlist == client_.watching().watchList()) {
                    watch = playlist;
                    continue;
                }
                build.place<PlaylistNode>(playlist, nullptr, playlist);
            }
            if (watch)
                build.place<PlaylistNode>(watch, nullptr, watch);
        }
        for (const DeviceEntries& shown : shownDevices) {
            DeviceThunk* device = shown.device;
            build.place<DeviceNode>(device, device, device);
            if (!shown.library)
                continue;
            for (const auto& entry : shown.filters) {
                SongFilter* filter = shown.library->filterAt(entry.second);
                build.place<DeviceFilterNode>(filter, device, device, filter);
            }
            for (const auto& entry : shown.playlists) {
                UserPlaylist* playlist = shown.library->playlistAt(entry.second);
                build.place<DevicePlaylistNode>(playlist, device, device, playlist);
            }
        }
        const bool keptSelected = build.keptSelected();
        sourceNodes_ = build.finish();
        if (libraryTreeItem_ == 0 && !sourceNodes_.empty())
            libraryTreeItem_ = sourceNodes_.front()->item;
        if (!keptSelected)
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
    // The texts of the last publication are filled again in place. Taken out while the window
    // reads them, so that a publication the window causes meanwhile fills texts of its own.
    std::vector<TreeItemInfo> items = std::move(publishedItems_);
    items.resize(sourceNodes_.size());
    int deviceItem = 0;
    // The records the nodes name lie apart in memory: ask for the coming ones early.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < sourceNodes_.size(); ++i) {
        if (i + kAhead < sourceNodes_.size())
            __builtin_prefetch(sourceNodes_[i + kAhead]->object());
        const auto& node = sourceNodes_[i];
        TreeItemInfo& info = items[i];
        info.id = node->item;
        info.parent = 0;
        info.childCount = 0;
        node->writeName(client_, info.text);
        info.kind = node->imageKind(client_);
        if (node->isDeviceRoot()) {
            deviceItem = node->item;
            if (const Library* library = node->deviceLibrary())
                info.childCount =
                    static_cast<int>(library->playlistCount() + library->filterCount());
        } else if (node->device()) {
            info.parent = deviceItem;
        }
    }
    client_.view()->treeItemsChanged(items, selectedTreeItem_);
    publishedItems_ = std::move(items);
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
