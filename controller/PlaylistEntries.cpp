// The source tree's playlist entries: new, shown, saved and deleted playlists, and the two
// drop targets that add files to the library or songs to a playlist.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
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
    // An empty path and any failed stat give none, not only a missing file. Callers that ask
    // whether the file exists test the optional, so a time of 0 still counts as existing.
    struct stat status {};
    if (path.empty() || ::stat(wideToUtf8(path).c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<int32_t>(status.st_mtime);
}

} // namespace

// Reads the file again only when the playlist isn't current. False means that some lines gave no
// song; the playlist then holds those that were found and can still be used.
bool MusicClient::ensurePlaylistLoaded(UserPlaylist& playlist)
{
    if (playlist.isCurrent(true))
        return true;
    bool notAllFound = false;
    readM3uPlaylist(playlist.path, notAllFound, &playlist);
    return !notAllFound;
}

void MusicClient::addSongsToPlaylistEntries(UserPlaylist& playlist, const std::vector<Song*>& songs)
{
    // Loading has to come before adding, because Playlists::readM3uPlaylist clears the playlist it
    // fills. An incomplete load is reported, but the songs are added all the same.
    if (!ensurePlaylistLoaded(playlist))
        showMessage(kUnableToLoadAll.text());
    for (Song* song : songs)
        playlist.addSong(song);
    const bool wasModified = playlist.modified;
    playlist.modified = true;
    // The tree is published only when the flag goes from clear to set; further additions to a
    // playlist already marked as modified skip it.
    if (!wasModified)
        publishTree();
    if (&playlist == songList().shownPlaylist()) {
        std::vector<Song*> list;
        // The shown list is rebuilt from the playlist rather than extended, so it follows the
        // playlist's own order and content. The title stays as it was.
        playlist.songs(list, shownLibrary_);
        songList().setSongList(list, songList().listTitle());
    }
}

// The main library's playlists are files, so the user picks a path and the file is created at
// once. Any other library gets a named entry that exists only in memory until it is saved. Null
// means that the user gave up or the playlist couldn't be made.
UserPlaylist* MusicClient::newPlaylist()
{
    Library* library = shownLibrary_;
    if (!dialogs_ || !library)
        return nullptr;
    if (library == mainLibrary()) {
        const std::optional<std::u16string> path =
            dialogs_->chooseFile(kSavePlaylist.text(), u"*.m3u", true);
        if (!path || path->empty())
            return nullptr;
        if (modificationTime(*path) && !askYesNo(kOverwrite.text()))
            return nullptr;
        // Mode "w" creates the file or empties an existing one, hence the question before it. The
        // load below then starts from an empty playlist.
        if (std::FILE* file = std::fopen(wideToUtf8(*path).c_str(), "w"))
            std::fclose(file);
        UserPlaylist* playlist = library->loadPlaylistFile(*path, true);
        if (!playlist)
            return nullptr;
        library->touch(false);
        if (view_)
            view_->setTreeShown(true);
        buildSourceTree();
        // The node is looked up after the rebuild so that it comes from the new tree. Without one
        // the selection falls back to the library's item.
        const SourceNode* node = findPlaylistNode(playlist);
        selectTreeItem(node ? node->item : libraryTreeItem(), true);
        return playlist;
    }
    const std::optional<std::u16string> name =
        dialogs_->askName(kPlaylist.text(), kNewPlaylistName.text(), {});
    if (!name)
        return nullptr;
    const std::u16string trimmed = trimSpaces(*name);
    // A name of nothing but spaces is treated like a cancelled dialog.
    if (trimmed.empty())
        return nullptr;
    auto made = std::make_unique<UserPlaylist>();
    made->setName(library->makeUniqueName(trimmed, trimmed, nullptr));
    // There is no file behind the new playlist yet: it is marked as loaded because there is
    // nothing to read, and as modified because it still has to be saved.
    made->modified = true;
    made->loaded = true;
    const std::shared_ptr<DeviceThunk> device = findDevice(library);
    // The type id is what makes the static_cast valid, since the cast itself checks nothing. The
    // marking must happen before the move below, which leaves made empty.
    if (device && device->factory->typeId() == DiskDeviceManager::kTypeId)
        static_cast<const DiskDevice&>(*device).markPlaylistDirty(*made);
    // The library owns the playlist from here on; the raw pointer is only borrowed.
    UserPlaylist* playlist = library->addPlaylist(std::move(made));
    library->touch(false);
    buildSourceTree();
    return playlist;
}

