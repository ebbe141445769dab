/*
 * Carries changes that folder watching finds on disk over to the main library and its views. A
 * message enters at receiveWatchMessage, which notes nesting and traps exceptions;
 * processWatchMessage then takes the analysis lock or puts the message in the deferred list, and
 * handleWatchMessage picks the add, remove, rename or refresh method. Those methods take no lock
 * themselves, so they rely on the caller holding it. Added songs also go into a hidden playlist
 * that is made on demand, and the views follow through a posted refresh that many adds share.
 */
#include "controller/WatchedFiles.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/GoneRecord.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"
#include "scan/Scan.h"

#include <algorithm>
#include <sys/stat.h>

namespace sonavix {

namespace {

const LocalizedText kWatchListName(40254); // "Watch List"

// Splits at the last slash: "/m/a/x.mp3" gives "/m/a" and "x.mp3", and a path without a slash
// gives an empty folder and the whole path as name. Both views point into the argument, so its
// string must outlive them.
std::pair<std::u16string_view, std::u16string_view> splitAtSlash(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// A path that cannot be read, such as one that has vanished meanwhile, counts as no folder. stat
// follows symbolic links, so a link to a folder counts as one.
bool isFolderOnDisk(const std::u16string& path)
{
    struct stat st {};
    return ::stat(wideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

WatchedFiles::WatchedFiles(MusicClient& client) : client_(client) {}

// The watching holds this object as its host and, by the order of declaration, would be destroyed
// after the deferred messages and the atomic flags. Stopping it here happens while those members
// still exist.
WatchedFiles::~WatchedFiles()
{
    stop();
}

void WatchedFiles::stop()
{
    if (folderWatching_)
        folderWatching_->stop();
}

// Passes this object as host, so the watching must not outlive it. Code that must not create the
// watching as a side effect tests folderWatching_ instead, as stop() does.
FolderWatching& WatchedFiles::folderWatching()
{
    if (!folderWatching_)
        folderWatching_ = std::make_unique<FolderWatching>(*this);
    return *folderWatching_;
}

// The old watching is stopped before the assignment destroys it. A null argument is allowed: the
// next folderWatching() call then makes a new one.
void WatchedFiles::setFolderWatching(std::unique_ptr<FolderWatching> watching)
{
    if (folderWatching_)
        folderWatching_->stop();
    folderWatching_ = std::move(watching);
}

// A list that has folders but none with the scan flag still starts a scan, with no paths.
void WatchedFiles::scanWatchFolders(const std::vector<MusicFolder>& folders)
{
    if (folders.empty())
        return;
    std::vector<std::u16string> paths;
    for (const MusicFolder& folder : folders)
        if (folder.scan)
            paths.push_back(folder.path);
    // The watch list is made before the scan starts, so that it is there for the first songs. The
    // guard ends with this block, so the lock is free again when the scan is started; a failure
    // here is logged and does not prevent the scan.
    try {
        AnalysisLockGuard lock(watchedLock());
        watchList(true);
    } catch (...) {
        logTrappedException(u"scanWatchFolders");
    }
    if (folderScanStarter_)
        folderScanStarter_(std::move(paths));
    else
        folderWatching().startFolderScan(std::move(paths));
}

void WatchedFiles::post(std::function<void()> call)
{
    client_.queue().post(std::move(call));
}

Library* WatchedFiles::watchedLibrary() const
{
    return client_.mainLibrary();
}

// The choice is made anew at each call, because the main library can be absent. Code that locks
// and unlocks by hand must keep the reference it got, as processWatchMessage does.
AnalysisLock& WatchedFiles::watchedLock() const
{
    Library* library = watchedLibrary();
    return library ? library->analysisLock() : client_.analysisLock();
}

std::vector<std::u16string> WatchedFiles::watchedFolderPaths() const
{
    return client_.folderWatches().paths();
}

bool WatchedFiles::analysisStartPending() const
{
    return client_.analysis().analysisStartPending();
}

bool WatchedFiles::analysisRunning() const
{
    return client_.jobs().isProcessing();
}

FolderWatchList& WatchedFiles::folderWatches()
{
    return client_.folderWatches();
}

void WatchedFiles::showMessage(std::u16string_view text)
{
    client_.showMessage(text);
}

void WatchedFiles::receiveWatchMessage(const WatchMessage& message)
{
    // Only the outermost call sets and clears the flag. If a nested call cleared it,
    // replayDeferredWatchMessages could start a replay while the outer message is still being
    // handled.
    const bool outermost = !insideWatchMessage_;
    if (outermost)
        insideWatchMessage_ = true;
    else
        writeLog(0, u"Error in processWatchMessage(recursion)");
    // Trapping the exception here also makes sure that the flag below is reset; left set, it would
    // block later replays.
    try {
        processWatchMessage(message);
    } catch (...) {
        logTrappedException(u"receiveWatchMessage");
    }
    if (outermost)
        insideWatchMessage_ = false;
}

void WatchedFiles::replayDeferredWatchMessages()
{
    // The replay message has no path and no work of its own. It serves to reach the lock attempt
    // and the loop over the deferred messages in processWatchMessage.
    if (!insideWatchMessage_ && !deferredWatchMessages_.empty())
        receiveWatchMessage({WatchCode::ReplayDeferred, std::nullopt, {}});
}

// Start messages are finished in the switch. The others go on to the lock attempt, so a song
// status change also gives deferred messages another chance.
void WatchedFiles::processWatchMessage(const WatchMessage& message)
{
    switch (message.code) {
    case WatchCode::ScanStarted:
    case WatchCode::ChangeScannerStarted:
        if (message.code == WatchCode::ScanStarted) {
            client_.sourceTree().redrawWatchListNode();
        } else {
            AnalysisLockGuard lock(watchedLock());
            watchList(true);
        }
        // With messages still deferred, the busy mark stays until a later pass gets the lock and
        // works through them.
        if (deferredWatchMessages_.empty())
            folderWatching().clearWatchMessageBusy();
        return;
    case WatchCode::SongStatusChanged:
        // A song's analysis state changed: its row and the status line show it.
        client_.songList().redrawSongList();
        client_.songList().updateListStatus();
        break;
    default:
        break;
    }
    // Status changes and replays are not put in the list: handleWatchMessage has nothing to do for
    // them, and deferring them would only make the list grow.
    const bool own =
        message.code != WatchCode::SongStatusChanged && message.code != WatchCode::ReplayDeferred;
    AnalysisLock& analysisLock = watchedLock();
    // Tries the lock instead of waiting, so that the UI thread is not held up while it is taken
    // elsewhere. On failure the busy mark is deliberately not cleared, since the message is still
    // unhandled.
    if (!analysisLock.tryLock()) {
        if (own)
            deferredWatchMessages_.push_back(message);
        return;
    }
    // The deferred messages first, then this one. Each leaves the list as it is taken, so that
    // an exception leaves only the unhandled ones for the next replay.
    if (own)
        deferredWatchMessages_.push_back(message);
    try {
        // With A and B deferred and C arriving, the order is A, B, C, which matters when a rename
        // follows an add of the same file. The message is moved out before it is handled, because
        // handling may change the list and would invalidate a reference into it.
        while (!deferredWatchMessages_.empty()) {
            const WatchMessage next = std::move(deferredWatchMessages_.front());
            deferredWatchMessages_.erase(deferredWatchMessages_.begin());
            handleWatchMessage(next);
        }
    } catch (...) {
        logTrappedException(u"processWatchMessage");
    }
    // Reached after a trapped exception too, so the lock is released on both ways out of the loop.
    analysisLock.unlock();
    folderWatching().clearWatchMessageBusy();
}

void WatchedFiles::handleWatchMessage(const WatchMessage& message)
{
    static const std::u16string none;
    // Both operands are lvalues, so no string is copied; a message without a path is handled with
    // an empty one.
    const std::u16string& path = message.path ? *message.path : none;
    switch (message.code) {
    case WatchCode::NewFile:
        addSettledFile(path);
        break;
    case WatchCode::PathRemoved:
        removeWatchedFile(path, RemovedPath::FileOrFolder);
        break;
    case WatchCode::FolderRemoved:
        removeWatchedFile(path, RemovedPath::Folder);
        break;
    case WatchCode::FileRemoved:
        removeWatchedFile(path, RemovedPath::File);
        break;
    case WatchCode::FolderRenamed:
        renameWatchedFile(path, message.newPath, RenamedPath::Folder);
        break;
    case WatchCode::FileRenamed:
        renameWatchedFile(path, message.newPath, RenamedPath::File);
        break;
    case WatchCode::FileModified:
        refreshWatchedFile(path);
        break;
    case WatchCode::ScanFinished: {
        // Forced, because adds held back by the one-second limit may still wait for their refresh
        // and no further add may come to bring it.
        refreshAfterWatchedAdds(true);
        UserPlaylist* list = watchList(false);
        if (!list)
            break;
        const bool busy = folderScanRunning() || folderWatching().hasPendingChanges();
        // An empty watch list stays while a scan runs or changes are pending, as songs may still
        // arrive for it. Otherwise it is taken out of the library and the tree is rebuilt without
        // it.
        if (!list->entries().empty() || busy) {
            client_.sourceTree().redrawWatchListNode();
            if (client_.settings.library.addM3uPlaylists.load() && !folderScanRunning())
                client_.sourceTree().buildSourceTree();
        } else {
            client_.mainLibrary()->removePlaylist(list);
            client_.sourceTree().buildSourceTree();
        }
        break;
    }
    default:
        break;
    }
}

// Compares addresses only. Without this, watchList_ would keep pointing to a playlist that is
// gone.
void WatchedFiles::forget(const GoneRecord& gone)
{
    if (gone.playlist() && gone.playlist() == watchList_)
        watchList_ = nullptr;
}

// Can return null: when the list is absent and not asked for, or when there is no main library to
// hold it. The playlist is handed over to the library, and watchList_ is a plain pointer to it.
UserPlaylist* WatchedFiles::watchList(bool create)
{
    if (watchList_ || !create || !client_.mainLibrary())
        return watchList_;
    auto playlist = std::make_unique<UserPlaylist>();
    // Kept for this run only: never written to the cache.
    playlist->hidden = true;
    playlist->loaded = true;
    playlist->setName(kWatchListName.text());
    UserPlaylist* added = client_.mainLibrary()->addPlaylist(std::move(playlist));
    // Set before playlistAdded, so that code reached from there already finds the watch list and
    // does not make a second one.
    watchList_ = added;
    client_.playlistAdded(added, 0);
    return added;
}

void WatchedFiles::refreshAfterWatchedAdds(bool force)
{
    if (!force) {
        watchViewRefreshPosted_ = false;
        // Messages still queued are handled first.
        if (client_.queue().pending() > 0) {
            watchViewRefreshPosted_ = true;
            client_.queue().post([this] { refreshAfterWatchedAdds(false); });
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // With a refresh at 10.0 s and changes pending, a call at 10.4 s returns here and one at
        // 11.0 s goes through. The due flag stays set on return, so the refresh is put off and not
        // lost.
        if (folderWatching().hasPendingChanges() &&
            now - lastWatchViewRefresh_ < std::chrono::seconds(1))
            return; // the end of the run, or the next add after a second, refreshes
    }
    // Nothing was added since the last refresh, for example when a forced one ran before the
    // posted one.
    if (!watchViewRefreshDue_)
        return;
    watchViewRefreshDue_ = false;
    lastWatchViewRefresh_ = std::chrono::steady_clock::now();
    if (Library* library = client_.mainLibrary())
        library->updateStatistics();
    // The watch list on display is shown again to take in the new songs; the main library on
    // display has its genres, selection and song list renewed in that order. With another playlist
    // shown, only the status line changes.
    UserPlaylist* shown = client_.songList().shownPlaylist();
    if (shown && shown == watchList_) {
        client_.sourceTree().showPlaylist(watchList_, nullptr);
    } else if (!shown && client_.shownLibrary() == client_.mainLibrary()) {
        client_.panes().fillGenrePane(true);
        client_.panes().applyGenreSelection();
        client_.songList().refreshListSource();
    }
    client_.songList().updateListStatus();
}

void WatchedFiles::addSettledFile(const std::u16string& path)
{
    try {
        Library* library = client_.mainLibrary();
        if (!library || isFolderOnDisk(path))
            return;
        // A playlist file ends here whether or not the setting lets it be loaded, so it never
        // reaches the song code below.
        if (classifyWatchedFile(path) == WatchedFileKind::Playlist) {
            if (client_.settings.library.addM3uPlaylists.load())
                library->loadPlaylistFile(path, true);
            return;
        }
        const auto [folder, name] = splitAtSlash(path);
        std::vector<Song*> added;
        addFile(*library, folder, name, path, &added, false, 0, client_.settings.tags);
        // Continues only when exactly one song came in; otherwise there is nothing to list,
        // refresh or analyse.
        if (added.size() != 1)
            return;
        Song* song = added.front();
        // The library was checked above, so watchList(true) has a place to make the list.
        watchList(true)->addSong(song);
        watchViewRefreshDue_ = true;
        // Ten files added before the queue runs set the due flag ten times but post one refresh.
        if (!watchViewRefreshPosted_) {
            watchViewRefreshPosted_ = true;
            client_.queue().post([this] { refreshAfterWatchedAdds(false); });
        }
        // A running analysis simply gets the song as well. Otherwise a start is prepared, unless
        // automatic analysis is off; the pending flag is set before the prompt, so that further
        // songs do not open another.
        if (client_.jobs().isProcessing()) {
            client_.jobs().enqueueSong(*library, song);
        } else if (!client_.options().noAuto) {
            if (!client_.analysis().analysisStartPending()) {
                client_.analysis().setAnalysisStartPending(true);
                client_.analysis().startAnalysisPrompt(false, true, false);
            } else if (client_.settings.library.consoleTiming.load()) {
                // The analysis start that is being prepared collects the library's songs: it
                // may come too early for this one, which then waits for the next start.
                writeLog(0, u"A new file waits for the next analysis start: " + path);
            }
        }
    } catch (...) {
        logTrappedException(u"addSettledFile");
    }
}

// FileOrFolder is tried as a file first and as a folder only when neither a song nor a playlist
// has that path. The watch list itself is skipped throughout.
void WatchedFiles::removeWatchedFile(const std::u16string& path, RemovedPath what)
{
    try {
        Library* library = client_.mainLibrary();
        if (!library)
            return;
        std::vector<Song*> leaving;
        bool found = false;
        if (what != RemovedPath::Folder) {
            const auto [folder, name] = splitAtSlash(path);
            if (FileSong* song = library->findSongByFile(folder, name)) {
                // Set even when the song stays because its tags are being written. The path is
                // then known to be a file, and a FileOrFolder message does not go on to the folder
                // search.
                found = true;
                if (!(song->flags & SongFlag::kWritingTags))
                    leaving.push_back(song);
            }
            if (UserPlaylist* playlist = library->findPlaylistByPath(path);
                playlist && playlist != watchList_) {
                library->removePlaylist(playlist);
                found = true;
            }
        }
        if (what == RemovedPath::Folder || (what == RemovedPath::FileOrFolder && !found)) {
            for (size_t i = 0; i < library->songCount(); ++i) {
                FileSong* song = library->songAt(i);
                if (!(song->flags & SongFlag::kWritingTags) &&
                    isInWatchedFolder(song->folder(), path))
                    leaving.push_back(song);
            }
            // Collected first and removed afterwards, since removing inside the index loop would
            // shift the entries and skip some. Playlists without a file path belong to no folder
            // and are left alone.
            std::vector<UserPlaylist*> playlists;
            for (size_t i = 0; i < library->playlistCount(); ++i) {
                UserPlaylist* playlist = library->playlistAt(i);
                if (playlist != watchList_ && !playlist->path.empty() &&
                    isInWatchedFolder(playlist->path, path))
                    playlists.push_back(playlist);
            }
            for (UserPlaylist* playlist : playlists)
                library->removePlaylist(playlist);
        }
        if (leaving.empty())
            return;
        // The files are gone already: the songs leave the library only.
        if (client_.shownLibrary() == library) {
            client_.upkeep().removeSongsFromLibrary(std::move(leaving), true);
        } else {
            for (Song* song : leaving)
                library->removeSong(song);
            library->updateStatistics();
            library->applyFilter();
        }
    } catch (...) {
        logTrappedException(u"removeWatchedFile");
    }
}

void WatchedFiles::renameWatchedFile(const std::u16string& oldPath, const std::u16string& newPath,
                                     RenamedPath what)
{
    try {
        Library* library = client_.mainLibrary();
        if (!library)
            return;
        if (what == RenamedPath::Folder) {
            bool changed = false;
            for (size_t i = 0; i < library->songCount(); ++i) {
                FileSong* song = library->songAt(i);
                const std::u16string_view folder = song->folder();
                if (!isInWatchedFolder(folder, oldPath))
                    continue;
                // Replaces the leading part of the path: with "/m/Old" renamed to "/m/New", the
                // folder "/m/Old/CD1" becomes "/m/New/CD1", and "/m/Old" itself leaves an empty
                // rest and becomes "/m/New". This relies on the test above letting through only
                // folders that begin with oldPath.
                const std::u16string moved =
                    newPath + std::u16string(folder.substr(oldPath.size()));
                // The song gets the addresses of the library's interned strings; the local string
                // ends with this pass of the loop and must not be pointed to.
                song->setPooledPath(&library->internString(moved),
                                    &library->internString(song->fileName()));
                changed = true;
            }
            for (size_t i = 0; i < library->playlistCount(); ++i) {
                UserPlaylist* playlist = library->playlistAt(i);
                if (playlist != watchList_ && !playlist->path.empty() &&
                    isInWatchedFolder(playlist->path, oldPath))
                    playlist->setPath(newPath + playlist->path.substr(oldPath.size()));
            }
            if (changed) {
                library->touch(false);
                if (client_.songList().columnsIncludeFile())
                    client_.songList().redrawSongList();
            }
            // Files of the folder that had not settled under the old name are looked for
            // under the new one (outside the analysis lock: the scan takes it per file).
            client_.queue().post(
                [this, newPath] { folderWatching().queueFoundFolder(newPath, true); });
            return;
        }
        const auto [folder, name] = splitAtSlash(oldPath);
        FileSong* song = library->findSongByFile(folder, name);
        UserPlaylist* playlist = library->findPlaylistByPath(oldPath);
        if (playlist == watchList_)
            playlist = nullptr;
        // The new name decides what the file now is. A known song keeps its entry if the name is
        // still a song's, while a file unknown under the old name, such as a finished download, is
        // added as new.
        const WatchedFileKind kind = classifyWatchedFile(newPath);
        if (song) {
            if (kind == WatchedFileKind::Song) {
                song->setPath(newPath, *library);
                library->touch(false);
                if (client_.songList().columnsIncludeFile())
                    client_.songList().redrawSongList();
            } else {
                // No longer a song file: the song leaves, the file stays.
                removeWatchedFile(oldPath, RemovedPath::File);
                // The song may no longer exist, so the pointer must not be used again. Clearing it
                // also lets the check below add the file under its new kind, for instance when it
                // has become a playlist.
                song = nullptr;
            }
        }
        if (playlist)
            playlist->setPath(newPath);
        if (!song && !playlist && kind != WatchedFileKind::Other)
            addSettledFile(newPath);
    } catch (...) {
        logTrappedException(u"renameWatchedFile");
    }
}

// Works on what the library already holds; a path it does not know is ignored and not added.
void WatchedFiles::refreshWatchedFile(const std::u16string& path)
{
    try {
        Library* library = client_.mainLibrary();
        if (!library)
            return;
        const auto [folder, name] = splitAtSlash(path);
        if (FileSong* song = library->findSongByFile(folder, name)) {
            refreshSong(*library, *song, nullptr, false,
                        scanOptions(client_.settings.library, client_.settings.tags));
            client_.songList().redrawSongList();
        }
        // The contents are dropped because the file has changed. A playlist marked as modified
        // would lose its changes and one on display would lose its rows, so both keep what they
        // hold.
        if (UserPlaylist* playlist = library->findPlaylistByPath(path);
            playlist && playlist != watchList_ && !playlist->modified &&
            playlist != client_.songList().shownPlaylist() && playlist->loaded)
            playlist->unload();
    } catch (...) {
        logTrappedException(u"refreshWatchedFile");
    }
}

} // namespace sonavix
