// The library's removals in the controller: one pass over every structure that may hold the
// record that goes, under the view lock, on the thread that removes it.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/GoneRecord.h"
#include "controller/History.h"
#include "controller/LibrarySearch.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"

namespace sonavix {

void MusicClient::forgetRecord(const GoneRecord& gone)
{
    std::lock_guard lock(viewMutex_);
    // The removed songs go first, so that no structure holds a record of a dead one.
    settleRemovedSongs();
    forgetLocked(gone);
}

bool MusicClient::forgetLocked(const GoneRecord& gone)
{
    const bool shownPlaylist = gone.playlist() && gone.playlist() == songList_->shownPlaylist();
    const bool rowsDropped = songList_->forget(gone);
    const BrowsePanes::Forgotten panes = panes_->forget(gone);
    history_->forget(gone);
    search_->forget(gone);
    watching_->forget(gone);
    // A gone library's views are the caller's to refresh.
    if (gone.kind() == GoneRecord::Kind::Library)
        return shownPlaylist;
    if (rowsDropped)
        songList_->afterRowsDropped();
    for (const BrowsePane pane : {BrowsePane::Genres, BrowsePane::Artists, BrowsePane::Albums}) {
        if (!panes.panes[BrowsePanes::index(pane)])
            continue;
        queue_.post([this, pane] {
            if (!view_)
                return;
            std::lock_guard lock(viewMutex_);
            // The window's lists begin with the panes, in their order.
            view_->listReset(static_cast<ViewList>(pane), panes_->recordCount(pane) + 1);
        });
    }
    return shownPlaylist;
}

void MusicClient::settleRemovedSongs() const
{
    std::lock_guard lock(viewMutex_);
    if (removedSongs_.empty())
        return;
    // Settling changes the stored lists, not what a reader sees of them: the dead songs are
    // as good as gone already.
    const_cast<MusicClient*>(this)->settleRemovedSongsLocked();
}

void MusicClient::settleRemovedSongsLocked()
{
    const std::unordered_set<const Song*> gone = std::move(removedSongs_);
    removedSongs_.clear();
    forgetLocked(GoneRecord::songs(gone));
}

void MusicClient::linksChanging()
{
    // The analysis lock, which removals hold, comes before the view lock.
    viewMutex_.lock();
}

void MusicClient::linksChanged()
{
    viewMutex_.unlock();
}

void MusicClient::deviceDetached(DeviceThunk* device, ListenerContext)
{
    // The device's library dies when the device lets it go, right after this call: the steps
    // and the view let go of it now (pointers are compared only), the window follows later.
    bool shown = false;
    {
        std::lock_guard lock(viewMutex_);
        shown = shownLibrary_ && shownLibrary_ != mainLibrary_.get() &&
                (shownLibrary_->device == device || shownLibrary_ == device->engine());
        settleRemovedSongs();
        if (device->engine())
            forgetLocked(GoneRecord::library(device->engine()));
        if (shown && shownLibrary_ != device->engine())
            forgetLocked(GoneRecord::library(shownLibrary_));
        if (shown)
            setLibrary(mainLibrary_.get());
    }
    postOrRun([this, shown] {
        if (shown) {
            // The library entry of the tree, every genre and the artists they list.
            sourceTree_->selectTreeItem(sourceTree_->libraryTreeItem(), true);
            panes_->fillGenrePane(false);
            panes_->selectRecordRows(BrowsePane::Genres, {0}, false);
        }
        sourceTree().buildSourceTree();
    });
}

void MusicClient::genreRemoved(Genre* genre, ListenerContext)
{
    forgetRecord(GoneRecord::genre(genre));
}

void MusicClient::songRemoved(Song* song, ListenerContext)
{
    // The analysis lock comes before the view lock.
    jobs().unqueueSong(song);
    std::vector<UserPlaylist*> changed;
    {
        std::lock_guard lock(viewMutex_);
        // The structures that hold songs let go of removed songs in one pass per batch (a
        // refresh removes thousands).
        removedSongs_.insert(song);
        if (shownLibrary_) {
            for (size_t i = 0; i < shownLibrary_->playlistCount(); ++i) {
                UserPlaylist* playlist = shownLibrary_->playlistAt(i);
                const bool wasModified = playlist->modified;
                playlist->removeSong(song);
                if (playlist->modified != wasModified)
                    changed.push_back(playlist);
            }
        }
    }
    if (!settlePosted_.exchange(true)) {
        queue_.post([this] {
            settlePosted_.store(false);
            settleRemovedSongs();
            buttons_->updateCommandStates();
        });
    }
    if (!changed.empty() || songList_->shownPlaylist()) {
        queue_.post([this] {
            if (!sourceTree_->treeGuard())
                sourceTree().publishTree();
            songList_->refreshShownPlaylist();
        });
    }
    // Straight away, before the library deletes the record: the panel drops it under its
    // own lock and refills on its own thread, so no row is ever drawn from a dead record.
    if (dialogs_)
        dialogs_->removeSearchResult(song);
}

void MusicClient::artistRemoved(Artist* artist, ListenerContext)
{
    // The analysis lock comes before the view lock.
    jobs().unqueueArtist(artist);
    forgetRecord(GoneRecord::artist(artist));
    if (dialogs_)
        dialogs_->removeSearchResult(artist);
}

void MusicClient::albumRemoved(Album* album, ListenerContext)
{
    forgetRecord(GoneRecord::album(album));
    if (dialogs_)
        dialogs_->removeSearchResult(album);
}

void MusicClient::playlistRemoved(UserPlaylist* playlist, ListenerContext)
{
    bool wasShown = false;
    {
        std::lock_guard lock(viewMutex_);
        settleRemovedSongs();
        wasShown = forgetLocked(GoneRecord::playlist(playlist));
    }
    sourceTree().requestTreeRebuild();
    if (wasShown)
        postOrRun([this] {
            setLibrary(mainLibrary_.get());
            sourceTree_->selectTreeItem(sourceTree_->libraryTreeItem(), true);
        });
}

} // namespace sonavix