// A device playlist is written by a worker thread behind a progress dialog, a file playlist
// directly on the calling thread. The modified flag is cleared only after success, so a failed or
// refused save leaves the playlist marked.
bool MusicClient::savePlaylistFile(UserPlaylist* playlist,
                                   const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return false;
    bool saved = false;
    if (device) {
        if (!progress_ || !progress_->begin({kSavingChanges.text()}, 5, 0))
            return false;
        // The worker holds its own reference to the device but writes its result into this
        // function's local variable. That is sound only because the thread is joined before the
        // function goes on.
        std::thread worker(
            [this, &saved, device, playlist] { saved = saveDevicePlaylist(*device, *playlist); });
        progress_->runModal();
        // The result may be read only after the join, which also makes the worker's write visible
        // here.
        worker.join();
    } else {
        const std::optional<int32_t> time = modificationTime(playlist->path);
        // Any difference in time, older or newer, means that the file is no longer the one that
        // was read. A missing file raises no question and is simply written.
        if (time && *time != playlist->fileTime && !askYesNo(playlist->path + kFileChanged.text()))
            return false;
        saved = playlist->exportM3u(shownLibrary_);
    }
    if (!saved) {
        showMessage(kErrorWriting.text() + playlist->path);
        return false;
    }
    playlist->modified = false;
    publishTree();
    return true;
}

void MusicClient::showPlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return;
    // Taken before loading, because loading can itself set or clear the flag and the tree has to
    // be told about either change.
    const bool wasModified = playlist->modified;
    bool complete = true;
    if (device) {
        complete = device->loadPlaylist(*playlist);
    } else {
        complete = ensurePlaylistLoaded(*playlist);
    }
    std::vector<Song*> songs;
    playlist->songs(songs, shownLibrary_);
    // A device can report success and still list entries that have no song in the library. With 12
    // entries and 11 songs the playlist counts as incomplete.
    if (device)
        complete = complete && songs.size() == playlist->entries().size();
    if (playlist == songList().shownPlaylist())
        songList().showNamedList(songs, true, formatLocalized(kPlaylistOf, playlist->name), false);
    if (playlist->modified != wasModified)
        publishTree();
    // Comes last, so the songs that were found are already listed when the message appears.
    if (!complete)
        showMessage(kUnableToLoadAll.text());
}

// The device copy or the disk file goes first and the library entry last. A refusal or failure on
// the way returns early and leaves the entry in place.
void MusicClient::deletePlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device)
{
    if (!playlist)
        return;
    Library* library = device ? device->engine() : shownLibrary_;
    if (!library)
        return;
    if (device) {
        // Asked before the user is, so nobody confirms a deletion that the device rules out.
        if (!device->canDeletePlaylist(*playlist)) {
            showMessage(kUnableToDelete.text());
            return;
        }
        if (!askYesNo(kDeleteDevicePlaylist.text()))
            return;
        if (!device->deletePlaylist(*playlist)) {
            showMessage(kUnableToDelete.text());
            return;
        }
    } else if (playlist == watching().watchList()) {
        // The watch list gets a plain question without the disk box, and its file isn't touched
        // here.
        if (!askYesNo(kDeleteWatchList.text()))
            return;
    } else {
        // The flag holds the inverse of the box, which starts unticked.
        bool keepFile = true;
        if (!askYesNoWithCheck(kDeletePlaylist.text(), kDeleteFromDisk.text(), keepFile))
            return;
        // The file is unlinked only when the box was ticked and the file exists. One that is
        // already gone is no failure, and the entry is still removed.
        if (!keepFile && modificationTime(playlist->path) &&
            ::unlink(wideToUtf8(playlist->path).c_str()) != 0) {
            showMessage(kUnableToDelete.text());
            return;
        }
    }
    // Without a listener on the library this call does the follow-up work directly; with one, it
    // is left out here.
    if (library->removePlaylist(playlist) && !library->listener())
        playlistRemoved(playlist, 0);
}

