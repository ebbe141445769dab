// Reading and moving the selection of the browse panes, showing one artist or album, the
// whole library or a history step, and the similar artists and albums.
#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/History.h"
#include "controller/ListedArtists.h"
#include "controller/MusicClient.h"
#include "controller/PaneRows.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/NameRules.h"
#include "mix/SimilarityQueries.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace sonavix {

namespace {

// The records of the selected rows of a pane, in row order; none when row 0 is selected.
template <typename Record>
void collectRows(const ListViewState& state, const std::vector<Record*>& rows,
                 std::vector<Record*>& out)
{
    // Row 0 stands for the whole pane, so the record of pane row n is rows[n - 1]: with selected =
    // {0, 1, 0, 1}, out receives rows[0] and rows[2].
    out.clear();
    for (size_t row = 0; row < state.selected.size(); ++row) {
        if (!state.selected[row])
            continue;
        // The scan runs upwards, so out is still empty here. A selected row 0 therefore gives an
        // empty list even when other rows are flagged as well, and callers read an empty list as
        // no restriction.
        if (row == 0)
            break;
        // The flags and the records are separate vectors. This check keeps a flag beyond the last
        // record from reading past the end of rows.
        if (row - 1 < rows.size())
            out.push_back(rows[row - 1]);
    }
}

// Filter-less lists drop entries named like the catch-all records ("Various Artists",
// "Miscellaneous") in any case.
template <typename Record>
void dropNamed(std::vector<Record*>& records, std::u16string_view name, const Record* self)
{
    // self is the record the list was made for, which should not appear as similar to itself. With
    // a null self only the name decides.
    std::erase_if(records, [&](const Record* record) {
        return record == self || equalsCaseBlind(record->name, name);
    });
}

// Whether the song names one of the listed artists in the view's role, as
// Song::hasArtistInRole tells for each of them.
bool songNamesListed(const Song& song, ArtistView view, const ListedArtists& listed)
{
    if (view == ArtistView::Artist)
        return listed.contains(song.artist);
    // A non-zero type means the view asks for one particular role, which the song's attribute of
    // that type answers. Zero falls through to the test of every role below.
    if (const int type = roleAttributeType(view))
        return listed.contains(song.roleArtist(type));
    // Each role is named by the first attribute of its type.
    if (listed.contains(song.artist))
        return true;
    // Counting from kComposer to kConductor needs the role types to stay contiguous in
    // SongAttributeType, with these two as first and last. A role added outside that range would
    // not be found here.
    for (int type = SongAttributeType::kComposer; type <= SongAttributeType::kConductor; ++type) {
        if (listed.contains(song.roleArtist(type)))
            return true;
    }
    return false;
}

constexpr std::u16string_view kVariousArtists = u"Various Artists";
constexpr std::u16string_view kMiscellaneous = u"Miscellaneous";

} // namespace

// The result is in pane order and is empty both when row 0 is selected and when nothing is.
// Methods such as restoreView call this while already holding viewMutex, so that mutex has to be
// recursive.
void BrowsePanes::collectSelectedGenres(std::vector<Genre*>& out) const
{
    std::lock_guard lock(client_.viewMutex());
    collectRows(stateOf(BrowsePane::Genres), genreRows_, out);
}

void BrowsePanes::collectSelectedArtists(std::vector<Artist*>& out) const
{
    std::lock_guard lock(client_.viewMutex());
    std::vector<Artist*> artists;
    collectRows(stateOf(BrowsePane::Artists), artistRows_, artists);
    out = std::move(artists);
}

void BrowsePanes::collectSelectedAlbums(std::vector<Album*>& out) const
{
    std::lock_guard lock(client_.viewMutex());
    std::vector<Album*> albums;
    collectRows(stateOf(BrowsePane::Albums), albumRows_, albums);
    out = std::move(albums);
}

