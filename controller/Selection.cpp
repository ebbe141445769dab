// Reading and moving the selection of MusicClient's panes and song list, showing one artist or
// album, the whole library or a history step, and the similar artists and albums.
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PaneRows.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/NameRules.h"
#include "mix/SimilarityQueries.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sonavix {

namespace {

// The records of the selected rows of a pane, in row order; none when row 0 is selected.
template <typename Record>
void collectRows(const ListViewState& state, const std::vector<Record*>& rows,
                 std::vector<Record*>& out)
{
    // Row 0 stands for no restriction and the record of row n is rows[n - 1]. With rows 1 and 3
    // selected, the result is rows[0] and rows[2]. With row 0 selected the loop stops at once, so
    // callers read an empty result as "everything", or as nothing selected.
    out.clear();
    for (size_t row = 0; row < state.selected.size(); ++row) {
        if (!state.selected[row])
            continue;
        if (row == 0)
            break;
        // The selection flags can outnumber the records, so a row without a record is passed over.
        if (row - 1 < rows.size())
            out.push_back(rows[row - 1]);
    }
}

// Filter-less lists drop entries named like the catch-all records ("Various Artists",
// "Miscellaneous") in any case.
template <typename Record>
void dropNamed(std::vector<Record*>& records, std::u16string_view name, const Record* self)
{
    std::erase_if(records, [&](const Record* record) {
        // The record the search started from is dropped by identity, the catch-all by name. A null
        // self matches no record and leaves only the name test.
        return record == self || equalsCaseBlind(record->name, name);
    });
}

constexpr std::u16string_view kVariousArtists = u"Various Artists";
constexpr std::u16string_view kMiscellaneous = u"Miscellaneous";

} // namespace

void MusicClient::collectSelectedGenres(std::vector<Genre*>& out) const
{
    // The rows and their selection flags must be read together, hence the lock. showWholeLibrary
    // and restoreView call this method while they hold the same mutex, so it has to be one that
    // its own thread can lock again.
    std::lock_guard lock(viewMutex_);
    collectRows(paneStates_[0], genreRows_, out);
}

void MusicClient::collectSelectedArtists(std::vector<Artist*>& out) const
{
    std::lock_guard lock(viewMutex_);
    std::vector<Artist*> artists;
    collectRows(paneStates_[1], artistRows_, artists);
    out = std::move(artists);
}

void MusicClient::collectSelectedAlbums(std::vector<Album*>& out) const
{
    std::lock_guard lock(viewMutex_);
    std::vector<Album*> albums;
    collectRows(paneStates_[2], albumRows_, albums);
    out = std::move(albums);
}

std::vector<Song*>
MusicClient::collectSelectedSongs(const std::function<bool(const Song*)>& keep) const
{
    std::vector<Song*> songs = collectSelectedSongs();
    // An empty function keeps the whole selection.
    if (keep)
        std::erase_if(songs, [&keep](const Song* song) { return !keep(song); });
    return songs;
}

bool MusicClient::selectionNeedsAnalysis() const
{
    const std::vector<Song*> songs = collectSelectedSongs();
    return std::any_of(songs.begin(), songs.end(), [](const Song* song) {
        // Either flag is enough to count a song as settled; an analysed song that is not confirmed
        // still answers true. An empty selection gives false.
        return !(song->flags & (SongFlag::kConfirmed | SongFlag::kUnanalyzable));
    });
}

bool MusicClient::anyListedSongAnalysed() const
{
    const std::vector<Song*> songs = songRows();
    return std::any_of(songs.begin(), songs.end(),
                       [](const Song* song) { return song->isAnalysed(); });
}

