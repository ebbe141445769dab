// The controller's side of folder watching: the messages of the change scanner and the folder
// scan change the library on the UI thread, under the analysis lock.
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/FolderWatching.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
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
#include <cstdio>
#include <sys/stat.h>

namespace sonavix {

namespace {

const LocalizedText kWatchListName(40254); // "Watch List"

// Splits at the last slash: "/music/a.mp3" gives "/music" and "a.mp3", and a path without a slash
// gives an empty folder. Both parts are views into path, whose text must outlive them.
std::pair<std::u16string_view, std::u16string_view> splitAtSlash(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// A path that cannot be examined, such as one that has vanished again, counts as no folder.
bool isFolderOnDisk(const std::u16string& path)
{
    struct stat st {};
    return ::stat(wideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FolderWatching& MusicClient::folderWatching()
{
    if (!folderWatching_)
        folderWatching_ = std::make_unique<FolderWatching>(*this);
    return *folderWatching_;
}

// The old watcher is stopped before it is destroyed. After a null is set, the next
// folderWatching() creates a fresh one.
void MusicClient::setFolderWatching(std::unique_ptr<FolderWatching> watching)
{
    if (folderWatching_)
        folderWatching_->stop();
    folderWatching_ = std::move(watching);
}

std::vector<std::u16string> MusicClient::watchedFolderPaths() const
{
    return folderWatchList().paths();
}

// Guards the message handling against recursion. A nested call is logged but still handled, and
// only the outermost call clears the flag, so that the flag stays set until the whole nest has
// unwound.
void MusicClient::_processWatchMessage(const WatchMessage& message)
{
    const bool outermost = !insideWatchMessage_;
    if (outermost)
        insideWatchMessage_ = true;
    else
        writeLog(0, u"Error in processWatchMessage(recursion)");
    try {
        processWatchMessage(message);
    } catch (...) {
        logTrappedException(u"_processWatchMessage");
    }
    if (outermost)
        insideWatchMessage_ = false;
}

// For use once the analysis lock may be free again. Inside a message it does nothing, as the loop
// of the running call empties the list itself. The replay message is not queued; it only sets that
// loop going.
void MusicClient::replayDeferredWatchMessages()
{
    if (!insideWatchMessage_ && !deferredWatchMessages_.empty())
        _processWatchMessage({kWatchReplayDeferred, std::nullopt, {}});
}

// Handles a message under the analysis lock, or keeps it for later when the lock is taken. Start
// messages are settled in the first switch and never queued; a status change updates the view and
// then goes on, as a chance to handle what was deferred.
void MusicClient::processWatchMessage(const WatchMessage& message)
{
    switch (message.code) {
    case kWatchScanStarted:
    case kWatchChangeScannerStarted:
        if (message.code == kWatchScanStarted) {
            redrawWatchListNode();
        } else {
            // The list is created under the lock because that adds a playlist to the library.
            AnalysisLockGuard lock;
            watchList(true);
        }
        // While deferred messages wait, the busy mark stays; it is cleared once they have been
        // handled.
        if (deferredWatchMessages_.empty())
            folderWatching().clearWatchMessageBusy();
        return;
    case kWatchSongStatusChanged:
        // A song's analysis state changed: its row and the status line show it.
        redrawSongList();
        updateListStatus();
        break;
    default:
        break;
    }
    // These two codes carry no library change, so they are never put into the deferred list.
    const bool own =
        message.code != kWatchSongStatusChanged && message.code != kWatchReplayDeferred;
    // Tried rather than waited for, so that a long analysis step does not freeze the UI thread.
    // The busy mark is left alone on this way out.
    if (!tryLockAnalysis()) {
        if (own)
            deferredWatchMessages_.push_back(message);
        return;
    }
    // The deferred messages first, then this one. Each leaves the list as it is taken, so that
    // an exception leaves only the unhandled ones for the next replay.
    if (own)
        deferredWatchMessages_.push_back(message);
    try {
        // With A and B deferred and C arriving, the order is A, B, C, which matters because a
        // rename may refer to a file that an earlier message added. The list is tested anew each
        // round, so messages appended meanwhile are handled too.
        while (!deferredWatchMessages_.empty()) {
            const WatchMessage next = std::move(deferredWatchMessages_.front());
            deferredWatchMessages_.erase(deferredWatchMessages_.begin());
            handleWatchMessage(next);
        }
    } catch (...) {
        logTrappedException(u"processWatchMessage");
    }
    // Reached after an exception as well, since the catch above swallows it; the lock has to be
    // given back on each path.
    unlockAnalysis();
    folderWatching().clearWatchMessageBusy();
}

void MusicClient::handleWatchMessage(const WatchMessage& message)
{
    static const std::u16string none;
    // A message without a path is handled as one with an empty path.
    const std::u16string& path = message.path ? *message.path : none;
    switch (message.code) {
    case kWatchNewFile:
        addWatchedFile(path);
        break;
    case kWatchPathRemoved:
    case kWatchFolderRemoved:
    case kWatchFileRemoved:
        removeWatchedFile(path, message.code);
        break;
    case kWatchFolderRenamed:
    case kWatchFileRenamed:
        renameWatchedFile(path, message.newPath, message.code);
        break;
    case kWatchFileModified:
        refreshWatchedFile(path);
        break;
    case kWatchScanFinished: {
        refreshAfterWatchedAdds(true);
        UserPlaylist* list = watchList(false);
        if (!list)
            break;
        // The Watch List stays while it has entries or while more may still arrive; an empty one
        // is taken out of the library when the scan and the pending changes are done.
        const bool busy = folderScanRunning() || folderWatching().hasPendingChanges();
        if (!list->entries().empty() || busy) {
            redrawWatchListNode();
            // The scan may have added playlists, so the whole tree is rebuilt, but only when the
            // scan is no longer running.
            if (settings.library.addM3uPlaylists.load() && !folderScanRunning())
                buildSourceTree();
        } else {
            mainLibrary_->removePlaylist(list);
            buildSourceTree();
        }
        break;
    }
    default:
        break;
    }
}

// Returns the one Watch List, creating it when asked to. The result is null without a main
// library, or when none exists and create is false, so callers that pass false must test it.
UserPlaylist* MusicClient::watchList(bool create)
{
    if (watchList_ || !create || !mainLibrary_)
        return watchList_;
    auto playlist = std::make_unique<UserPlaylist>();
    // Kept for this run only: never written to the cache.
    playlist->hidden = true;
    playlist->loaded = true;
    playlist->setName(kWatchListName.text());
    UserPlaylist* added = mainLibrary_->addPlaylist(std::move(playlist));
    // The library owns the playlist and this pointer only refers to it. It is set before
    // playlistAdded, so that code called from there already finds the list and does not create a
    // second one.
    watchList_ = added;
    playlistAdded(added, 0);
    return added;
}

// Brings the view up to date after a run of added files instead of after each one. With force it
// refreshes at once, provided an add is still waiting to be shown; otherwise it runs as a posted
// message and may put itself off.
void MusicClient::refreshAfterWatchedAdds(bool force)
{
    if (!force) {
        // Cleared first, so that an add arriving after this call can post a refresh again.
        watchViewRefreshPosted_ = false;
        // Messages still queued are handled first.
        if (queue_.pending() > 0) {
            // Posting anew puts this call behind the messages already queued; the flag keeps
            // addWatchedFile from posting another beside it.
            watchViewRefreshPosted_ = true;
            queue_.post([this] { refreshAfterWatchedAdds(false); });
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (folderWatching().hasPendingChanges() &&
            now - lastWatchViewRefresh_ < std::chrono::seconds(1))
            return; // the end of the run, or the next add after a second, refreshes
    }
    if (!watchViewRefreshDue_)
        return;
    watchViewRefreshDue_ = false;
    lastWatchViewRefresh_ = std::chrono::steady_clock::now();
    if (Library* library = mainLibrary_.get())
        library->updateStatistics();
    // Only a view that can contain the new songs is rebuilt: the Watch List itself, or the main
    // library with no playlist shown. In the library the genre pane comes first, as the selection
    // applied next depends on its rows. Other views get just the status line.
    if (shownPlaylist_ && shownPlaylist_ == watchList_) {
        showPlaylist(watchList_, nullptr);
    } else if (!shownPlaylist_ && shownLibrary_ == mainLibrary_.get()) {
        fillGenrePane(true);
        applyGenreSelection();
        refreshListSource();
    }
    updateListStatus();
}

// Adds a new file as a playlist or as a song, and puts a new song on the Watch List and in line
// for analysis. Folders are ignored. Like the other file handlers it catches its own exceptions,
// so one bad file does not stop the deferred messages behind it.
void MusicClient::addWatchedFile(const std::u16string& path)
{
    try {
        Library* library = mainLibrary_.get();
        if (!library || isFolderOnDisk(path))
            return;
        // Kind 2 is a playlist file, which is loaded only when the setting allows it and never
        // goes on to be added as a song.
        if (classifyWatchedFile(path) == 2) {
            if (settings.library.addM3uPlaylists.load())
                library->loadPlaylistFile(path, true);
            return;
        }
        const auto [folder, name] = splitAtSlash(path);
        std::vector<Song*> added;
        addFile(*library, folder, name, path, &added, false, 0, settings.tags);
        // Everything below is for one newly added song; when the scan added nothing, the list and
        // the view stay untouched.
        if (added.size() != 1)
            return;
        Song* song = added.front();
        watchList(true)->addSong(song);
        watchViewRefreshDue_ = true;
        // A hundred files added before the queue gets to run post a single refresh.
        if (!watchViewRefreshPosted_) {
            watchViewRefreshPosted_ = true;
            queue_.post([this] { refreshAfterWatchedAdds(false); });
        }
        // While processing runs, the song simply joins the queue. Otherwise the first new file
        // starts the analysis prompt, and the pending flag, set before the call, keeps the files
        // that follow from starting it again.
        if (isProcessing()) {
            enqueueSong(*library, song);
        } else if (!programOptions().noAuto) {
            if (!analysisStartPending.load()) {
                analysisStartPending.store(true);
                startAnalysisPrompt(false, true, false);
            } else if (settings.library.consoleTiming.load()) {
                std::printf("FIREWALL! MusicClient::addWatchedFile not added for processing: %s\n",
                            wideToUtf8(path).c_str());
            }
        }
    } catch (...) {
        logTrappedException(u"addWatchedFile");
    }
}

// Takes the songs and playlists of a vanished path out of the library. A file code looks for an
// exact match and a folder code for everything below the path. kWatchPathRemoved does not say
// which it was, so it is tried as a file first and as a folder when nothing matched.
void MusicClient::removeWatchedFile(const std::u16string& path, int code)
{
    try {
        Library* library = mainLibrary_.get();
        if (!library)
            return;
        std::vector<Song*> leaving;
        bool found = false;
        if (code != kWatchFolderRemoved) {
            const auto [folder, name] = splitAtSlash(path);
            if (FileSong* song = library->findSongByFile(folder, name)) {
                // Set even when the song stays because its tags are being written: the path is
                // known to be a file, so the folder search below must not run for it.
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
        if (code == kWatchFolderRemoved || (code == kWatchPathRemoved && !found)) {
            // Songs and playlists are gathered first and removed afterwards, since removing during
            // the walk would shift the indexes and skip entries.
            for (size_t i = 0; i < library->songCount(); ++i) {
                FileSong* song = library->songAt(i);
                if (!(song->flags & SongFlag::kWritingTags) &&
                    isInWatchedFolder(song->folder(), path))
                    leaving.push_back(song);
            }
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
        if (shownLibrary_ == library) {
            // The shown library goes through the controller's own removal; for one that is not
            // shown, the songs are removed directly and its statistics and filter are brought up
            // to date by hand.
            removeSongsFromLibrary(std::move(leaving), true);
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

// Gives songs and playlists their new path in place, so that they stay the same objects in the
// library. A folder rename changes everything below it; a file rename changes the one entry, or
// adds the file when the old name was unknown.
void MusicClient::renameWatchedFile(const std::u16string& oldPath, const std::u16string& newPath,
                                    int code)
{
    try {
        Library* library = mainLibrary_.get();
        if (!library)
            return;
        if (code == kWatchFolderRenamed) {
            bool changed = false;
            for (size_t i = 0; i < library->songCount(); ++i) {
                FileSong* song = library->songAt(i);
                const std::u16string_view folder = song->folder();
                if (!isInWatchedFolder(folder, oldPath))
                    continue;
                // Only the front of the path is exchanged: renaming "/m/a" to "/m/b" turns
                // "/m/a/x" into "/m/b/x", and the folder itself, with nothing left after the
                // front, into "/m/b". oldPath must not end in a slash, or the separator would be
                // lost.
                const std::u16string moved =
                    newPath + std::u16string(folder.substr(oldPath.size()));
                // The song keeps pointers to the strings, so they must be the library's interned
                // ones and not the local text.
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
                // Marked once after the loop, not for each song, and only if some song moved.
                library->touch(false);
                if (columnsIncludeFile())
                    redrawSongList();
            }
            // Files of the folder that had not settled under the old name are looked for
            // under the new one (outside the analysis lock: the scan takes it per file).
            queue_.post([this, newPath] { folderWatching().addWatchedDirectory(newPath, true); });
            return;
        }
        const auto [folder, name] = splitAtSlash(oldPath);
        FileSong* song = library->findSongByFile(folder, name);
        UserPlaylist* playlist = library->findPlaylistByPath(oldPath);
        if (playlist == watchList_)
            playlist = nullptr;
        // The new name decides: kind 1 is a song file, 2 a playlist and 0 neither.
        const int kind = classifyWatchedFile(newPath);
        if (song) {
            if (kind == 1) {
                song->setPath(newPath, *library);
                library->touch(false);
                if (columnsIncludeFile())
                    redrawSongList();
            } else {
                // No longer a song file: the song leaves, the file stays.
                removeWatchedFile(oldPath, kWatchFileRemoved);
                // The song has left the library, so the pointer must not be used again. Being
                // null, it also lets the last step add the file under its new kind.
                song = nullptr;
            }
        }
        if (playlist)
            playlist->setPath(newPath);
        // Covers a file that was written under a temporary name and then renamed: the old name is
        // unknown, so the new one is treated as a new file. Kind 0 is ignored.
        if (!song && !playlist && kind != 0)
            addWatchedFile(newPath);
    } catch (...) {
        logTrappedException(u"renameWatchedFile");
    }
}

// Reads a changed song file again, and drops the loaded contents of a changed playlist file.
void MusicClient::refreshWatchedFile(const std::u16string& path)
{
    try {
        Library* library = mainLibrary_.get();
        if (!library)
            return;
        const auto [folder, name] = splitAtSlash(path);
        if (FileSong* song = library->findSongByFile(folder, name)) {
            refreshSong(*library, *song, nullptr, false,
                        scanOptions(settings.library, settings.tags));
            redrawSongList();
        }
        // A playlist with changes of its own is left alone, because unloading would lose them, and
        // so is the one on screen, whose entries are in use.
        if (UserPlaylist* playlist = library->findPlaylistByPath(path);
            playlist && playlist != watchList_ && !playlist->modified &&
            playlist != shownPlaylist_ && playlist->loaded)
            playlist->unload();
    } catch (...) {
        logTrappedException(u"refreshWatchedFile");
    }
}

} // namespace sonavix