// Narrows the albums of the given artists by genre and, depending on the view mode, by role, then
// sorts them. It reads selectedGenreFilter_, so that filter must be rebuilt after a change of
// genres and before this call.
void BrowsePanes::collectAlbumsOfArtists(const std::vector<Artist*>& artists,
                                         std::vector<Album*>& out) const
{
    // The mode is loaded once, so that the decision to check roles and the role checked agree even
    // if the setting changes during the pass.
    const int mode = static_cast<int>(client_.settings.library.artistViewMode.load());
    const auto view = static_cast<ArtistView>(mode);
    // The albums of the listed artists, each once, in memory order.
    const std::vector<Album*> candidates = albumsOfArtists<Album*>(artists);
    // Without the view's check every album of a listed artist qualifies; with it, an album
    // qualifies when one of its songs names a listed artist in the view's role (an artist's
    // album list holds every album naming the artist), found in one pass over its songs.
    const bool checkRole = mode != static_cast<int>(ArtistView::Contributors);
    // When roles are not checked, the lookup is built from an empty list, as namesListed is then
    // never called.
    const ListedArtists listed(checkRole ? artists : std::vector<Artist*>());
    const auto namesListed = [&](const Album& album) {
        return std::any_of(album.songs().begin(), album.songs().end(),
                           [&](const Song* song) { return songNamesListed(*song, view, listed); });
    };
    std::vector<Album*> albums;
    // The three distances form a pipeline in which a later stage reads what an earlier one
    // fetched. Album 16 is fetched at i = 0, its song array at i = 8 and its first song at i = 12,
    // before the album itself is examined at i = 16. Keep the distances in descending order, or
    // the prefetches themselves would wait for memory.
    constexpr size_t kAlbumAhead = 16;
    constexpr size_t kListAhead = 8;
    constexpr size_t kSongAhead = 4;
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAlbumAhead < count)
            __builtin_prefetch(candidates[i + kAlbumAhead]);
        if (i + kListAhead < count)
            __builtin_prefetch(candidates[i + kListAhead]->songs().data());
        // front() on an empty song list is undefined, hence the extra test in this stage.
        if (i + kSongAhead < count && !candidates[i + kSongAhead]->songs().empty())
            __builtin_prefetch(candidates[i + kSongAhead]->songs().front());
        Album* album = candidates[i];
        // Without a filter object no genre restriction applies. This test comes first, as it can
        // spare the walk over the album's songs.
        if (selectedGenreFilter_ && !selectedGenreFilter_->acceptsAlbum(*album))
            continue;
        if (checkRole && !namesListed(*album))
            continue;
        albums.push_back(album);
    }
    // The candidates came in memory order, which means nothing to the user, so the display order
    // is made here, after filtering has left fewer albums to sort.
    sortAlbums(albums);
    out = std::move(albums);
}

// True also for an artist the pane does not list. Just the artist's own row counts: with row 0
// selected and his row not, he is still reported as unselected.
bool BrowsePanes::isArtistUnselected(const Artist* artist) const
{
    std::lock_guard lock(client_.viewMutex());
    const int row = rowOf(artistRows_, artist);
    return row < 0 || !stateOf(BrowsePane::Artists).isSelected(row);
}

// The album counterpart of isArtistUnselected, with the same treatment of unlisted records and of
// row 0.
bool BrowsePanes::isAlbumUnselected(const Album* album) const
{
    std::lock_guard lock(client_.viewMutex());
    const int row = rowOf(albumRows_, album);
    return row < 0 || !stateOf(BrowsePane::Albums).isSelected(row);
}

// Widens or moves the genre selection to the artist's genres so that the artist pane can list him,
// then selects his row alone. If none of his genres has a row, the genre selection stays as it is.
void BrowsePanes::showArtistGenres(Artist* artist)
{
    std::lock_guard lock(client_.viewMutex());
    const std::vector<int> rows = rowsOf(genreRows_, artist->genres());
    if (!rows.empty()) {
        // The genre rows are selected under the guard, so the pane's handler does not react and
        // its work is done by hand: the filter first, then the panes that depend on it, then the
        // song list.
        selectRecordRows(BrowsePane::Genres, rows, true);
        rebuildSelectedGenreFilter();
        applyGenreSelection();
        client_.songList().refreshListSource();
    }
    // The row is looked up only now, because the genre selection decides which artists are listed
    // and at which row.
    const int row = rowOf(artistRows_, artist);
    if (row < 0)
        return;
    {
        // The previous guard value is put back instead of false, so that a caller who had already
        // set the guard keeps it.
        const bool saved = stateOf(BrowsePane::Artists).guard;
        stateOf(BrowsePane::Artists).guard = true;
        std::fill(stateOf(BrowsePane::Artists).selected.begin(),
                  stateOf(BrowsePane::Artists).selected.end(), 0);
        stateOf(BrowsePane::Artists).guard = saved;
    }
    // No guard: the artist pane's handler shows the artist's songs.
    selectRecordRows(BrowsePane::Artists, {row}, false);
}