// Gathers the albums of the given artists without repeats, limited by the genre filter if there is
// one and by the artist view mode unless that is -1, and puts them in album order.
void MusicClient::collectAlbumsOfArtists(const std::vector<Artist*>& artists,
                                         std::vector<Album*>& out) const
{
    const int mode = static_cast<int>(settings.library.artistViewMode.load());
    std::vector<Album*> albums;
    std::unordered_set<const Album*> seen;
    for (const Artist* artist : artists) {
        for (Album* album : artist->albums()) {
            if (seen.count(album))
                continue;
            if (selectedGenreFilter_ && !selectedGenreFilter_->acceptsAlbum(*album))
                continue;
            if (mode != -1 && !album->namesArtist(artist, static_cast<ArtistView>(mode)))
                continue;
            // An album is marked as seen only once it has passed the tests. If the view mode
            // rejects it for the first artist, it can still be taken for a second one whom it does
            // name.
            seen.insert(album);
            albums.push_back(album);
        }
    }
    // Sorting the repeat-free list gives the order of inserting each album at its place.
    std::stable_sort(albums.begin(), albums.end(),
                     [](const Album* a, const Album* b) { return compareAlbums(*a, *b); });
    out = std::move(albums);
}

bool MusicClient::isArtistUnselected(const Artist* artist) const
{
    std::lock_guard lock(viewMutex_);
    const int row = rowOf(artistRows_, artist);
    // An artist without a row, for example one hidden by the genre selection, counts as
    // unselected.
    return row < 0 || !paneStates_[1].isSelected(row);
}

bool MusicClient::isAlbumUnselected(const Album* album) const
{
    std::lock_guard lock(viewMutex_);
    const int row = rowOf(albumRows_, album);
    return row < 0 || !paneStates_[2].isSelected(row);
}

// Widens the genre pane to the artist's genres so that the artist gets a row, then selects that
// row. The artist must not be null. When none of the genres has a row, the genre selection stays
// as it is.
void MusicClient::showArtistGenres(Artist* artist)
{
    std::lock_guard lock(viewMutex_);
    const std::vector<int> rows = rowsOf(genreRows_, artist->genres());
    if (!rows.empty()) {
        selectRecordRows(0, rows, true);
        rebuildSelectedGenreFilter();
        applyGenreSelection();
        refreshListSource();
    }
    // The row is looked up only after the genre selection has been applied, because that changes
    // which artists are listed and at which row.
    const int row = rowOf(artistRows_, artist);
    if (row < 0)
        return;
    {
        // The earlier guard value is put back instead of false, so that this also works inside a
        // stretch that is already guarded.
        const bool saved = paneStates_[1].guard;
        paneStates_[1].guard = true;
        std::fill(paneStates_[1].selected.begin(), paneStates_[1].selected.end(), 0);
        paneStates_[1].guard = saved;
    }
    // No guard: the artist pane's handler shows the artist's songs.
    selectRecordRows(1, {row}, false);
}

void MusicClient::showArtist(Artist* artist)
{
    if (!artist)
        return;
    std::lock_guard lock(viewMutex_);
    // A shown playlist is left first, so that the rows searched below are those of the library.
    if (shownPlaylist_)
        selectTreeItem(libraryTreeItem_, true);
    // An artist missing from the pane is hidden by the genre selection, so the genres are changed
    // first; an artist already listed leaves the genre selection untouched.
    if (rowOf(artistRows_, artist) < 0) {
        showArtistGenres(artist);
        return;
    }
    const int row = rowOf(artistRows_, artist);
    std::fill(paneStates_[1].selected.begin(), paneStates_[1].selected.end(), 0);
    selectRecordRows(1, {row}, false);
}

// Works through the panes from left to right, since each one limits the next: genres, then
// artists, and only then is the album's row looked up and selected. An album that still has no row
// ends the method without selecting it.
void MusicClient::showAlbum(Album* album)
{
    if (!album)
        return;
    std::lock_guard lock(viewMutex_);
    if (shownPlaylist_)
        selectTreeItem(libraryTreeItem_, true);
    // With row 0 selected the genre pane hides nothing, so its selection can stay; otherwise the
    // genres of the album's songs are selected. The artist pane is handled the same way below.
    if (!paneStates_[0].isSelected(0)) {
        std::vector<Genre*> genres;
        for (const Song* song : album->songs()) {
            if (song->genre)
                genres.push_back(song->genre);
        }
        const std::vector<int> rows = rowsOf(genreRows_, genres);
        if (!rows.empty()) {
            selectRecordRows(0, rows, true);
            rebuildSelectedGenreFilter();
            applyGenreSelection();
            refreshListSource();
        }
    }
    if (!paneStates_[1].isSelected(0)) {
        std::vector<Artist*> artists;
        for (const Song* song : album->songs()) {
            if (song->artist)
                artists.push_back(song->artist);
        }
        const std::vector<int> rows = rowsOf(artistRows_, artists);
        selectRecordRows(1, rows, true);
        applyArtistSelection(false, true);
    }
    const int row = rowOf(albumRows_, album);
    if (row < 0)
        return;
    std::fill(paneStates_[2].selected.begin(), paneStates_[2].selected.end(), 0);
    // Selected without the guard, as in showArtistGenres, so that the album pane's handler shows
    // the songs.
    selectRecordRows(2, {row}, false);
}

