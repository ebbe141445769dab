// The search panel's searches over the shown library, and showing the results the user
// selected there in the browse panes and the song list.
#include "controller/LibrarySearch.h"

#include "controller/BrowsePanes.h"
#include "controller/GoneRecord.h"
#include "controller/History.h"
#include "controller/MusicClient.h"
#include "controller/PaneRows.h"
#include "controller/SongColumns.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "library/core/NameRules.h"

#include <algorithm>
#include <unordered_set>

namespace sonavix {

namespace {

// Adds the record unless it is null or already listed, keeping the order of first appearance. The
// search is linear, which suits the short lists of genres and artists gathered here.
template <typename Record> void appendOnce(std::vector<Record*>& list, Record* record)
{
    if (record && std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
}

// The order of compareSongsByTitleThenArtist with each song's keys made once: a search may
// find a good part of a large library.
void sortByTitleThenArtist(std::vector<Song*>& songs)
{
    // The keys are addressed by a song's position in the vector, so the songs must not move until
    // the sorting is done. A song without an artist gets an empty artist key.
    NameKeys titles;
    NameKeys artists;
    titles.addEach(songs, [](const Song& song) { return song.sortTitle(); });
    artists.addEach(songs, [](const Song& song) {
        return song.artist ? song.artist->sortName() : std::u16string_view();
    });
    // Positions are sorted in place of the songs. For the titles C, A, B the order becomes 1, 2,
    // 0, and the songs are then copied out in that order.
    std::vector<uint32_t> order(songs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    // The artist is compared only when the titles are equal, and songs equal in both keep the
    // order they came in.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int byTitle = titles.compare(a, b);
        return byTitle != 0 ? byTitle < 0 : artists.compare(a, b) < 0;
    });
    std::vector<Song*> sorted;
    sorted.reserve(songs.size());
    for (const uint32_t i : order)
        sorted.push_back(songs[i]);
    songs = std::move(sorted);
}

} // namespace

void LibrarySearch::runSearch(bool restrict)
{
    if (!client_.dialogs() || !client_.shownLibrary())
        return;
    // Text that normalizes to nothing ends the search here, and the panel keeps the results it
    // has.
    const std::u16string name = normalizedName(client_.dialogs()->searchText());
    if (name.empty())
        return;
    const Library& library = *client_.shownLibrary();
    // A null filter means no restriction, whether none was asked for or the panes supplied none.
    const GenreSetFilter* filter = restrict ? client_.panes().selectedGenreFilter() : nullptr;
    SearchResults results;
    results.kind = client_.dialogs()->searchKind();
    if (results.kind == SearchKind::Artists) {
        for (size_t i = 0; i < library.artistCount(); ++i) {
            Artist* artist = library.artistAt(i);
            if (!artist->isHidden() && findNameInText(artist->name, name) >= 0 &&
                (!filter || filter->acceptsArtist(*artist)))
                results.artists.push_back(artist);
        }
    } else if (results.kind == SearchKind::Albums) {
        for (size_t i = 0; i < library.albumCount(); ++i) {
            Album* album = library.albumAt(i);
            if (!album->hidden && findNameInText(album->name, name) >= 0 &&
                (!filter || filter->acceptsAlbum(*album)))
                results.albums.push_back(album);
        }
    } else {
        results.kind = SearchKind::Songs;
        // Walked in title order, the found songs need no sort of their own; the titles and
        // the excluded marks are read from buffers of their own (the filter, which sets the
        // marks, counts as a change of the library).
        const std::vector<Song*>& songs = songsByTitle();
        for (size_t i = 0; i < songs.size(); ++i) {
            // The title is a slice of the shared buffer. The entry after the last title holds the
            // end of the buffer, so i + 1 is valid for the last song too.
            const std::u16string_view title(titleText_.data() + titleStarts_[i],
                                            titleStarts_[i + 1] - titleStarts_[i]);
            if (findNameInText(title, name) < 0)
                continue;
            // The text is compared first, so the genre filter is consulted only for songs whose
            // title already matches.
            if (titleExcluded_[i] || (filter && !filter->accepts(*songs[i])))
                continue;
            results.songs.push_back(songs[i]);
        }
    }
    // Also reached when nothing matched, so that an empty result replaces the earlier one.
    client_.songList().showSearchResults(results);
}

// Only sets a flag, because this may run on any thread while the buffers belong to the UI thread.
// The buffers are rebuilt by songsByTitle at the next song search.
void LibrarySearch::forget(const GoneRecord& gone)
{
    // The order holds the shown library's songs: it is made again once one of them, or the
    // library, went.
    if (gone.kind() == GoneRecord::Kind::Songs || gone.kind() == GoneRecord::Kind::Library)
        titleOrderStale_.store(true);
}

const std::vector<Song*>& LibrarySearch::songsByTitle()
{
    const Library* library = client_.shownLibrary();
    // The flag is cleared before the rebuild. A removal arriving during it sets the flag again,
    // and the next call rebuilds once more; clearing it afterwards would lose that removal.
    const bool stale = titleOrderStale_.exchange(false);
    // The order is kept only for the same library with the same change count. The flag also covers
    // a new library that happens to get the address of a gone one.
    if (stale || library != titleOrderLibrary_ || !library ||
        library->changeCount() != titleOrderChange_) {
        titleOrder_ = library ? library->songList() : std::vector<Song*>();
        sortByTitleThenArtist(titleOrder_);
        titleText_.clear();
        // Starts with 0 and gains the end of each title, so it has one entry more than there are
        // songs: the titles "ab" and "c" give the text "abc" and the starts 0, 2, 3.
        titleStarts_.assign(1, 0);
        titleExcluded_.clear();
        for (const Song* song : titleOrder_) {
            titleText_ += song->title;
            titleExcluded_.push_back(song->isExcluded() ? 1 : 0);
            titleStarts_.push_back(static_cast<uint32_t>(titleText_.size()));
        }
        titleOrderLibrary_ = library;
        titleOrderChange_ = library ? library->changeCount() : 0;
    }
    return titleOrder_;
}

void LibrarySearch::showSearchSelection()
{
    applySearchSelection(ResultSelection::Added);
}

void LibrarySearch::showSearchSelectionOnly()
{
    applySearchSelection(ResultSelection::Instead);
}

void LibrarySearch::collectResultGenres(std::vector<Genre*>& genres, const SearchResults& results,
                                        size_t index) const
{
    // A result whose artist already has a row in the artist pane needs no further genre. When this
    // holds for all results, the genre selection stays as it is.
    auto listed = [this](const Artist* artist) {
        return rowOf(client_.panes().artistRows(), artist) >= 0;
    };
    if (results.kind == SearchKind::Artists && index < results.artists.size()) {
        const Artist* artist = results.artists[index];
        if (!listed(artist)) {
            for (Genre* genre : artist->genres())
                appendOnce(genres, genre);
        }
    } else if (results.kind == SearchKind::Albums && index < results.albums.size()) {
        // An album can have songs by several artists, so each song is checked and only those with
        // an unlisted artist contribute their genre.
        for (const Song* song : results.albums[index]->songs()) {
            if (!listed(song->artist))
                appendOnce(genres, song->genre);
        }
    } else if (results.kind == SearchKind::Songs && index < results.songs.size()) {
        const Song* song = results.songs[index];
        if (!listed(song->artist))
            appendOnce(genres, song->genre);
    }
}

void LibrarySearch::applySearchSelection(ResultSelection how)
{
    if (!client_.dialogs() || !client_.shownLibrary())
        return;
    std::lock_guard lock(client_.viewMutex());
    // The search covers the library, so a shown playlist is left first. The navigating mark is
    // taken back right after, since no history step is recorded while it is set.
    if (client_.songList().shownPlaylist()) {
        // Back to the library's entry, as a step of this operation rather than of the history.
        client_.history().setNavigating(true);
        client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), false);
        client_.songList().setShownPlaylist(nullptr);
        client_.history().setNavigating(false);
    }
    const SearchResults selected = client_.dialogs()->selectedSearchResults();
    if (!client_.dialogs()->restrictSearchToGenres()) {
        // The results become visible in the artist pane: their genres join the selection.
        std::vector<Genre*> genres;
        // The count comes from the list that matches the kind, the same one collectResultGenres
        // indexes.
        const size_t count = selected.kind == SearchKind::Artists  ? selected.artists.size()
                             : selected.kind == SearchKind::Albums ? selected.albums.size()
                                                                   : selected.songs.size();
        for (size_t i = 0; i < count; ++i)
            collectResultGenres(genres, selected, i);
        if (!genres.empty()) {
            // The steps build on each other: the rows are selected, the filter is made from them,
            // the selection is applied, and then the song list's source is refreshed. The artist
            // rows looked up further down are those left by these steps.
            client_.panes().selectRecordRows(BrowsePane::Genres,
                                             rowsOf(client_.panes().genreRows(), genres), true);
            client_.panes().rebuildSelectedGenreFilter();
            client_.panes().applyGenreSelection();
            client_.songList().refreshListSource();
        }
    }

    if (selected.kind == SearchKind::Songs) {
        std::vector<Song*> songs;
        // With Added the shown songs come first and the new ones follow: A, B shown and B, C
        // selected give A, B, C. With Instead the list starts empty and gives B, C.
        if (how == ResultSelection::Added)
            songs = client_.songList().songRows();
        std::unordered_set<const Song*> shown(songs.begin(), songs.end());
        // A failed insert marks a song that is already in the list, so repeats are dropped without
        // searching the vector.
        for (Song* song : selected.songs) {
            if (shown.insert(song).second)
                songs.push_back(song);
        }
        // The title is copied out of the present source before a new source takes its place, so
        // the list keeps its heading.
        const ListSource* source = client_.songList().listSource();
        std::u16string title = source ? source->title() : std::u16string();
        client_.songList().showListSource(
            std::make_unique<SongListSource>(std::move(title), std::move(songs)));
        return;
    }

    // Song results have returned by now, so they leave the artist and album selections alone.
    if (how == ResultSelection::Instead)
        client_.panes().unselectAll(BrowsePane::Artists);
    if (selected.kind == SearchKind::Albums) {
        // With row 0 of the artist pane selected, the artist step is skipped. Otherwise the
        // artists of the albums' songs are selected first.
        if (!client_.panes().paneState(BrowsePane::Artists).isSelected(0)) {
            std::vector<Artist*> artists;
            for (const Album* album : selected.albums) {
                for (const Song* song : album->songs())
                    appendOnce(artists, song->artist);
            }
            const std::vector<int> rows = rowsOf(client_.panes().artistRows(), artists);
            if (!rows.empty())
                client_.panes().selectRecordRows(BrowsePane::Artists, rows, true);
            client_.panes().applyArtistSelection(false, true);
        }
        if (how == ResultSelection::Instead)
            client_.panes().unselectAll(BrowsePane::Albums);
        // Row numbers hold only for the pane as it stands, so the albums are looked up after the
        // artist selection has been applied.
        const std::vector<int> rows = rowsOf(client_.panes().albumRows(), selected.albums);
        if (!rows.empty()) {
            client_.panes().unselectAllRow(BrowsePane::Albums);
            client_.panes().selectRecordRows(BrowsePane::Albums, rows, true);
        }
        // Applied even when no album has a row, because with Instead the earlier selection has
        // just been removed.
        client_.panes().applyAlbumSelection(false);
        return;
    }
    // Artist results are selected directly. When none of them has a row, the all row stays as it
    // was, and the selection is still applied.
    const std::vector<int> rows = rowsOf(client_.panes().artistRows(), selected.artists);
    if (!rows.empty()) {
        client_.panes().unselectAllRow(BrowsePane::Artists);
        client_.panes().selectRecordRows(BrowsePane::Artists, rows, true);
    }
    client_.panes().applyArtistSelection(true, true);
}

} // namespace sonavix