void MusicClient::deleteFilter(SongFilter* filter)
{
    Library* library = shownLibrary_;
    if (!filter || !library || !askYesNo(formatLocalized(kDeleteFilter, filter->name)))
        return;
    // The panes must let go of the filter while it still belongs to the library.
    if (library->activeFilter() == filter)
        panes().showFilter(nullptr);
    // Ownership moves here, so the filter's name and address stay valid for the clean-up below
    // although the library no longer lists it.
    std::unique_ptr<SongFilter> taken = library->takeFilter(filter);
    if (!taken)
        return;
    library->touch(false);
    // The taken filter is already out of the library, so this loop visits only the remaining ones,
    // which may refer to it by name.
    for (size_t i = 0; i < library->filterCount(); ++i)
        library->filterAt(i)->dropReference(taken->name);
    // Needs the filter's address, so it has to run before the reset.
    forgetFilter(taken.get());
    taken.reset();
    buildSourceTree();
}

// Works only for the playlist already shown, and then selects the current tree item again instead
// of searching for a node. False tells the caller that nothing was selected.
bool MusicClient::selectPlaylistNode(const UserPlaylist* playlist)
{
    if (!playlist || playlist != songList().shownPlaylist())
        return false;
    selectTreeItem(selectedTreeItem(), true);
    return true;
}

void MusicClient::addDroppedPaths(const std::vector<std::u16string>& paths, bool collect)
{
    // The paths travel through this member, as runAddSongs receives only the flag. Collecting
    // needs both the caller's wish and the showDroppedSongs setting.
    addSongPaths = paths;
    runAddSongs(showDroppedSongs && collect);
}

void MusicClient::addSongsToPlaylist(const std::vector<std::u16string>& paths,
                                     UserPlaylist* playlist)
{
    Library* library = shownLibrary_;
    if (!playlist || !library)
        return;
    if (!ensurePlaylistLoaded(*playlist))
        showMessage(kUnableToLoadAll.text());
    const bool wasModified = playlist->modified;
    int missing = 0;
    bool added = false;
    for (const std::u16string& path : paths) {
        // Folder and name are compared exactly: Linux names are case-sensitive.
        const std::u16string full = normalizePath(path);
        // "/music/a/b.mp3" has its last slash at 8, giving folder "/music/a" and name "b.mp3". A
        // path without a slash can't be looked up and counts as missing.
        const size_t slash = full.rfind(u'/');
        FileSong* song = slash == std::u16string::npos
                             ? nullptr
                             : library->findSongByFile(std::u16string_view(full).substr(0, slash),
                                                       std::u16string_view(full).substr(slash + 1));
        // Files unknown to the library are only counted, not added to it, and the remaining paths
        // are still tried.
        if (!song) {
            ++missing;
            continue;
        }
        playlist->addSong(song);
        added = true;
    }
    // When no path matched, the modified flag, the tree and the shown list stay as they were.
    if (added) {
        playlist->modified = true;
        if (!wasModified)
            publishTree();
        if (playlist == songList().shownPlaylist()) {
            std::vector<Song*> songs;
            playlist->songs(songs, library);
            songList().setSongList(songs, songList().listTitle());
        }
    }
    // One message covers all the missing files, after the found ones are in place.
    if (missing > 0)
        showMessage(kUnableToAddAll.text());
}

} // namespace sonavix
