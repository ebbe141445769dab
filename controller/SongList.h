#pragma once

#include "controller/ClientDialogs.h"
#include "controller/ListSource.h"
#include "controller/ListViewState.h"
#include "controller/SongColumns.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class ClientView;
class GoneRecord;
class Library;
class MusicClient;
class Song;
class UserPlaylist;

// The song list of the main window as the controller keeps it: the shown list source and its
// songs, one per row, with their selection; the columns, their widths and the sort; the
// captions of the mix information pane and the status line; the shown playlist, the picture's
// song and the search panel's results as last shown. The window reads rows and cells under the
// view lock; every read settles the songs removed meanwhile first.
class SongList {
public:
    explicit SongList(MusicClient& client);
    ~SongList();
    SongList(const SongList&) = delete;
    SongList& operator=(const SongList&) = delete;
    // No rows, source, shown playlist or search results.
    void clear();

    // Rows and cells.
    int songRowCount() const;
    Song* songAtRow(int row) const;
    std::vector<Song*> songRows() const;
    // The text of one cell; empty for a row or column outside the list.
    std::u16string getField(int row, int column) const;
    void resetSongListItems();
    void setSongList(const std::vector<Song*>& songs, std::u16string_view title);
    std::u16string formatDuration(const std::vector<Song*>& songs) const;
    void redrawSongList();

    // The selection, as the window or a command sets it.
    void selectSongRows(const std::vector<int>& rows);
    std::vector<int> selectedSongRows() const;
    std::vector<Song*> collectSelectedSongs() const;
    std::vector<Song*> collectSelectedSongs(const std::function<bool(const Song*)>& keep) const;
    bool selectionNeedsAnalysis() const;
    bool anyListedSongAnalysed() const;
    // The focused row's song; none when no row is focused.
    Song* focusedSong() const;
    int topRow() const;
    // Clears the selection and the focus quietly (the guard set).
    void clearSelection();
    // Set while the controller itself changes the selection.
    bool selectionGuarded() const { return songState_.guard; }

    // Columns: builds them, each width / count pixels wide.
    void insertSongListColumns(int width);
    void rebuildSongListColumns(int oldCount);
    void setColumnKinds(std::vector<int> kinds);
    const std::vector<int>& columnKinds() const { return columnKinds_; }
    const std::vector<int>& columnWidths() const { return columnWidths_; }
    int columnCount() const { return static_cast<int>(columnKinds_.size()); }
    bool columnIsRightAligned(int column) const;
    std::u16string columnTitle(int column) const;
    bool columnsIncludeFile() const;
    // The columns as the preferences file keeps them: their kinds and widths, the widths also
    // kept to be applied once the window measured its list.
    void setStoredColumns(std::vector<int> kinds, std::vector<int> widths);

    // Column widths.
    void fitSongListColumns(bool force);
    void measureColumnTitles();
    void restoreColumnWidths();
    void setSavedColumnWidths(std::vector<int> widths) { savedColumnWidths_ = std::move(widths); }
    bool isColumnWidthRejected(int column, int width) const;
    // The window reports a width the user dragged a header to.
    void setColumnWidth(int column, int width);
    const ColumnLimits& columnLimits() const { return columnLimits_; }

    // The sort.
    void onHeaderClick(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    // Unsorted from now on.
    void resetSort();

    // The list source.
    ListSource* listSource() const { return listSource_.get(); }
    void setListSource(std::unique_ptr<ListSource> source);
    // The shown source, which the list no longer has.
    std::unique_ptr<ListSource> takeListSource();
    // Makes the source the shown one (owned from then on), shows its songs and records a
    // history step.
    void showListSource(std::unique_ptr<ListSource> source, bool resetSort = true);
    // A fixed list of songs under a name; the artist and album selections are cleared.
    void showNamedList(std::vector<Song*> songs, bool listFlag, std::u16string name,
                       bool duplicatesFlag);
    // Collects the shown source again (after the library changed), without a history step.
    void refreshListSource();
    // Shared by the list commands: the shown playlist takes the songs in this order (the list
    // shows them unsorted); a copy of the shown source over other songs, with its title and
    // flags (a mix stays a mix).
    void takePlaylistOrder(const std::vector<Song*>& songs);
    std::unique_ptr<SongListSource> copyShownSource(std::vector<Song*> songs);

    // The shown playlist, when a playlist entry of the tree is selected.
    UserPlaylist* shownPlaylist() const { return shownPlaylist_; }
    void setShownPlaylist(UserPlaylist* playlist) { shownPlaylist_ = playlist; }
    // The shown playlist's songs again.
    void refreshShownPlaylist();
    // The song whose picture is shown.
    void setSongImage(Song* song) { songImage_ = song; }
    Song* songImage() const { return songImage_; }

    // The search panel's results as the controller last showed them.
    void showSearchResults(const SearchResults& results);
    const SearchResults& searchResults() const { return searchResults_; }

    // The status line and the captions.
    void updateListStatus();
    void setStatusText(std::u16string_view text);
    void setListCaption(std::u16string_view title, std::u16string_view summary);
    const std::u16string& statusText() const { return statusText_; }
    const std::u16string& listTitle() const { return listTitle_; }
    const std::u16string& listSummary() const { return listSummary_; }

    // Drops every row whose song the predicate names, under the view lock; true when some
    // row went. The window learns of it by afterRowsDropped's posted refresh.
    bool dropSongRows(const std::function<bool(const Song*)>& gone);
    void afterRowsDropped();
    // The removal pass (view lock held): the rows, the list source, the shown playlist and the
    // search results let go of the record; true when rows went.
    bool forget(const GoneRecord& gone);

private:
    void notifySongListReset();
    void applyColumnWidths(const std::vector<int>& widths);

    // The status line's figures over a library's songs, and what they were counted at: the
    // library's change count and the count of song flag changes. Both standing still, no song
    // came, went or changed state since.
    struct SongStateCounts {
        const Library* library = nullptr;
        uint64_t libraryChanges = 0;
        uint64_t flagChanges = 0;
        int total = 0;
        int ready = 0;
        int verify = 0;
        int pending = 0;
    };
    const SongStateCounts& countSongStates(const Library& library);

    MusicClient& client_;
    std::vector<Song*> songRows_;
    ListViewState songState_;
    std::unique_ptr<ListSource> listSource_;
    UserPlaylist* shownPlaylist_ = nullptr;
    Song* songImage_ = nullptr;
    SearchResults searchResults_;
    std::vector<int> columnKinds_{4, 3, 2, 1};
    std::vector<int> columnWidths_;
    std::vector<int> savedColumnWidths_;
    ColumnLimits columnLimits_;
    int lastFitWidth_ = -1;
    bool applyingWidths_ = false;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    std::u16string listTitle_;
    std::u16string listSummary_;
    std::u16string statusText_;
    SongStateCounts stateCounts_;
};

// A File cell's text for `room` pixels: whole when it fits, else its start and end around
// "..." with as few units dropped as a bisection finds (pairs of surrogates stay whole).
std::u16string cutFileCell(const std::u16string& text, int room, const ClientView& view);

} // namespace sonavix
