// The source tree's playlist and filter entries: new, shown, saved and deleted playlists,
// deleted filters, and the drop target that adds songs to a playlist.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/DeviceOps.h"
#include "controller/GoneRecord.h"
#include "controller/History.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix {

namespace {

const LocalizedText kUnableToLoadAll(40108);
const LocalizedText kPlaylistOf(40128);
const LocalizedText kSavingChanges(40157);
const LocalizedText kOverwrite(40234);
const LocalizedText kSavePlaylist(40248);
const LocalizedText kPlaylist(40257);
const LocalizedText kUnableToAddAll(40290);
const LocalizedText kFileChanged(40298);
const LocalizedText kErrorWriting(40299);
const LocalizedText kDeleteFilter(40301);
const LocalizedText kDeleteWatchList(40302);
const LocalizedText kDeletePlaylist(40303);
const LocalizedText kDeleteFromDisk(40427);
const LocalizedText kNewPlaylistName(40578);
const LocalizedText kDeleteDevicePlaylist(42031);
const LocalizedText kUnableToDelete(42032);

// The file's modification time; none when there is no such file.
std::optional<int32_t> modificationTime(const std::u16string& path)
{
    // An empty path and any failed stat, such as one on a folder that cannot be read, both come
    // back as no time.
    struct stat status {};
    if (path.empty() || ::stat(wideToUtf8(path).c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<int32_t>(status.st_mtime);
}

} // namespace

// True when the playlist was already current or its file was read with every song found. The flag
// starts false, so the answer turns false only when the reader raises it.
bool SourceTree::ensurePlaylistLoaded(UserPlaylist& playlist)
{
    if (playlist.isCurrent(true))
        return true;
    bool notAllFound = false;
    client_.playlists().readM3uPlaylist(playlist.path, notAllFound, &playlist);
    return !notAllFound;
}

// Songs that could not be loaded are reported but do not stop the new ones from being added. The
// playlist is marked modified whatever the vector holds, even when it is empty.
void SourceTree::addSongsToPlaylistEntries(UserPlaylist& playlist, const std::vector<Song*>& songs)
{
    if (!ensurePlaylistLoaded(playlist))
        client_.showMessage(kUnableToLoadAll.text());
    for (Song* song : songs)
        playlist.addSong(song);
    // The old state is kept so that the tree is published only on the step from unmodified to
    // modified; a second add before a save leaves the tree alone.
    const bool wasModified = playlist.modified;
    playlist.modified = true;
    if (!wasModified)
        publishTree();
    // Only a playlist on screen needs its rows rebuilt. The current list title is handed back, so
    // it does not change.
    if (&playlist == client_.songList().shownPlaylist()) {
        std::vector<Song*> list;
        playlist.songs(list, client_.shownLibrary());
        client_.songList().setSongList(list, client_.songList().listTitle());
    }
}

// A playlist of the main library is a file on disk that the user picks; in any other library it is
// just a name, held in memory until it is saved. Null means that there was no library or dialogs,
// the user cancelled, or the file could not be loaded.
UserPlaylist* SourceTree::newPlaylist()
{
    Library* library = client_.shownLibrary();
    if (!client_.dialogs() || !library)
        return nullptr;
    if (library == client_.mainLibrary()) {
        const std::optional<std::u16string> path =
            client_.dialogs()->chooseFile(kSavePlaylist.text(), u"*.m3u", true);
        if (!path || path->empty())
            return nullptr;
        // The question has to come before the file is opened below, because opening it for writing
        // already destroys its content.
        if (modificationTime(*path) && !client_.askYesNo(kOverwrite.text()))
            return nullptr;
        // Mode "w" creates the file or cuts an existing one to zero length, so the load that
        // follows has an empty playlist file to read.
        if (std::FILE* file = std::fopen(wideToUtf8(*path).c_str(), "w"))
            std::fclose(file);
        UserPlaylist* playlist = library->loadPlaylistFile(*path, true);
        if (!playlist)
            return nullptr;
        library->touch(false);
        if (client_.view())
            client_.view()->setTreeShown(true);
        buildSourceTree();
        // The node is looked up after the rebuild because the old tree had no entry for the new
        // playlist. Without a node the library entry is selected instead.
        const SourceNode* node = findPlaylistNode(playlist);
        selectTreeItem(node ? node->item : libraryTreeItem(), true);
        return playlist;
    }
    const std::optional<std::u16string> name =
        client_.dialogs()->askName(kPlaylist.text(), kNewPlaylistName.text(), {});
    if (!name)
        return nullptr;
    // A name made only of spaces counts as no name, just like a cancelled dialog.
    const std::u16string trimmed = trimSpaces(*name);
    if (trimmed.empty())
        return nullptr;
    auto made = std::make_unique<UserPlaylist>();
    made->setName(library->makeUniqueName(trimmed, trimmed, nullptr));
    // There is no file to read the entries from, so the empty playlist counts as loaded; it stays
    // modified until a save succeeds.
    made->modified = true;
    made->loaded = true;
    // The type id guards the cast: only a device whose factory is the disk device manager may be
    // treated as a DiskDevice. This has to run before the move below, which leaves the made
    // pointer null.
    const std::shared_ptr<DeviceThunk> device = client_.devices().findDevice(library);
    if (device && device->factory->typeId() == DiskDeviceManager::kTypeId)
        static_cast<const DiskDevice&>(*device).markPlaylistDirty(*made);
    // The library owns the playlist from here on; the returned pointer is only borrowed. Unlike
    // the branch above, this one does not move the tree selection.
    UserPlaylist* playlist = library->addPlaylist(std::move(made));
    library->touch(false);
    buildSourceTree();
    return playlist;
}

// True only after the playlist has been written; a question answered with no or a progress dialog
// that cannot begin gives false without an error message.
bool SourceTree::savePlaylistFile(UserPlaylist* playlist,
                                  const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return false;
    bool saved = false;
    if (device) {
        if (!client_.progressDialog() ||
            !client_.progressDialog()->begin({kSavingChanges.text()}, ProgressKind::Cancellable, 0))
            return false;
        // The save runs on its own thread while this one runs the dialog. The device is captured
        // as a shared pointer, which keeps it alive, but the saved flag is a reference to a local,
        // so the join must come before the flag is read or the function returns.
        std::thread worker([this, &saved, device, playlist] {
            saved = client_.devices().saveDevicePlaylist(*device, *playlist);
        });
        client_.progressDialog()->runModal();
        worker.join();
    } else {
        // A time that differs from the recorded one means that something else wrote the file:
        // recorded 1000 and found 1060 brings up the question. A file that is gone asks nothing
        // and is written anew.
        const std::optional<int32_t> time = modificationTime(playlist->path);
        if (time && *time != playlist->fileTime &&
            !client_.askYesNo(playlist->path + kFileChanged.text()))
            return false;
        saved = playlist->exportM3u(client_.shownLibrary());
    }
    // Both kinds of save meet here. A failure leaves the modified mark set, so the playlist still
    // counts as unsaved.
    if (!saved) {
        client_.showMessage(kErrorWriting.text() + playlist->path);
        return false;
    }
    playlist->modified = false;
    publishTree();
    return true;
}

// Loads the playlist, then fills the song list if that list already shows it. It does not switch
// the list to another playlist.
void SourceTree::showPlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return;
    // Loading can change the modified mark, so the state before it is kept to decide whether the
    // tree must be published.
    const bool wasModified = playlist->modified;
    bool complete = true;
    if (device) {
        complete = device->loadPlaylist(*playlist);
    } else {
        complete = ensurePlaylistLoaded(*playlist);
    }
    std::vector<Song*> songs;
    playlist->songs(songs, client_.shownLibrary());
    // On a device, each entry must also have turned into a song: 10 entries that yield 9 songs
    // count as incomplete, even when the load itself succeeded.
    if (device)
        complete = complete && songs.size() == playlist->entries().size();
    if (playlist == client_.songList().shownPlaylist())
        client_.songList().showNamedList(songs, true, formatLocalized(kPlaylistOf, playlist->name),
                                         false);
    if (playlist->modified != wasModified)
        publishTree();
    // The warning comes last, when the songs that were found are already in the list.
    if (!complete)
        client_.showMessage(kUnableToLoadAll.text());
}

// The playlist leaves the library only after the user has agreed and any deletion on the device or
// disk has worked; every earlier return leaves the entry in place.
void SourceTree::deletePlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return;
    // A device's playlist is removed from the device's own library, which need not be the shown
    // one.
    Library* library = device ? device->engine() : client_.shownLibrary();
    if (!library)
        return;
    if (device) {
        // Asked before the question, so the user never confirms a deletion that the device then
        // refuses outright.
        if (!device->canDeletePlaylist(*playlist)) {
            client_.showMessage(kUnableToDelete.text());
            return;
        }
        if (!client_.askYesNo(kDeleteDevicePlaylist.text()))
            return;
        if (!device->deletePlaylist(*playlist)) {
            client_.showMessage(kUnableToDelete.text());
            return;
        }
    } else if (playlist == client_.watching().watchList()) {
        if (!client_.askYesNo(kDeleteWatchList.text()))
            return;
    } else {
        // The flag holds the inverse of the box, which starts unticked.
        bool keepFile = true;
        if (!client_.askYesNoWithCheck(kDeletePlaylist.text(), kDeleteFromDisk.text(), keepFile))
            return;
        // The file is touched only when the box was ticked and the file exists; one that has
        // already gone is no error. A failed unlink keeps the playlist in the library too.
        if (!keepFile && modificationTime(playlist->path) &&
            ::unlink(wideToUtf8(playlist->path).c_str()) != 0) {
            client_.showMessage(kUnableToDelete.text());
            return;
        }
    }
    // The direct call serves a library that has no listener to hear of the removal.
    if (library->removePlaylist(playlist) && !library->listener())
        client_.playlistRemoved(playlist, 0);
}

