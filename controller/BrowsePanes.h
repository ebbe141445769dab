#pragma once

#include "controller/ListSource.h"
#include "controller/ListViewState.h"
#include "library/GenreSetFilter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class GoneRecord;
class MusicClient;
class ProfileMeasure;
class Song;
class SongFilter;
struct HistoryEntry;

// The browse panes, in their order on the window.
enum class BrowsePane { Genres, Artists, Albums };

// The browse panes of the main window as the controller keeps them: the genres, artists and
// albums they list (panes 0, 1 and 2; row 0 is "All", row n + 1 shows record n), their selections
// and the chain of handlers from genres to artists to albums that chooses the shown list source;
// the genre filter of the selected genres; showing one artist or album, the whole library or a
// history step; the similar artists and albums; the panes' letter and text search.
class BrowsePanes {
public:
    // How many similar artists or albums are shown.
    static constexpr size_t kSimilarCount = 50;
    // The window gives each browse pane one left-aligned column of kPaneColumnWidth pixels
    // without a title.
    static constexpr int kPaneColumnWidth = 75;

    explicit BrowsePanes(MusicClient& client);
    ~BrowsePanes();
    BrowsePanes(const BrowsePanes&) = delete;
    BrowsePanes& operator=(const BrowsePanes&) = delete;

    // Filling the panes.
    void fillGenrePane(bool keepSelection);
    void fillArtistPane();
    void fillAlbumPane();
    int paneRowCount(BrowsePane pane) const;
    std::u16string paneRowText(BrowsePane pane, int row) const;
    int paneColumnWidth(BrowsePane pane) const { return paneWidths_[index(pane)]; }
    const std::vector<Genre*>& genreRows() const { return genreRows_; }
    const std::vector<Artist*>& artistRows() const { return artistRows_; }
    const std::vector<Album*>& albumRows() const { return albumRows_; }
    // The number of records the pane lists (its rows without "All").
    int recordCount(BrowsePane pane) const;
    void setArtistRows(std::vector<Artist*> artists);
    // Pane row 0 is "All"; row n + 1 shows element n.
    const ListViewState& paneState(BrowsePane pane) const { return stateOf(pane); }
    // Empties every pane (the genre pane keeps its "All" row) and the artist and album
    // selections.
    void clear();
    // Deselects every genre row, telling nobody.
    void clearGenreSelection();

    // The window's reaction to a changed selection in a pane.
    void onGenrePaneChanged(bool withCtrl, bool withShift);
    void onArtistPaneChanged(bool withCtrl, bool withShift);
    void onAlbumPaneChanged(bool withCtrl, bool withShift);
    void onPaneChanged(BrowsePane pane, bool withCtrl, bool withShift);
    // A click on a row as a list view takes it (Ctrl toggles, Shift extends from the focused
    // row), then the pane's handler.
    void clickPaneRow(BrowsePane pane, int row, bool withCtrl, bool withShift);
    void selectPaneRows(BrowsePane pane, const std::vector<int>& rows);
    // Deselects every row of the pane quietly, and forgets the selected artists or albums.
    void unselectAll(BrowsePane pane);
    // Row 0 ("All") of the pane loses its selection quietly.
    void unselectAllRow(BrowsePane pane);
    // Selects the rows (each scrolled to, the first focused); with guard the change is the
    // controller's own, without it the pane's handler takes it as the user's.
    void selectRecordRows(BrowsePane pane, const std::vector<int>& rows, bool guard);
    void applyGenreSelection();
    void applyArtistSelection(bool show, bool refillAlbums);
    void applyAlbumSelection(bool refillAlbums);
    // The album pane follows the artist source again, its selection kept.
    void refillAlbumRowsKeepingSelection();
    // The genre filter follows the genre pane's selection again.
    void rebuildSelectedGenreFilter();