// Resets the view to the main library with no restriction: library and view mode first, then the
// tree, then the pane selections, and the full song list last. keepTree leaves the selected tree
// item alone.
void MusicClient::showWholeLibrary(bool keepTree)
{
    std::lock_guard lock(viewMutex_);
    if (shownLibrary_ != mainLibrary_.get())
        setLibrary(mainLibrary_.get());
    if (settings.library.artistViewMode.load() != ArtistView::Artist)
        setFilterMode(1);
    if (view_)
        view_->setPanesShown(true);
    if (!keepTree && selectedTreeItem_ != libraryTreeItem_)
        selectTreeItem(libraryTreeItem_, !(shownLibrary_ && shownLibrary_->activeFilter()));
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    // Noted before the genre selection is cleared. Only a genre restriction shortens the artist
    // pane, so without one the artist rows need no refill.
    const bool refillArtists = !genres.empty();
    if (refillArtists) {
        std::fill(paneStates_[0].selected.begin(), paneStates_[0].selected.end(), 0);
        selectRecordRows(0, {0}, true);
        rebuildSelectedGenreFilter();
    }
    for (int pane = 1; pane <= 2; ++pane) {
        std::fill(paneStates_[pane].selected.begin(), paneStates_[pane].selected.end(), 0);
        const bool saved = paneStates_[pane].guard;
        // The guard is set while each pane is told of its cleared selection, so that the handlers
        // do not answer with a new list in the middle of the reset.
        paneStates_[pane].guard = true;
        notifyPane(pane, -1);
        paneStates_[pane].guard = saved;
    }
    // The remembered selection and both sources go together; one left behind would still describe
    // the former restriction.
    selectedArtists_.clear();
    selectedAlbums_.clear();
    artistSource_.reset();
    listSource_.reset();
    // Without an artist source the album pane lists nothing.
    albumRows_.clear();
    {
        const bool saved = paneStates_[2].guard;
        paneStates_[2].guard = true;
        fillAlbumPane();
        paneStates_[2].guard = saved;
    }
    if (refillArtists) {
        artistRows_.clear();
        if (shownLibrary_) {
            for (size_t i = 0; i < shownLibrary_->artistCount(); ++i) {
                Artist* artist = shownLibrary_->artistAt(i);
                if (selectedGenreFilter_->acceptsArtist(*artist))
                    artistRows_.push_back(artist);
            }
        }
        fillArtistPane();
    }
    sortColumn_ = -1;
    showListSource(nullptr, true);
}