void SourceTree::deleteFilter(SongFilter* filter)
{
    Library* library = client_.shownLibrary();
    // The order of the tests matters: the filter's name is read for the question only once the
    // pointer is known not to be null.
    if (!filter || !library || !client_.askYesNo(formatLocalized(kDeleteFilter, filter->name)))
        return;
    // The panes let go of the filter while the library still holds it, so it is no longer active
    // when it is taken out.
    if (library->activeFilter() == filter)
        client_.panes().showFilter(nullptr);
    // Ownership passes to this function, which keeps the filter alive while its name and address
    // are still needed below. Null means that the library did not hold it.
    std::unique_ptr<SongFilter> taken = library->takeFilter(filter);
    if (!taken)
        return;
    library->touch(false);
    // Filters can refer to each other by name. The deleted one has already left the library, so
    // the loop reaches only those that remain.
    for (size_t i = 0; i < library->filterCount(); ++i)
        library->filterAt(i)->dropReference(taken->name);
    // Records that point to the filter are dropped before it is freed, and the tree is rebuilt
    // only after that.
    client_.forgetRecord(GoneRecord::filter(taken.get()));
    taken.reset();
    buildSourceTree();
}

// Selects the current tree item again instead of searching for the playlist's node, so it works
// only for the playlist that the song list shows; for any other it returns false.
bool SourceTree::selectPlaylistNode(const UserPlaylist* playlist)
{
    if (!playlist || playlist != client_.songList().shownPlaylist())
        return false;
    selectTreeItem(selectedTreeItem(), true);
    return true;
}

