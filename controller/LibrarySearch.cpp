// The search panel's searches over the shown library, and showing the results the user
// selected there in the browse panes and the song list.
#include "controller/BrowsePanes.h"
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

template <typename Record> void appendOnce(std::vector<Record*>& list, Record* record)
{
    if (record && std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
}

// The order of compareSongsByTitleThenArtist with each song's keys made once: a search may
// find a good part of a large library.
void sortByTitleThenArtist(std::vector<Song*>& songs)
{
    NameKeys titles;
    NameKeys artists;
    titles.addEach(songs, [](const Song& song) { return song.sortTitle(); });
    artists.addEach(songs, [](const Song& song) {
        return song.artist ? song.artist->sortName() : std::u16string_view();
    });
    std::vector<uint32_t> order(songs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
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

void MusicClient::runSearch(bool restrict)
{
    if (!dialogs_ || !shownLibrary_)
        return;
    const std::u16string name = normalizedName(dialogs_->searchText());
    if (name.empty())
        return;
    const Library& library = *shownLibrary_;
    const GenreSetFilter* filter = restrict ? panes().selectedGenreFilter() : nullptr;
    SearchResults results;
    results.kind = dialogs_->searchKind();
    if (results.kind == 0) {
        for (size_t i = 0; i < library.artistCount(); ++i) {
            Artist* artist = library.artistAt(i);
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
        results.kind = 2;
        // Walked in title order, the found songs need no sort of their own; the titles and
        // the excluded marks are read from buffers of their own (the filter, which sets the
        // marks, counts as a change of the library).
        const std::vector<Song*>& songs = songsByTitle();
        for (size_t i = 0; i < songs.size(); ++i) {
            const std::u16string_view title(titleText_.data() + titleStarts_[i],
                                            titleStarts_[i + 1] - titleStarts_[i]);
            if (findNameInText(title, name) < 0)
                continue;
            if (titleExcluded_[i] || (filter && !filter->accepts(*songs[i])))
                continue;
            results.songs.push_back(songs[i]);
        }
    }
    songList().showSearchResults(results);
}

const std::vector<Song*>& MusicClient::songsByTitle()
{
    const Library* library = shownLibrary_;
    if (library != titleOrderLibrary_ || !library || library->changeCount() != titleOrderChange_) {
        titleOrder_ = library ? library->songList() : std::vector<Song*>();
        sortByTitleThenArtist(titleOrder_);
        titleText_.clear();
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

void MusicClient::showSearchSelection()
{
    applySearchSelection(0);
}

void MusicClient::showSearchSelectionOnly()
{
    applySearchSelection(1);
}

void MusicClient::collectResultGenres(std::vector<Genre*>& genres, const SearchResults& results,
                                      size_t index) const
{
    auto listed = [this](const Artist* artist) { return rowOf(panes().artistRows(), artist) >= 0; };
    if (results.kind == 0 && index < results.artists.size()) {
        const Artist* artist = results.artists[index];
        if (!listed(artist)) {
            for (Genre* genre : artist->genres())
                appendOnce(genres, genre);
        }
    } else if (results.kind == 1 && index < results.albums.size()) {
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

void MusicClient::applySearchSelection(int mode)
{
    if (!dialogs_ || !shownLibrary_)
        return;
    std::lock_guard lock(viewMutex_);
    if (songList().shownPlaylist()) {
        // Back to the library's entry, as a step of this operation rather than of the history.
        history().setNavigating(true);
        sourceTree().selectTreeItem(sourceTree().libraryTreeItem(), false);
        songList().setShownPlaylist(nullptr);
        history().setNavigating(false);
    }
    const SearchResults selected = dialogs_->selectedSearchResults();
    if (!dialogs_->restrictSearchToGenres()) {
        // The results become visible in the artist pane: their genres join the selection.
        std::vector<Genre*> genres;
        const size_t count = selected.kind == 0   ? selected.artists.size()
                             : selected.kind == 1 ? selected.albums.size()
                                                  : selected.songs.size();
        for (size_t i = 0; i < count; ++i)
            collectResultGenres(genres, selected, i);
        if (!genres.empty()) {
            panes().selectRecordRows(0, rowsOf(panes().genreRows(), genres), true);
            panes().rebuildSelectedGenreFilter();
            panes().applyGenreSelection();
            songList().refreshListSource();
        }
    }

    if (selected.kind == 2) {
        std::vector<Song*> songs;
        if (mode == 0)
            songs = songList().songRows();
        std::unordered_set<const Song*> shown(songs.begin(), songs.end());
        for (Song* song : selected.songs) {
            if (shown.insert(song).second)
                songs.push_back(song);
        }
        const ListSource* source = songList().listSource();
        std::u16string title = source ? source->title() : std::u16string();
        songList().showListSource(
            std::make_unique<SongListSource>(std::move(title), std::move(songs)));
        return;
    }

    if (mode == 1)
        panes().unselectAll(1);
    if (selected.kind == 1) {
        if (!panes().paneState(1).isSelected(0)) {
            std::vector<Artist*> artists;
            for (const Album* album : selected.albums) {
                for (const Song* song : album->songs())
                    appendOnce(artists, song->artist);
            }
            const std::vector<int> rows = rowsOf(panes().artistRows(), artists);
            if (!rows.empty())
                panes().selectRecordRows(1, rows, true);
            panes().applyArtistSelection(false, true);
        }
        if (mode == 1)
            panes().unselectAll(2);
        const std::vector<int> rows = rowsOf(panes().albumRows(), selected.albums);
        if (!rows.empty()) {
            panes().unselectAllRow(2);
            panes().selectRecordRows(2, rows, true);
        }
        panes().applyAlbumSelection(false);
        return;
    }
    const std::vector<int> rows = rowsOf(panes().artistRows(), selected.artists);
    if (!rows.empty()) {
        panes().unselectAllRow(1);
        panes().selectRecordRows(1, rows, true);
    }
    panes().applyArtistSelection(true, true);
}

} // namespace sonavix
