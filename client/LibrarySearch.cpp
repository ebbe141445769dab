// The search panel's searches over the shown library, and showing the results the user
// selected there in the browse panes and the song list.
#include "client/MusicClient.h"
#include "client/PaneRows.h"
#include "library/Library.h"
#include "library/core/NameRules.h"

#include <algorithm>
#include <unordered_set>

namespace sonavix {

namespace {

// Keeps the order of first appearance and drops null, so callers can pass a song's artist or genre
// unchecked. The search is linear, which suits short lists.
template <typename Record> void appendOnce(std::vector<Record*>& list, Record* record)
{
    if (record && std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
}

// Clears a pane's selection under its guard.
void clearPaneSelection(ListViewState& state)
{
    // The guard is held while the flags change. They are set to 0 rather than removed, so there is
    // still one flag for each row.
    GuardScope scope(state.guard);
    std::fill(state.selected.begin(), state.selected.end(), 0);
}

} // namespace

// Matches the normalized search text against names in the shown library, skipping hidden or
// excluded records. Text that normalizes to nothing returns early and leaves the earlier results
// in place.
void MusicClient::runSearch(bool restrict)
{
    if (!dialogs_ || !shownLibrary_)
        return;
    const std::u16string name = normalizedName(dialogs_->searchText());
    if (name.empty())
        return;
    const Library& library = *shownLibrary_;
    const GenreSetFilter* filter = restrict ? selectedGenreFilter_.get() : nullptr;
    SearchResults results;
    results.kind = dialogs_->searchKind();
    if (results.kind == 0) {
        for (size_t i = 0; i < library.artistCount(); ++i) {
            Artist* artist = library.artistAt(i);
            // findNameInText gives a position, so 0 is a match at the very start and only a
            // negative value means no match.
            if (!artist->isHidden() && findNameInText(artist->name, name) >= 0 &&
                (!filter || filter->acceptsArtist(*artist)))
                results.artists.push_back(artist);
        }
    } else if (results.kind == 1) {
        for (size_t i = 0; i < library.albumCount(); ++i) {
            Album* album = library.albumAt(i);
            if (!album->hidden && findNameInText(album->name, name) >= 0 &&
                (!filter || filter->acceptsAlbum(*album)))
                results.albums.push_back(album);
        }
    } else {
        // Every kind other than 0 and 1 searches songs. It is stored as 2 because the code that
        // reads the results tests for exactly 2.
        results.kind = 2;
        for (size_t i = 0; i < library.songCount(); ++i) {
            Song* song = library.songAt(i);
            if (!song->isExcluded() && findNameInText(song->title, name) >= 0 &&
                (!filter || filter->accepts(*song)))
                results.songs.push_back(song);
        }
        // Songs alone are sorted here; artists and albums stay in library order.
        std::stable_sort(results.songs.begin(), results.songs.end(), compareSongsByTitleThenArtist);
    }
    showSearchResults(results);
}

void MusicClient::showSearchSelection()
{
    applySearchSelection(0);
}

void MusicClient::showSearchSelectionOnly()
{
    applySearchSelection(1);
}

// Adds the genres that one result needs to become visible. A result whose artist already has a row
// adds nothing, so the genre selection grows no further than necessary. An index past the end is
// ignored.
void MusicClient::collectResultGenres(std::vector<Genre*>& genres, const SearchResults& results,
                                      size_t index) const
{
    auto listed = [this](const Artist* artist) { return rowOf(artistRows_, artist) >= 0; };
    if (results.kind == 0 && index < results.artists.size()) {
        const Artist* artist = results.artists[index];
        if (!listed(artist)) {
            for (Genre* genre : artist->genres())
                appendOnce(genres, genre);
        }
    } else if (results.kind == 1 && index < results.albums.size()) {
        // Decided song by song: on an album with one listed and one unlisted artist, only the
        // genres of the unlisted artist's songs are added.
        for (const Song* song : results.albums[index]->songs()) {
            if (!listed(song->artist))
                appendOnce(genres, song->genre);
        }
    } else if (results.kind == 2 && index < results.songs.size()) {
        const Song* song = results.songs[index];
        if (!listed(song->artist))
            appendOnce(genres, song->genre);
    }
}

// Mode 0 adds the selected results to what is shown, mode 1 shows them in its place. Songs go
// straight into a new list source, while artists and albums are selected in their panes. The view
// lock is held throughout.
void MusicClient::applySearchSelection(int mode)
{
    if (!dialogs_ || !shownLibrary_)
        return;
    std::lock_guard lock(viewMutex_);
    if (shownPlaylist_) {
        // Back to the library's entry, as a step of this operation rather than of the history.
        navigating = true;
        selectTreeItem(libraryTreeItem_, false);
        shownPlaylist_ = nullptr;
        navigating = false;
    }
    const SearchResults selected = dialogs_->selectedSearchResults();
    if (!dialogs_->restrictSearchToGenres()) {
        // The results become visible in the artist pane: their genres join the selection.
        std::vector<Genre*> genres;
        const size_t count = selected.kind == 0   ? selected.artists.size()
                             : selected.kind == 1 ? selected.albums.size()
                                                  : selected.songs.size();
        // The genres of all results are gathered before any pane changes, since the test for a
        // listed artist reads the current artist rows.
        for (size_t i = 0; i < count; ++i)
            collectResultGenres(genres, selected, i);
        if (!genres.empty()) {
            selectRecordRows(0, rowsOf(genreRows_, genres), true);
            rebuildSelectedGenreFilter();
            applyGenreSelection();
            refreshListSource();
        }
    }

    if (selected.kind == 2) {
        std::vector<Song*> songs;
        // With A and B listed and B and C selected, mode 0 gives A, B, C; mode 1 starts empty and
        // gives B, C.
        if (mode == 0)
            songs = songRows();
        std::unordered_set<const Song*> shown(songs.begin(), songs.end());
        for (Song* song : selected.songs) {
            // insert reports false for a song already in the set, which drops duplicates while the
            // list keeps its order.
            if (shown.insert(song).second)
                songs.push_back(song);
        }
        // Copied before showListSource installs the new source, so the list keeps its title.
        std::u16string title = listSource_ ? listSource_->title() : std::u16string();
        showListSource(std::make_unique<SongListSource>(std::move(title), std::move(songs)));
        return;
    }

    ListViewState& artistPane = paneStates_[1];
    ListViewState& albumPane = paneStates_[2];
    if (mode == 1) {
        clearPaneSelection(artistPane);
        selectedArtists_.clear();
    }
    if (selected.kind == 1) {
        // Row 0 is the "All" row. While it is selected the artist selection needs no widening;
        // mode 1 has just cleared it, so there the albums' artists are always selected.
        if (!artistPane.isSelected(0)) {
            std::vector<Artist*> artists;
            for (const Album* album : selected.albums) {
                for (const Song* song : album->songs())
                    appendOnce(artists, song->artist);
            }
            const std::vector<int> rows = rowsOf(artistRows_, artists);
            if (!rows.empty())
                selectRecordRows(1, rows, true);
            // Runs even when no artist row was found, because mode 1 may have emptied the
            // selection and the panes must follow.
            applyArtistSelection(false, true);
        }
        if (mode == 1) {
            clearPaneSelection(albumPane);
            selectedAlbums_.clear();
        }
        // Looked up after the artist selection has been applied, so that the row numbers fit the
        // album pane as it now stands.
        const std::vector<int> rows = rowsOf(albumRows_, selected.albums);
        // The "All" row gives way only when there are rows to select instead; otherwise mode 0
        // keeps the selection it had.
        if (!rows.empty()) {
            {
                GuardScope scope(albumPane.guard);
                albumPane.select(0, false);
            }
            selectRecordRows(2, rows, true);
        }
        applyAlbumSelection(false);
        return;
    }
    // What remains is kind 0. As with albums, "All" is deselected only if at least one artist has
    // a row, and the selection is applied in either case.
    const std::vector<int> rows = rowsOf(artistRows_, selected.artists);
    if (!rows.empty()) {
        {
            GuardScope scope(artistPane.guard);
            artistPane.select(0, false);
        }
        selectRecordRows(1, rows, true);
    }
    applyArtistSelection(true, true);
}

} // namespace sonavix