// Only files that the library already knows can be added; the others are counted and reported, not
// imported.
void SourceTree::addSongsToPlaylist(const std::vector<std::u16string>& paths,
                                    UserPlaylist* playlist)
{
    Library* library = client_.shownLibrary();
    if (!playlist || !library)
        return;
    if (!ensurePlaylistLoaded(*playlist))
        client_.showMessage(kUnableToLoadAll.text());
    // Read after the load, so that only a change made by adding songs publishes the tree.
    const bool wasModified = playlist->modified;
    int missing = 0;
    bool added = false;
    for (const std::u16string& path : paths) {
        // Folder and name are compared exactly: Linux names are case-sensitive.
        const std::u16string full = normalizePath(path);
        // The last slash splits the path: "/music/a/b.ogg" gives folder "/music/a" and name
        // "b.ogg". A path without any slash counts as missing.
        const size_t slash = full.rfind(u'/');
        FileSong* song = slash == std::u16string::npos
                             ? nullptr
                             : library->findSongByFile(std::u16string_view(full).substr(0, slash),
                                                       std::u16string_view(full).substr(slash + 1));
        if (!song) {
            ++missing;
            continue;
        }
        playlist->addSong(song);
        added = true;
    }
    // When none of the files was found, the playlist stays unmodified and the list is not rebuilt.
    if (added) {
        playlist->modified = true;
        if (!wasModified)
            publishTree();
        if (playlist == client_.songList().shownPlaylist()) {
            std::vector<Song*> songs;
            playlist->songs(songs, library);
            client_.songList().setSongList(songs, client_.songList().listTitle());
        }
    }
    // One message covers all missing files, however many there were.
    if (missing > 0)
        client_.showMessage(kUnableToAddAll.text());
}

} // namespace sonavix
