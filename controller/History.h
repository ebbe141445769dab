#pragma once

#include "controller/ListSource.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class GoneRecord;
class Library;
class MusicClient;
class Song;
class SongFilter;
class UserPlaylist;

// One step of the navigation history: the view as it was, with copies of the shown list
// source and the artist source that the entry owns.
struct HistoryEntry {
    Library* library = nullptr;
    int treeItem = 0; // the selected source-tree item when the tree was shown
    SongFilter* filter = nullptr;
    UserPlaylist* playlist = nullptr;
    std::unique_ptr<ListSource> listSource;
    std::unique_ptr<ListSource> artistSource;
    std::vector<Genre*> genres;
    std::vector<Artist*> artists;
    std::vector<Album*> albums;
    int viewMode = 1;

    // Clear the field when it holds the argument; true when it did.
    bool forgetLibrary(const Library* gone);
    bool forgetFilter(const SongFilter* gone);
    bool forgetPlaylist(const UserPlaylist* gone);
    void dropGenre(const Genre* genre);
    void dropArtist(const Artist* artist);
    void dropAlbum(const Album* album);
    // Every song of the set leaves both copies, in one pass over each.
    void dropSongs(const std::unordered_set<const Song*>& songs);
    // The removal pass: the record leaves the entry, through the operation of its kind; true
    // when the entry showed the gone playlist, filter or library and must go.
    bool forget(const GoneRecord& gone);
};

// The navigation history: the steps of the views shown, at most kHistoryLimit, and the current
// one; Back and Forward move through them and the main buttons follow.
class History {
public:
    static constexpr size_t kHistoryLimit = 40;

    explicit History(MusicClient& client);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Records the shown view as the newest step (nothing while navigating); the forward steps
    // go.
    void pushHistory();
    void goBack();
    void goForward();
    int historyIndex() const { return historyIndex_; }
    size_t historySize() const { return history_.size(); }
    const HistoryEntry& historyEntry(size_t index) const { return *history_[index]; }
    // The latest step up to the current one that showed no playlist; none when there is none.
    const HistoryEntry* latestStepWithoutPlaylist() const;
    // No steps: Back and Forward are disabled.
    void clear();

    // Set while the history moves back or forward and while start-up fills the views: no step
    // is recorded meanwhile.
    bool navigating() const { return navigating_; }
    void setNavigating(bool navigating) { navigating_ = navigating; }

    // The removal pass (view lock held): the steps let go of the record, and the steps that
    // showed a gone playlist, filter or library go.
    void forget(const GoneRecord& gone);

private:
    std::unique_ptr<HistoryEntry> recordView() const;
    void eraseHistoryWhere(const std::function<bool(HistoryEntry&)>& gone);

    MusicClient& client_;
    std::vector<std::unique_ptr<HistoryEntry>> history_;
    int historyIndex_ = -1;
    bool navigating_ = false;
};

} // namespace sonavix