// Selects the artist directly when the pane lists him, and otherwise goes through
// showArtistGenres. A shown playlist is left first by moving the tree to the library item.
void BrowsePanes::showArtist(Artist* artist)
{
    if (!artist)
        return;
    std::lock_guard lock(client_.viewMutex());
    if (client_.songList().shownPlaylist())
        client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
    if (rowOf(artistRows_, artist) < 0) {
        showArtistGenres(artist);
        return;
    }
    const int row = rowOf(artistRows_, artist);
    // The old flags are cleared directly, without a notification. The unguarded selection that
    // follows then lets the handler run once, with the final selection.
    std::fill(stateOf(BrowsePane::Artists).selected.begin(),
              stateOf(BrowsePane::Artists).selected.end(), 0);
    selectRecordRows(BrowsePane::Artists, {row}, false);
}

// Works from left to right through the panes: genres, then artists, then the album's own row. Each
// step can change what the next pane lists, so the order matters and the album's row is looked up
// last.
void BrowsePanes::showAlbum(Album* album)
{
    if (!album)
        return;
    std::lock_guard lock(client_.viewMutex());
    if (client_.songList().shownPlaylist())
        client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
    // A selected row 0 already admits every genre, so the genre selection is touched just when it
    // restricts the panes.
    if (!stateOf(BrowsePane::Genres).isSelected(0)) {
        std::vector<Genre*> genres;
        for (const Song* song : album->songs()) {
            if (song->genre)
                genres.push_back(song->genre);
        }
        const std::vector<int> rows = rowsOf(genreRows_, genres);
        if (!rows.empty()) {
            selectRecordRows(BrowsePane::Genres, rows, true);
            rebuildSelectedGenreFilter();
            applyGenreSelection();
            client_.songList().refreshListSource();
        }
    }
    // The same idea for artists, using the main artist of the album's songs and not their other
    // roles. The guarded selection is followed by an explicit applyArtistSelection, since the
    // handler stays quiet.
    if (!stateOf(BrowsePane::Artists).isSelected(0)) {
        std::vector<Artist*> artists;
        for (const Song* song : album->songs()) {
            if (song->artist)
                artists.push_back(song->artist);
        }
        const std::vector<int> rows = rowsOf(artistRows_, artists);
        selectRecordRows(BrowsePane::Artists, rows, true);
        applyArtistSelection(false, true);
    }
    const int row = rowOf(albumRows_, album);
    if (row < 0)
        return;
    std::fill(stateOf(BrowsePane::Albums).selected.begin(),
              stateOf(BrowsePane::Albums).selected.end(), 0);
    selectRecordRows(BrowsePane::Albums, {row}, false);
}