    // The selection.
    void collectSelectedGenres(std::vector<Genre*>& out) const;
    void collectSelectedArtists(std::vector<Artist*>& out) const;
    void collectSelectedAlbums(std::vector<Album*>& out) const;
    GenreSetFilter* selectedGenreFilter() const { return selectedGenreFilter_.get(); }
    const std::vector<Artist*>& selectedArtists() const { return selectedArtists_; }
    const std::vector<Album*>& selectedAlbums() const { return selectedAlbums_; }
    bool isArtistUnselected(const Artist* artist) const;
    bool isAlbumUnselected(const Album* album) const;
    bool isArtistRowSelected(const Artist* artist) const;
    bool isAllArtistsSelected() const;
    // Whether the genre pane selects exactly these genres, in this order.
    bool isGenreSelection(const std::vector<Genre*>& genres) const;
    // The albums of the artists that the genre filter and the view mode let through, in album
    // order, each once.
    void collectAlbumsOfArtists(const std::vector<Artist*>& artists,
                                std::vector<Album*>& out) const;
    // A new genre filter of no genre (every genre).
    void resetSelectedGenreFilter();

    // Showing records and views.
    void showArtist(Artist* artist);
    void showAlbum(Album* album);
    void showArtistGenres(Artist* artist);
    void showWholeLibrary(bool keepTree = false);
    void restoreView(const HistoryEntry& entry, bool keepTree = false);
    // The shown artist and album selections and the artist source, as a history step keeps
    // them.
    void recordSelection(HistoryEntry& entry) const;
    // Clears the album pane, the artist source and the artist and album selections (a named
    // list is shown).
    void clearArtistsAndAlbums();
    void clearArtistSource();
    // The library's active filter; none shows the whole library.
    void showFilter(SongFilter* filter);
    // Which persons the artist pane lists (artistViewMode).
    void setFilterMode(int mode);
    void refreshAfterFilterChange();

    // Similar artists and albums, and the selected ones, for the search panel.
    void showSimilarArtists(Artist* artist);
    void showSimilarAlbums(Album* album);
    void showSimilarArtistsInPanel(ProfileMeasure& measure);
    void showSimilarAlbumsInPanel(ProfileMeasure& measure);
    void searchSelectedArtists();
    void searchSelectedAlbums();

    // Browse pane search.
    void jumpByLetter(BrowsePane pane, char16_t letter);
    bool findByText(BrowsePane pane, std::u16string_view text, bool again, int direction);
    // Set while a type-ahead search moves the selection.
    bool typeAheadBusy() const { return typeAheadBusy_; }
    bool offersSelectionEntry(const std::vector<Genre*>& genres) const;
    void selectGenresOfList(const std::vector<Genre*>& genres);
    void collectGenreSongs(Genre* genre, std::vector<Song*>& songs) const;
    static void dropDuplicatePrints(std::vector<Song*>& songs);

    // The removal pass (view lock held): the rows, the selections, the artist source and the
    // genre filter let go of the record. Which panes' rows changed, in pane order.
    struct Forgotten {
        bool panes[3] = {};
    };
    Forgotten forget(const GoneRecord& gone);

    // A pane's place in the tables of three.
    static size_t index(BrowsePane pane) { return static_cast<size_t>(pane); }

private:
    ListViewState& stateOf(BrowsePane pane) { return paneStates_[index(pane)]; }
    const ListViewState& stateOf(BrowsePane pane) const { return paneStates_[index(pane)]; }
    void notifyPane(BrowsePane pane, int scrollTo);
    // The name of the pane's record at that index (row index + 1), which must be listed.
    std::u16string_view recordName(BrowsePane pane, size_t index) const;
    // Steps shared by the three panes: row 0's text, the row count and the column width.
    void fillPane(BrowsePane pane);
    void keepAllExclusive(BrowsePane pane, bool withCtrl, bool withShift);
    // Clears a pane's selection quietly, then selects and focuses the row (none for row 0)
    // as the user's choice.
    void selectOnlyPaneRow(BrowsePane pane, int row);

    MusicClient& client_;
    std::vector<Genre*> genreRows_;
    std::vector<Artist*> artistRows_;
    std::vector<Album*> albumRows_;
    ListViewState paneStates_[3];
    int paneWidths_[3] = {};
    std::unique_ptr<ArtistListSource> artistSource_;
    std::vector<Artist*> selectedArtists_;
    std::vector<Album*> selectedAlbums_;
    std::unique_ptr<GenreSetFilter> selectedGenreFilter_;
    bool typeAheadBusy_ = false;
};

} // namespace sonavix
