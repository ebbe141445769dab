// The navigation history: its steps, moving back and forward, and its part of the removal pass.
#include "controller/History.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/GoneRecord.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"

#include <algorithm>

namespace sonavix {

namespace {

// Clears the field when it holds the given address, which is compared but not followed, as the
// record may be dead. A null address matches nothing; otherwise a step without a filter would
// count as having lost one.
template <typename T> bool clearIfGone(T*& field, const T* gone)
{
    if (!gone || field != gone)
        return false;
    field = nullptr;
    return true;
}

} // namespace

bool HistoryEntry::forgetLibrary(const Library* gone)
{
    return clearIfGone(library, gone);
}

bool HistoryEntry::forgetFilter(const SongFilter* gone)
{
    return clearIfGone(filter, gone);
}

bool HistoryEntry::forgetPlaylist(const UserPlaylist* gone)
{
    return clearIfGone(playlist, gone);
}

// Takes the genre out of both sources, where the step has them, and out of its own list. The step
// itself stays, even if that list ends up empty.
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

// True tells eraseHistoryWhere to drop the whole step. Songs, genres, artists and albums are only
// taken out of the step, while losing the playlist, filter or library it names costs the step its
// place.
bool HistoryEntry::forget(const GoneRecord& gone)
{
    switch (gone.kind()) {
    case GoneRecord::Kind::Songs:
        dropSongs(gone.songSet());
        return false;
    case GoneRecord::Kind::Genre:
        dropGenre(gone.genre());
        return false;
    case GoneRecord::Kind::Artist:
        dropArtist(gone.artist());
        return false;
    case GoneRecord::Kind::Album:
        dropAlbum(gone.album());
        return false;
    case GoneRecord::Kind::Playlist:
        return forgetPlaylist(gone.playlist());
    case GoneRecord::Kind::Filter:
        return forgetFilter(gone.filter());
    case GoneRecord::Kind::Library:
        return forgetLibrary(gone.library());
    }
    return false;
}

History::History(MusicClient& client) : client_(client) {}

History::~History() = default;

// The list source is cloned so that the step keeps its own while the song list moves on. Library,
// filter and playlist are plain addresses, which forget must clear when those records go.
std::unique_ptr<HistoryEntry> History::recordView() const
{
    auto entry = std::make_unique<HistoryEntry>();
    entry->library = client_.shownLibrary();
    entry->filter = client_.shownLibrary() ? client_.shownLibrary()->activeFilter() : nullptr;
    entry->viewMode = static_cast<int>(client_.settings.library.artistViewMode.load());
    if (const ListSource* source = client_.songList().listSource())
        entry->listSource = source->clone();
    client_.panes().recordSelection(*entry);
    // A playlist is noted only with the tree shown and a selected node that is not a library node.
    if (client_.view() && client_.view()->treeShown()) {
        const int item = client_.sourceTree().selectedTreeItem();
        entry->treeItem = item;
        if (const SourceNode* node = client_.sourceTree().nodeOfItem(item);
            node && !node->isLibraryNode())
            entry->playlist = node->playlist();
    }
    return entry;
}

void History::pushHistory()
{
    // Restoring a step must not record a new one, which would cut off the steps ahead.
    if (navigating_)
        return;
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    if (historyIndex_ < 0)
        history_.clear();
    else
        history_.resize(std::min(history_.size(), static_cast<size_t>(historyIndex_) + 1));
    // The steps ahead of the current one are gone by now: with 4 steps and index 1, two stay and
    // the new one becomes index 2.
    history_.push_back(recordView());
    // Over the limit the oldest steps go, from the front.
    if (history_.size() > kHistoryLimit)
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(
                                                                history_.size() - kHistoryLimit));
    historyIndex_ = static_cast<int>(history_.size()) - 1;
    client_.buttons().enableCommand(MainButton::Back, true);
    client_.buttons().enableCommand(MainButton::Forward, false);
}

// Index -1 stands for the whole library, before the first step: from index 0 this shows it and
// turns Back off, while Forward can return to step 0.
void History::goBack()
{
    if (historyIndex_ == -1)
        return;
    navigating_ = true;
    --historyIndex_;
    if (historyIndex_ < 0)
        client_.panes().showWholeLibrary();
    else
        client_.panes().restoreView(*history_[static_cast<size_t>(historyIndex_)]);
    navigating_ = false;
    if (historyIndex_ < 0)
        client_.buttons().enableCommand(MainButton::Back, false);
    client_.buttons().enableCommand(MainButton::Forward, true);
}

void History::goForward()
{
    // From -1 this is step 0; at the last step it equals the size and nothing is restored.
    const size_t next = static_cast<size_t>(historyIndex_ + 1);
    if (next < history_.size()) {
        navigating_ = true;
        client_.panes().restoreView(*history_[next]);
        historyIndex_ = static_cast<int>(next);
        navigating_ = false;
    }
    client_.buttons().enableCommand(MainButton::Back, true);
    if (historyIndex_ == static_cast<int>(history_.size()) - 1)
        client_.buttons().enableCommand(MainButton::Forward, false);
}

// Drops the steps for which the call returns true and keeps the index on the same step: of 5 steps
// at index 3, losing steps 1 and 4 leaves 3 steps and index 2. If the current step goes, the index
// falls on the next one kept, or else on the last. The call may also change steps that it keeps.
void History::eraseHistoryWhere(const std::function<bool(HistoryEntry&)>& gone)
{
    std::lock_guard lock(client_.viewMutex());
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
    // Every entry was moved out: the kept ones go back whether or not one went.
    const bool dropped = kept.size() != history_.size();
    history_ = std::move(kept);
    if (!dropped)
        return;
    // With no steps left the upper bound is -1, so both buttons go off.
    historyIndex_ = std::min(index, static_cast<int>(history_.size()) - 1);
    client_.buttons().enableCommand(MainButton::Back, historyIndex_ >= 0);
    client_.buttons().enableCommand(MainButton::Forward,
                                    historyIndex_ + 1 < static_cast<int>(history_.size()));
}

void History::forget(const GoneRecord& gone)
{
    eraseHistoryWhere([&gone](HistoryEntry& entry) { return entry.forget(gone); });
}

// Searches from the current step backwards, so steps ahead are not considered. The step found
// still belongs to the history and lasts only until it is dropped there.
const HistoryEntry* History::latestStepWithoutPlaylist() const
{
    for (int i = std::min(historyIndex_, static_cast<int>(history_.size()) - 1); i >= 0; --i) {
        if (!history_[static_cast<size_t>(i)]->playlist)
            return history_[static_cast<size_t>(i)].get();
    }
    return nullptr;
}

void History::clear()
{
    std::lock_guard lock(client_.viewMutex());
    history_.clear();
    historyIndex_ = -1;
    client_.buttons().enableCommand(MainButton::Back, false);
    client_.buttons().enableCommand(MainButton::Forward, false);
}

} // namespace sonavix