// Clears the selections, the stored artist and album lists and both sources, then refills the
// panes that depended on them. With keepTree the selected tree item is left alone.
void BrowsePanes::showWholeLibrary(bool keepTree)
{
    std::lock_guard lock(client_.viewMutex());
    if (client_.shownLibrary() != client_.mainLibrary())
        client_.setLibrary(client_.mainLibrary());
    if (client_.settings.library.artistViewMode.load() != ArtistView::Artist)
        setFilterMode(1);
    if (client_.view())
        client_.view()->setPanesShown(true);
    if (!keepTree &&
        client_.sourceTree().selectedTreeItem() != client_.sourceTree().libraryTreeItem())
        client_.sourceTree().selectTreeItem(
            client_.sourceTree().libraryTreeItem(),
            !(client_.shownLibrary() && client_.shownLibrary()->activeFilter()));
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    // An empty list means that no genre restricted the artist pane, so its rows can stay. The pane
    // is refilled below only if a restriction is being lifted.
    const bool refillArtists = !genres.empty();
    if (refillArtists) {
        std::fill(stateOf(BrowsePane::Genres).selected.begin(),
                  stateOf(BrowsePane::Genres).selected.end(), 0);
        selectRecordRows(BrowsePane::Genres, {0}, true);
        // The filter must be rebuilt after row 0 is selected and before the artist loop below,
        // which asks it about each artist.
        rebuildSelectedGenreFilter();
    }
    for (const BrowsePane pane : {BrowsePane::Artists, BrowsePane::Albums}) {
        std::fill(stateOf(pane).selected.begin(), stateOf(pane).selected.end(), 0);
        const bool saved = stateOf(pane).guard;
        // The guard keeps the pane's handler from acting on this notification while the selection
        // is only half reset.
        stateOf(pane).guard = true;
        notifyPane(pane, -1);
        stateOf(pane).guard = saved;
    }
    // These lists are kept apart from the row flags, so clearing the flags does not empty them.
    // Left filled, they would go into the next recorded history step.
    selectedArtists_.clear();
    selectedAlbums_.clear();
    artistSource_.reset();
    client_.songList().setListSource(nullptr);
    // Without an artist source the album pane lists nothing.
    albumRows_.clear();
    {
        const bool saved = stateOf(BrowsePane::Albums).guard;
        stateOf(BrowsePane::Albums).guard = true;
        fillAlbumPane();
        stateOf(BrowsePane::Albums).guard = saved;
    }
    if (refillArtists) {
        artistRows_.clear();
        if (client_.shownLibrary()) {
            for (size_t i = 0; i < client_.shownLibrary()->artistCount(); ++i) {
                Artist* artist = client_.shownLibrary()->artistAt(i);
                if (selectedGenreFilter_->acceptsArtist(*artist))
                    artistRows_.push_back(artist);
            }
        }
        fillArtistPane();
    }
    client_.songList().showListSource(nullptr, true);
}