// Brings back a history step in the order of dependence: library, view mode, tree, genres, then
// artists, albums and the list. keepTree leaves out the tree part, and with it the change of shown
// playlist.
void MusicClient::restoreView(const HistoryEntry& entry, bool keepTree)
{
    std::lock_guard lock(viewMutex_);
    if (entry.library && entry.library != shownLibrary_) {
        setLibrary(entry.library);
        // The genre rows must belong to the new library before the genres of the step are looked
        // up in them below.
        fillGenrePane(false);
    }
    if (entry.viewMode != static_cast<int>(settings.library.artistViewMode.load()))
        setFilterMode(entry.viewMode);
    if (!keepTree) {
        // A step is restored as a playlist if it has one, else as a filter, else by its tree item.
        if (entry.playlist) {
            if (shownLibrary_ && shownLibrary_->activeFilter())
                showFilter(nullptr);
            shownPlaylist_ = entry.playlist;
            if (view_) {
                view_->setTreeShown(true);
                view_->setPanesShown(false);
            }
            // The node is selected only if it still exists and is not selected already.
            if (const SourceNode* node = findPlaylistNode(entry.playlist);
                node && node->item != selectedTreeItem_)
                selectTreeItem(node->item, true);
        } else if (entry.filter) {
            if (view_)
                view_->setTreeShown(true);
            if (const SourceNode* node = findFilterNode(entry.filter);
                node && node->item != selectedTreeItem_)
                selectTreeItem(node->item, true);
        } else {
            // The tree item may have disappeared since the step was recorded; the library's item
            // then takes its place.
            selectTreeItem(nodeOfItem(entry.treeItem) ? entry.treeItem : libraryTreeItem_, true);
        }
        if (!entry.playlist) {
            shownPlaylist_ = nullptr;
            if (view_)
                view_->setPanesShown(true);
        }
    }
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    if (genres != entry.genres) {
        std::fill(paneStates_[0].selected.begin(), paneStates_[0].selected.end(), 0);
        std::vector<int> rows = rowsOf(genreRows_, entry.genres);
        // When none of the step's genres has a row, row 0 is selected, which means no genre
        // restriction.
        if (rows.empty())
            rows.push_back(0);
        selectRecordRows(0, rows, true);
    }
    rebuildSelectedGenreFilter();
    // The step's artists and albums are put in place before applyGenreSelection and
    // refreshListSource run below, so that the panes are filled with them as the selection.
    selectedArtists_ = entry.artists;
    selectedAlbums_ = entry.albums;
    artistSource_.reset();
    if (entry.artistSource) {
        // The step keeps its own source and the view works on a clone, so the same step can be
        // restored again.
        std::unique_ptr<ListSource> copy = entry.artistSource->clone();
        if (auto* artists = dynamic_cast<ArtistListSource*>(copy.get())) {
            // Ownership passes from the general pointer to the typed one; without the release both
            // would delete the clone. If the cast fails, the clone is deleted with its pointer and
            // there is no artist source.
            copy.release();
            artistSource_.reset(artists);
        }
    }
    listSource_ = entry.listSource ? entry.listSource->clone() : nullptr;
    // For a playlist step the songs are taken from the playlist as it is now, not from the
    // recorded list. The kind is tested first because the static_cast checks nothing itself.
    if (entry.playlist && listSource_ && listSource_->kind() == ListSource::kSongList) {
        auto& named = static_cast<SongListSource&>(*listSource_);
        entry.playlist->songs(named.songs, shownLibrary_);
    }
    // The artist pane follows the genres; the artists of the step are selected again.
    {
        const bool saved = paneStates_[1].guard;
        paneStates_[1].guard = true;
        std::fill(paneStates_[1].selected.begin(), paneStates_[1].selected.end(), 0);
        paneStates_[1].guard = saved;
    }
    applyGenreSelection();
    // A source without single artists selected stands for all of them, which the pane shows as row
    // 0; the album pane is treated alike below.
    if (selectedArtists_.empty() && artistSource_)
        selectRecordRows(1, {0}, true);
    refreshListSource();
    if (selectedAlbums_.empty() && listSource_ && listSource_->kind() == ListSource::kAlbums &&
        !paneStates_[2].selected.empty())
        selectRecordRows(2, {0}, true);
}

// Similar artists and albums.

namespace {

const GenreSetFilter* searchFilter(const ClientDialogs* dialogs, const GenreSetFilter* genres)
{
    // Gives null, and so no genre restriction, when there are no dialogs or the search is not
    // restricted to genres.
    return dialogs && dialogs->restrictSearchToGenres() ? genres : nullptr;
}

} // namespace

