// The navigation history of MusicClient and the batched upkeep of the stored song lists when
// the library removes songs.
#include "controller/History.h"

#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"

#include <algorithm>

namespace sonavix {

namespace {

template <typename T> bool forget(T*& field, const T* gone)
{
    if (!gone || field != gone)
        return false;
    field = nullptr;
    return true;
}

} // namespace

bool HistoryEntry::forgetLibrary(const Library* gone)
{
    return forget(library, gone);
}

bool HistoryEntry::forgetFilter(const SongFilter* gone)
{
    return forget(filter, gone);
}

bool HistoryEntry::forgetPlaylist(const UserPlaylist* gone)
{
    return forget(playlist, gone);
}

void HistoryEntry::dropGenre(const Genre* genre)
{
    if (listSource)
        listSource->genreRemoved(genre);
    if (artistSource)
        artistSource->genreRemoved(genre);
    std::erase(genres, genre);
}

void HistoryEntry::dropArtist(const Artist* artist)
{
    if (listSource)
        listSource->artistRemoved(artist);
    if (artistSource)
        artistSource->artistRemoved(artist);
    std::erase(artists, artist);
}

void HistoryEntry::dropAlbum(const Album* album)
{
    if (listSource)
        listSource->albumRemoved(album);
    if (artistSource)
        artistSource->albumRemoved(album);
    std::erase(albums, album);
}

void HistoryEntry::dropSongs(const std::unordered_set<const Song*>& songs)
{
    if (listSource)
        listSource->songsRemoved(songs);
    if (artistSource)
        artistSource->songsRemoved(songs);
}

std::unique_ptr<HistoryEntry> MusicClient::recordView() const
{
    auto entry = std::make_unique<HistoryEntry>();
    entry->library = shownLibrary_;
    entry->filter = shownLibrary_ ? shownLibrary_->activeFilter() : nullptr;
    entry->viewMode = static_cast<int>(settings.library.artistViewMode.load());
    if (listSource_)
        entry->listSource = listSource_->clone();
    if (artistSource_)
        entry->artistSource = artistSource_->clone();
    collectSelectedGenres(entry->genres);
    entry->artists = selectedArtists_;
    entry->albums = selectedAlbums_;
    if (view_ && view_->treeShown()) {
        entry->treeItem = selectedTreeItem_;
        if (const SourceNode* node = nodeOfItem(selectedTreeItem_); node && !node->isLibraryNode())
            entry->playlist = node->playlist();
    }
    return entry;
}

void MusicClient::pushHistory()
{
    if (navigating)
        return;
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    if (historyIndex_ < 0)
        history_.clear();
    else
        history_.resize(std::min(history_.size(), static_cast<size_t>(historyIndex_) + 1));
    history_.push_back(recordView());
    if (history_.size() > kHistoryLimit)
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(
                                                                history_.size() - kHistoryLimit));
    historyIndex_ = static_cast<int>(history_.size()) - 1;
    enableCommand(MainButton::Back, true);
    enableCommand(MainButton::Forward, false);
}

void MusicClient::goBack()
{
    if (historyIndex_ == -1)
        return;
    navigating = true;
    --historyIndex_;
    if (historyIndex_ < 0)
        showWholeLibrary();
    else
        restoreView(*history_[static_cast<size_t>(historyIndex_)]);
    navigating = false;
    if (historyIndex_ < 0)
        enableCommand(MainButton::Back, false);
    enableCommand(MainButton::Forward, true);
}

void MusicClient::goForward()
{
    const size_t next = static_cast<size_t>(historyIndex_ + 1);
    if (next < history_.size()) {
        navigating = true;
        restoreView(*history_[next]);
        historyIndex_ = static_cast<int>(next);
        navigating = false;
    }
    enableCommand(MainButton::Back, true);
    if (historyIndex_ == static_cast<int>(history_.size()) - 1)
        enableCommand(MainButton::Forward, false);
}

void MusicClient::eraseHistoryWhere(const std::function<bool(HistoryEntry&)>& gone)
{
    std::lock_guard lock(viewMutex_);
    std::vector<std::unique_ptr<HistoryEntry>> kept;
    kept.reserve(history_.size());
    int index = historyIndex_;
    for (size_t i = 0; i < history_.size(); ++i) {
        if (gone(*history_[i])) {
            if (static_cast<int>(i) < historyIndex_)
                --index;
            continue;
        }
        kept.push_back(std::move(history_[i]));
    }
    if (kept.size() == history_.size())
        return;
    history_ = std::move(kept);
    historyIndex_ = std::min(index, static_cast<int>(history_.size()) - 1);
    enableCommand(MainButton::Back, historyIndex_ >= 0);
    enableCommand(MainButton::Forward, historyIndex_ + 1 < static_cast<int>(history_.size()));
}

void MusicClient::forgetFilter(const SongFilter* filter)
{
    eraseHistoryWhere([filter](HistoryEntry& entry) { return entry.forgetFilter(filter); });
}

// Removed songs.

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
    const bool dropped = dropSongRows([&gone](const Song* song) { return gone.count(song) != 0; });
    if (listSource_)
        listSource_->songsRemoved(gone);
    if (artistSource_)
        artistSource_->songsRemoved(gone);
    for (const auto& entry : history_)
        entry->dropSongs(gone);
    std::erase_if(searchResults_.songs,
                  [&gone](const Song* song) { return gone.count(song) != 0; });
    if (dropped)
        afterRowsDropped();
}

} // namespace sonavix