// Puts back a step in order of dependency: library, view mode, tree, genres, artists, then the
// song list and albums. The rows of a pane can be matched to the step's records only once
// everything before it is in place. With keepTree the tree, the playlist and the filter are left
// as they are.
void BrowsePanes::restoreView(const HistoryEntry& entry, bool keepTree)
{
    std::lock_guard lock(client_.viewMutex());
    // A step without a library keeps the shown one. After a change of library the genre pane is
    // filled at once, because the step's genres are looked up in its rows below.
    if (entry.library && entry.library != client_.shownLibrary()) {
        client_.setLibrary(entry.library);
        fillGenrePane(false);
    }
    if (entry.viewMode != static_cast<int>(client_.settings.library.artistViewMode.load()))
        setFilterMode(entry.viewMode);
    if (!keepTree) {
        if (entry.playlist) {
            // An active filter is lifted before the playlist is shown.
            if (client_.shownLibrary() && client_.shownLibrary()->activeFilter())
                showFilter(nullptr);
            client_.songList().setShownPlaylist(entry.playlist);
            if (client_.view()) {
                client_.view()->setTreeShown(true);
                client_.view()->setPanesShown(false);
            }
            // A playlist without a node leaves the tree selection alone, and an item that is
            // already selected is not selected again.
            if (const SourceNode* node = client_.sourceTree().findPlaylistNode(entry.playlist);
                node && node->item != client_.sourceTree().selectedTreeItem())
                client_.sourceTree().selectTreeItem(node->item, true);
        } else if (entry.filter) {
            if (client_.view())
                client_.view()->setTreeShown(true);
            if (const SourceNode* node = client_.sourceTree().findFilterNode(entry.filter);
                node && node->item != client_.sourceTree().selectedTreeItem())
                client_.sourceTree().selectTreeItem(node->item, true);
        } else {
            // The recorded item may have left the tree since the step was made. The library item
            // then takes its place.
            client_.sourceTree().selectTreeItem(client_.sourceTree().nodeOfItem(entry.treeItem)
                                                    ? entry.treeItem
                                                    : client_.sourceTree().libraryTreeItem(),
                                                true);
        }
        if (!entry.playlist) {
            client_.songList().setShownPlaylist(nullptr);
            if (client_.view())
                client_.view()->setPanesShown(true);
        }
    }
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    // The comparison depends on order, which works because recordSelection stores the genres in
    // row order too. Equal lists leave the pane untouched.
    if (genres != entry.genres) {
        std::fill(stateOf(BrowsePane::Genres).selected.begin(),
                  stateOf(BrowsePane::Genres).selected.end(), 0);
        std::vector<int> rows = rowsOf(genreRows_, entry.genres);
        // No rows means that the step had no genre restriction or that its genres are no longer
        // listed. Both cases end at row 0.
        if (rows.empty())
            rows.push_back(0);
        selectRecordRows(BrowsePane::Genres, rows, true);
    }
    rebuildSelectedGenreFilter();
    // Both lists must be set before applyGenreSelection below, which selects the step's artists
    // again from them.
    selectedArtists_ = entry.artists;
    selectedAlbums_ = entry.albums;
    artistSource_.reset();
    if (entry.artistSource) {
        // The step keeps its own source, so it can be restored more than once. clone() returns the
        // base type. Ownership passes to artistSource_ only after the cast succeeds, and a copy of
        // another kind is freed by the unique_ptr.
        std::unique_ptr<ListSource> copy = entry.artistSource->clone();
        if (auto* artists = dynamic_cast<ArtistListSource*>(copy.get())) {
            copy.release();
            artistSource_.reset(artists);
        }
    }
    client_.songList().setListSource(entry.listSource ? entry.listSource->clone() : nullptr);
    ListSource* shown = client_.songList().listSource();
    // For a playlist the copied song list is filled again from the playlist itself, so the view
    // shows its present songs and not those of the time of the step. The kind test is what makes
    // the static_cast valid.
    if (entry.playlist && shown && shown->kind() == ListSource::kSongList) {
        auto& named = static_cast<SongListSource&>(*shown);
        entry.playlist->songs(named.songs, client_.shownLibrary());
    }
    // The artist pane follows the genres; the artists of the step are selected again.
    {
        const bool saved = stateOf(BrowsePane::Artists).guard;
        stateOf(BrowsePane::Artists).guard = true;
        std::fill(stateOf(BrowsePane::Artists).selected.begin(),
                  stateOf(BrowsePane::Artists).selected.end(), 0);
        stateOf(BrowsePane::Artists).guard = saved;
    }
    applyGenreSelection();
    // No artists but an existing artist source means that the step had the whole artist pane
    // selected, which row 0 expresses.
    if (selectedArtists_.empty() && artistSource_)
        selectRecordRows(BrowsePane::Artists, {0}, true);
    client_.songList().refreshListSource();
    // The source is fetched again, as the calls since the first fetch may have replaced it and
    // left the old pointer dangling.
    shown = client_.songList().listSource();
    if (selectedAlbums_.empty() && shown && shown->kind() == ListSource::kAlbums &&
        !stateOf(BrowsePane::Albums).selected.empty())
        selectRecordRows(BrowsePane::Albums, {0}, true);
}

// Similar artists and albums.

namespace {

// A null result means an unrestricted search. That is the case without dialogs, with the panel's
// restriction off, or with no genre filter set.
const GenreSetFilter* searchFilter(const ClientDialogs* dialogs, const GenreSetFilter* genres)
{
    return dialogs && dialogs->restrictSearchToGenres() ? genres : nullptr;
}

} // namespace

// Does nothing for an artist without a current profile, as there is nothing to compare with.
void BrowsePanes::showSimilarArtists(Artist* artist)
{
    if (!artist || !artist->currentProfile() || !client_.shownLibrary())
        return;
    SearchResults results;
    results.kind = SearchKind::Artists;
    results.artists = nearestArtists(*client_.shownLibrary(),
                                     searchFilter(client_.dialogs(), selectedGenreFilter_.get()),
                                     *artist->currentProfile(), kSimilarCount);
    // Entries are dropped after the search and not replaced, so the panel may show fewer than
    // kSimilarCount: two fewer if both the artist himself and "Various Artists" were found.
    dropNamed<Artist>(results.artists, kVariousArtists, artist);
    results.contextArtist = artist;
    client_.songList().showSearchResults(results);
}