// Ranks the shown library's artists by their likeness to this artist's profile; without a profile
// there is nothing to compare and nothing is shown.
void MusicClient::showSimilarArtists(Artist* artist)
{
    if (!artist || !artist->currentProfile() || !shownLibrary_)
        return;
    SearchResults results;
    results.kind = 0;
    results.artists =
        nearestArtists(*shownLibrary_, searchFilter(dialogs_, selectedGenreFilter_.get()),
                       *artist->currentProfile(), kSimilarCount);
    // The artist itself and the catch-all are removed after the search has been limited to
    // kSimilarCount, so fewer than that number may be shown.
    dropNamed<Artist>(results.artists, kVariousArtists, artist);
    results.contextArtist = artist;
    showSearchResults(results);
}

void MusicClient::showSimilarAlbums(Album* album)
{
    if (!album || !album->profile() || !shownLibrary_)
        return;
    SearchResults results;
    results.kind = 1;
    results.albums =
        nearestAlbums(*shownLibrary_, searchFilter(dialogs_, selectedGenreFilter_.get()),
                      *album->profile(), kSimilarCount);
    // As with the artists, the dropped albums are not replaced by further ones.
    dropNamed<Album>(results.albums, kMiscellaneous, album);
    results.contextAlbum = album;
    showSearchResults(results);
}

// Ranks by the caller's measure instead of an artist's profile, so there is no context artist and
// only the catch-all name is dropped. The kind comes from the dialogs, or is 0 for artists without
// them.
void MusicClient::showSimilarArtistsInPanel(ProfileMeasure& measure)
{
    if (!shownLibrary_)
        return;
    SearchResults results;
    results.kind = dialogs_ ? dialogs_->searchKind() : 0;
    results.artists = rankArtists(
        *shownLibrary_, searchFilter(dialogs_, selectedGenreFilter_.get()), kSimilarCount, measure);
    dropNamed<Artist>(results.artists, kVariousArtists, nullptr);
    showSearchResults(results);
}

void MusicClient::showSimilarAlbumsInPanel(ProfileMeasure& measure)
{
    if (!shownLibrary_)
        return;
    SearchResults results;
    // Without dialogs the kind falls back to 1, the value the other album searches use.
    results.kind = dialogs_ ? dialogs_->searchKind() : 1;
    results.albums = rankAlbums(*shownLibrary_, searchFilter(dialogs_, selectedGenreFilter_.get()),
                                kSimilarCount, measure);
    dropNamed<Album>(results.albums, kMiscellaneous, nullptr);
    showSearchResults(results);
}

void MusicClient::searchSelectedArtists()
{
    SearchResults results;
    results.kind = 0;
    // With row 0 selected in the pane this collects nothing, so the results are empty rather than
    // the whole library.
    collectSelectedArtists(results.artists);
    showSearchResults(results);
}

void MusicClient::searchSelectedAlbums()
{
    SearchResults results;
    results.kind = 1;
    collectSelectedAlbums(results.albums);
    showSearchResults(results);
}

// Filters and the artist view mode; what these Parts need of them.

void MusicClient::showFilter(SongFilter* filter)
{
    if (!shownLibrary_)
        return;
    // The library must have the filter before the refresh, which fills the panes from it. A null
    // filter removes the current one, as restoreView does before it shows a playlist.
    shownLibrary_->setFilter(filter);
    refreshAfterFilterChange();
}

void MusicClient::setFilterMode(int mode)
{
    // Only the setting is stored; no pane is refilled here, so callers that need the new mode on
    // screen refresh afterwards.
    settings.library.artistViewMode.store(static_cast<ArtistView>(mode));
}

void MusicClient::refreshAfterFilterChange()
{
    // The order follows the dependence of the panes: the genres first, then what their selection
    // allows, and the song list last.
    fillGenrePane(true);
    applyGenreSelection();
    refreshListSource();
}

void MusicClient::refreshShownPlaylist()
{
    // Acts only while the list really shows a playlist's songs; any other source is left alone,
    // and the kind test also makes the cast below valid.
    if (!shownPlaylist_ || !listSource_ || listSource_->kind() != ListSource::kSongList)
        return;
    auto& named = static_cast<SongListSource&>(*listSource_);
    // The song list inside the source is filled again in place, and the refresh then brings it to
    // the view.
    shownPlaylist_->songs(named.songs, shownLibrary_);
    refreshListSource();
}

} // namespace sonavix