// The album counterpart of showSimilarArtists. It compares by the album's profile and drops
// "Miscellaneous" in place of "Various Artists".
void BrowsePanes::showSimilarAlbums(Album* album)
{
    if (!album || !album->profile() || !client_.shownLibrary())
        return;
    SearchResults results;
    results.kind = SearchKind::Albums;
    results.albums = nearestAlbums(*client_.shownLibrary(),
                                   searchFilter(client_.dialogs(), selectedGenreFilter_.get()),
                                   *album->profile(), kSimilarCount);
    dropNamed<Album>(results.albums, kMiscellaneous, album);
    results.contextAlbum = album;
    client_.songList().showSearchResults(results);
}

// Ranks by a measure the caller supplies instead of one artist's profile. There is thus no context
// artist, and only the catch-all name is dropped.
void BrowsePanes::showSimilarArtistsInPanel(ProfileMeasure& measure)
{
    if (!client_.shownLibrary())
        return;
    SearchResults results;
    results.kind = client_.dialogs() ? client_.dialogs()->searchKind() : SearchKind::Artists;
    results.artists = rankArtists(*client_.shownLibrary(),
                                  searchFilter(client_.dialogs(), selectedGenreFilter_.get()),
                                  kSimilarCount, measure);
    dropNamed<Artist>(results.artists, kVariousArtists, nullptr);
    client_.songList().showSearchResults(results);
}

// As showSimilarArtistsInPanel, but for albums, with Albums as the kind when there are no dialogs
// to ask.
void BrowsePanes::showSimilarAlbumsInPanel(ProfileMeasure& measure)
{
    if (!client_.shownLibrary())
        return;
    SearchResults results;
    results.kind = client_.dialogs() ? client_.dialogs()->searchKind() : SearchKind::Albums;
    results.albums = rankAlbums(*client_.shownLibrary(),
                                searchFilter(client_.dialogs(), selectedGenreFilter_.get()),
                                kSimilarCount, measure);
    dropNamed<Album>(results.albums, kMiscellaneous, nullptr);
    client_.songList().showSearchResults(results);
}

// With row 0 or nothing selected the collected list is empty, and the panel is given an empty
// result.
void BrowsePanes::searchSelectedArtists()
{
    SearchResults results;
    results.kind = SearchKind::Artists;
    collectSelectedArtists(results.artists);
    client_.songList().showSearchResults(results);
}

void BrowsePanes::searchSelectedAlbums()
{
    SearchResults results;
    results.kind = SearchKind::Albums;
    collectSelectedAlbums(results.albums);
    client_.songList().showSearchResults(results);
}

// Filters and the artist view mode; what these Parts need of them.

void BrowsePanes::showFilter(SongFilter* filter)
{
    if (!client_.shownLibrary())
        return;
    client_.shownLibrary()->setFilter(filter);
    refreshAfterFilterChange();
}

// Just stores the mode. The panes are not refilled here, so a caller has to refresh them for the
// new mode to show.
void BrowsePanes::setFilterMode(int mode)
{
    client_.settings.library.artistViewMode.store(static_cast<ArtistView>(mode));
}

// The genre pane comes first, as its selection determines the artists and albums, and the song
// list is refreshed from the result.
void BrowsePanes::refreshAfterFilterChange()
{
    fillGenrePane(true);
    applyGenreSelection();
    client_.songList().refreshListSource();
}

// Fills the part of a step that the panes own, which restoreView reads back. The artist source is
// cloned so that later changes in the panes do not alter the step. Genres come from the selected
// rows, artists and albums from the stored lists.
void BrowsePanes::recordSelection(HistoryEntry& entry) const
{
    if (artistSource_)
        entry.artistSource = artistSource_->clone();
    collectSelectedGenres(entry.genres);
    entry.artists = selectedArtists_;
    entry.albums = selectedAlbums_;
}

// Compares in row order, so the same genres in another order do not match. An empty list matches a
// selected row 0 as well as no selection.
bool BrowsePanes::isGenreSelection(const std::vector<Genre*>& genres) const
{
    std::vector<Genre*> selected;
    collectSelectedGenres(selected);
    return selected == genres;
}

} // namespace sonavix
