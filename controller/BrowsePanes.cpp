// The browse panes: filling them, the chain of selection handlers from genres to artists to
// albums, and their part of the removal pass.
#include "controller/BrowsePanes.h"

#include "controller/AnalysisStart.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/GoneRecord.h"
#include "controller/History.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PaneRows.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/NameRules.h"
#include "library/records/MusicSource.h"
#include "library/text/LocaleFormat.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace sonavix {

namespace {

// The window's list of a pane: ViewList begins with the panes in their order.
ViewList paneList(BrowsePane pane)
{
    // The cast holds only while the first three window lists stand in the same order as the panes;
    // a list inserted before them would misdirect the notifications.
    return static_cast<ViewList>(pane);
}

bool albumBefore(const Album* a, const Album* b)
{
    return compareAlbums(*a, *b);
}

// The rows (index + 1) of the albums still listed, found by binary search in album order.
std::vector<int> albumRowsOf(const std::vector<Album*>& listed, const std::vector<Album*>& wanted)
{
    // Row 0 is the "All" row, so the album at index 0 has row 1. Albums that are not listed get no
    // row: with A, B, C listed and C, X, A wanted, the result is 1, 3.
    std::vector<int> rows;
    for (Album* album : wanted) {
        // This relies on the listed albums being sorted by compareAlbums. In any other order the
        // search could miss albums that are there.
        const auto found = std::lower_bound(listed.begin(), listed.end(), album, albumBefore);
        // Albums that compare equal stand together: look for this one among them.
        for (auto it = found; it != listed.end() && !albumBefore(album, *it); ++it) {
            if (*it == album) {
                rows.push_back(static_cast<int>(it - listed.begin()) + 1);
                break;
            }
        }
    }
    // Sorted because the callers' selection helper focuses and scrolls to the first row it is
    // given.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

std::u16string paneAllRowText(BrowsePane pane, size_t count, int artistView)
{
    using texts::allOneGenre, texts::allGenres, texts::allOneArtist, texts::allArtists;
    struct Words {
        const LocalizedText* one;
        const LocalizedText* many;
    };
    // The genre words are the starting value and stay unless the pane is one of the other two.
    Words words{&allOneGenre, &allGenres};
    if (pane == BrowsePane::Albums) {
        words = {&texts::allOneAlbum, &texts::allAlbums};
    } else if (pane == BrowsePane::Artists) {
        switch (artistView) {
        case 1:
            words = {&allOneArtist, &allArtists};
            break;
        case 14:
            words = {&texts::allOneComposer, &texts::allComposers};
            break;
        case 15:
            words = {&texts::allOneConductor, &texts::allConductors};
            break;
        case 16:
            words = {&texts::allOneOrchestra, &texts::allOrchestras};
            break;
        case 17:
            words = {&texts::allOneLyricist, &texts::allLyricists};
            break;
        default:
            words = {&texts::allOneContributor, &texts::allContributors};
            break;
        }
    }
    // Only a count of exactly one takes the text without a number; zero uses the plural form with
    // 0 filled in.
    if (count == 1)
        return words.one->text();
    return formatLocalized(*words.many, formatInteger(static_cast<int32_t>(count)));
}

BrowsePanes::BrowsePanes(MusicClient& client) : client_(client) {}

BrowsePanes::~BrowsePanes() = default;

void BrowsePanes::clear()
{
    std::lock_guard lock(client_.viewMutex());
    artistSource_.reset();
    genreRows_.clear();
    artistRows_.clear();
    albumRows_.clear();
    // The genre pane always has its "All" row; the others have none while empty.
    stateOf(BrowsePane::Genres).reset(1);
    stateOf(BrowsePane::Artists).reset(0);
    stateOf(BrowsePane::Albums).reset(0);
    // The remembered selections point to records just as the rows do, so they must go with them;
    // otherwise the next fill would look for records of the old content.
    selectedArtists_.clear();
    selectedAlbums_.clear();
}

void BrowsePanes::resetSelectedGenreFilter()
{
    // applyGenreSelection uses the filter without testing for null, so this or
    // rebuildSelectedGenreFilter has to run before it.
    selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
}

void BrowsePanes::clearGenreSelection()
{
    std::lock_guard lock(client_.viewMutex());
    // Only the flags are cleared. The window is not told and the handlers do not run, so the lists
    // below stay as they are until the caller updates them.
    std::fill(stateOf(BrowsePane::Genres).selected.begin(),
              stateOf(BrowsePane::Genres).selected.end(), 0);
}

int BrowsePanes::recordCount(BrowsePane pane) const
{
    // Counts records without the "All" row and takes no lock; paneRowText and fillPane call it
    // with the view mutex held.
    const size_t count = pane == BrowsePane::Genres    ? genreRows_.size()
                         : pane == BrowsePane::Artists ? artistRows_.size()
                                                       : albumRows_.size();
    return static_cast<int>(count);
}

int BrowsePanes::paneRowCount(BrowsePane pane) const
{
    std::lock_guard lock(client_.viewMutex());
    // Counts what the window shows, "All" row included, so 12 genres give 13 and an empty artist
    // pane gives 0 after a fill.
    return static_cast<int>(stateOf(pane).selected.size());
}

std::u16string_view BrowsePanes::recordName(BrowsePane pane, size_t index) const
{
    // The view refers to the record's own name and the index is not checked. Callers keep the
    // index in range and use the view while the record is certain to exist.
    if (pane == BrowsePane::Genres)
        return genreRows_[index]->name;
    if (pane == BrowsePane::Artists)
        return artistRows_[index]->name;
    return albumRows_[index]->name;
}

std::u16string BrowsePanes::paneRowText(BrowsePane pane, int row) const
{
    std::lock_guard lock(client_.viewMutex());
    if (row < 0 || row >= static_cast<int>(stateOf(pane).selected.size()))
        return {};
    const size_t count = static_cast<size_t>(recordCount(pane));
    // The "All" row has no record behind it; its text is made from the current count, and for
    // artists from the view mode too.
    if (row == 0)
        return paneAllRowText(pane, count,
                              static_cast<int>(client_.settings.library.artistViewMode.load()));
    const size_t index = static_cast<size_t>(row) - 1;
    // The rows of the window and the records can be out of step for a moment, as when the records
    // were replaced and the pane is not yet refilled. Such a row reads as empty.
    if (index >= count)
        return {};
    // Copied while the lock is held, since a view of the name could outlive the record.
    return std::u16string(recordName(pane, index));
}

void BrowsePanes::notifyPane(BrowsePane pane, int scrollTo)
{
    if (client_.view())
        client_.view()->listSelectionChanged(paneList(pane), scrollTo);
}

void BrowsePanes::fillPane(BrowsePane pane)
{
    int rows = 0;
    {
        std::lock_guard lock(client_.viewMutex());
        const size_t count = static_cast<size_t>(recordCount(pane));
        // While the guard is up the selection handlers return at once, so resetting the rows is
        // not taken for a choice by the user.
        GuardScope guard(stateOf(pane).guard);
        // An empty artist or album pane shows no "All" row either.
        stateOf(pane).reset(pane != BrowsePane::Genres && count == 0 ? 0 : count + 1);
        rows = static_cast<int>(stateOf(pane).selected.size());
        int widest = 0;
        if (client_.view() && rows > 0) {
            // The "All" row is measured apart because its text is composed and can be wider than
            // any name.
            widest = client_.view()->textWidth(ViewFont::Pane, paneRowText(pane, 0));
            // The records' names are measured where they stand.
            for (size_t i = 0; i + 1 < static_cast<size_t>(rows); ++i)
                widest = std::max(widest,
                                  client_.view()->textWidth(ViewFont::Pane, recordName(pane, i)));
        }
        // The margin is added even when nothing was measured, so an empty pane, or one without a
        // window, gets a width of 10.
        paneWidths_[index(pane)] = widest + 10;
    }
    // Told after the flags have their new size, so that a window asking for row texts in reply
    // finds as many rows as it was given.
    if (client_.view())
        client_.view()->listReset(paneList(pane), rows);
}

void BrowsePanes::fillGenrePane(bool keepSelection)
{
    std::vector<Genre*> previous;
    {
        std::lock_guard lock(client_.viewMutex());
        // The selection is noted as records, not as row numbers, because rebuilding and sorting
        // can move every genre to another row.
        if (keepSelection)
            collectSelectedGenres(previous);
        genreRows_.clear();
        if (client_.shownLibrary()) {
            for (size_t i = 0; i < client_.shownLibrary()->genreCount(); ++i) {
                Genre* genre = client_.shownLibrary()->genreAt(i);
                if (!genre->hidden)
                    genreRows_.push_back(genre);
            }
        }
        // Stable, so genres whose names compare equal keep the library's order and do not change
        // places from one fill to the next.
        std::stable_sort(genreRows_.begin(), genreRows_.end(), [](const Genre* a, const Genre* b) {
            return MusicClient::compareRecordNames(a->name, b->name);
        });
    }
    fillPane(BrowsePane::Genres);
    std::vector<int> rows;
    {
        std::lock_guard lock(client_.viewMutex());
        for (Genre* genre : previous) {
            // The old pointers are only compared, never followed, so a genre that has left the
            // library or become hidden simply drops out of the selection.
            const auto found = std::find(genreRows_.begin(), genreRows_.end(), genre);
            if (found != genreRows_.end())
                rows.push_back(static_cast<int>(found - genreRows_.begin()) + 1);
        }
        std::sort(rows.begin(), rows.end());
    }
    // With nothing to restore, because nothing was to be kept or no kept genre is still listed,
    // the "All" row is selected.
    if (rows.empty())
        rows.push_back(0);
    // Under the guard the artists are not filtered again. A caller that needs them to follow calls
    // applyGenreSelection itself, as the refresh does.
    selectRecordRows(BrowsePane::Genres, rows, true);
}

void BrowsePanes::fillArtistPane()
{
    fillPane(BrowsePane::Artists);
}

void BrowsePanes::fillAlbumPane()
{
    fillPane(BrowsePane::Albums);
}

void BrowsePanes::selectRecordRows(BrowsePane pane, const std::vector<int>& rows, bool guard)
{
    if (rows.empty())
        return;
    {
        std::lock_guard lock(client_.viewMutex());
        // Rows are added to the selection and none are taken away, so a caller wanting exactly
        // these rows has to clear or refill the pane first.
        for (int row : rows)
            stateOf(pane).select(row, true);
        if (!rows.empty())
            stateOf(pane).focused = rows.front();
    }
    if (guard) {
        GuardScope scope(stateOf(pane).guard);
        notifyPane(pane, rows.front());
    } else {
        notifyPane(pane, rows.front());
        // A change the controller makes without the guard is handled as the user's.
        onPaneChanged(pane, false, false);
    }
}

void BrowsePanes::clickPaneRow(BrowsePane pane, int row, bool withCtrl, bool withShift)
{
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = stateOf(pane);
        if (row < 0 || row >= static_cast<int>(state.selected.size()))
            return;
        if (withShift) {
            // The focused row is the fixed end of a range and is not moved by a shift click. With
            // the focus on 3, a click on 6 selects 3 to 6, and a following click on 1 selects 1 to
            // 3.
            const int anchor = state.focused >= 0 ? state.focused : row;
            // With both keys held the range is added to what is already selected.
            if (!withCtrl)
                std::fill(state.selected.begin(), state.selected.end(), 0);
            for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
                state.select(r, true);
        } else if (withCtrl) {
            // A ctrl click flips the one row and makes it the start of the next range, even when
            // it was just unselected.
            state.select(row, !state.isSelected(row));
            state.focused = row;
        } else {
            std::fill(state.selected.begin(), state.selected.end(), 0);
            state.select(row, true);
            state.focused = row;
        }
    }
    notifyPane(pane, row);
    // The keys are passed on because they decide whether the "All" row or the single rows win when
    // both are selected.
    onPaneChanged(pane, withCtrl, withShift);
}

void BrowsePanes::onPaneChanged(BrowsePane pane, bool withCtrl, bool withShift)
{
    if (pane == BrowsePane::Genres)
        onGenrePaneChanged(withCtrl, withShift);
    else if (pane == BrowsePane::Artists)
        onArtistPaneChanged(withCtrl, withShift);
    else
        onAlbumPaneChanged(withCtrl, withShift);
}

void BrowsePanes::keepAllExclusive(BrowsePane pane, bool withCtrl, bool withShift)
{
    bool changed = false;
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = stateOf(pane);
        // A pane without rows has no "All" row to fall back on.
        if (state.selected.empty())
            return;
        const std::vector<int> rows = state.selectedRows();
        // Unselecting the last row is taken as a return to "All".
        if (rows.empty()) {
            state.select(0, true);
            changed = true;
        } else if (rows.size() > 1 && rows.front() == 0) {
            // With a key held the user is picking single rows, so "All" gives way: rows 0 and 4
            // become 4. Without a key "All" wins and they become 0.
            if (withCtrl || withShift) {
                state.select(0, false);
            } else {
                std::fill(state.selected.begin(), state.selected.end(), 0);
                state.select(0, true);
            }
            changed = true;
        }
    }
    if (changed) {
        // The correction is shown under the guard, or it could set off the handler that is running
        // now.
        GuardScope scope(stateOf(pane).guard);
        notifyPane(pane, -1);
    }
}

void BrowsePanes::rebuildSelectedGenreFilter()
{
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    if (!selectedGenreFilter_)
        selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
    // The filter object is kept and given a new set, so applying the genres right afterwards works
    // with the current selection.
    selectedGenreFilter_->assign(std::move(genres));
}

void BrowsePanes::onGenrePaneChanged(bool withCtrl, bool withShift)
{
    // Besides the guard, a running refresh and a shown playlist hold the handler back, as in both
    // cases the song list must not be replaced from here.
    if (stateOf(BrowsePane::Genres).guard || client_.analysis().refreshRunning() ||
        client_.songList().shownPlaylist())
        return;
    // Held for the whole chain. The methods called below lock the same mutex again, so it has to
    // be a recursive one.
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(BrowsePane::Genres, withCtrl, withShift);
    rebuildSelectedGenreFilter();
    applyGenreSelection();
    // Applying the genres may have selected the "All" row of the artists again. Then albums and
    // songs are rebuilt through the artist step; with single artists chosen, the current source is
    // refreshed instead.
    if (stateOf(BrowsePane::Artists).isSelected(0)) {
        applyArtistSelection(true, true);
    } else {
        client_.songList().refreshListSource();
        client_.history().pushHistory();
    }
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::onArtistPaneChanged(bool withCtrl, bool withShift)
{
    if (stateOf(BrowsePane::Artists).guard)
        return;
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(BrowsePane::Artists, withCtrl, withShift);
    applyArtistSelection(true, true);
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::onAlbumPaneChanged(bool withCtrl, bool withShift)
{
    if (stateOf(BrowsePane::Albums).guard)
        return;
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(BrowsePane::Albums, withCtrl, withShift);
    // The albums on screen are the ones just clicked, so they are not asked to be filled again,
    // even if the choice falls back to the artists.
    applyAlbumSelection(false);
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::applyGenreSelection()
{
    std::lock_guard lock(client_.viewMutex());
    // Read first, because both branches below wipe the artist pane's flags.
    const bool all = stateOf(BrowsePane::Artists).isSelected(0);
    std::vector<Artist*> newRows;
    if (client_.shownLibrary()) {
        const Library& library = *client_.shownLibrary();
        const size_t count = library.artistCount();
        newRows.reserve(count);
        // The artists lie apart in memory: each is asked for before its turn.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < count; ++i) {
            // Only a hint to the processor; the bound keeps the look-ahead inside the library's
            // artists.
            if (i + kAhead < count)
                __builtin_prefetch(library.artistAt(i + kAhead));
            Artist* artist = library.artistAt(i);
            if (selectedGenreFilter_->acceptsArtist(*artist))
                newRows.push_back(artist);
        }
    }
    // When the genres lead to the same artists, clearing the selection is enough and the refill
    // with its measuring of names is spared.
    if (newRows == artistRows_) {
        GuardScope scope(stateOf(BrowsePane::Artists).guard);
        std::fill(stateOf(BrowsePane::Artists).selected.begin(),
                  stateOf(BrowsePane::Artists).selected.end(), 0);
        notifyPane(BrowsePane::Artists, -1);
    } else {
        artistRows_ = std::move(newRows);
        fillArtistPane();
    }
    // The rows of the listed artists, made only when artists are to be found among them.
    std::unordered_map<const Artist*, int> rowOf;
    // Shared by the two places below that need it; a table that is already filled is used again.
    // Row numbers are index + 1, as in the panes.
    const auto makeRows = [&] {
        if (!rowOf.empty())
            return;
        rowOf.reserve(artistRows_.size());
        for (size_t i = 0; i < artistRows_.size(); ++i)
            rowOf.emplace(artistRows_[i], static_cast<int>(i) + 1);
    };
    if (artistSource_) {
        if (all) {
            artistSource_ = std::make_unique<ArtistListSource>(artistRows_);
        } else {
            makeRows();
            selectedArtists_.clear();
            // The original choice stays in the source and only the current part is narrowed. With
            // A and B chosen, a genre that has only B leaves B; widening the genres again brings A
            // back.
            for (Artist* artist : artistSource_->chosenArtists) {
                if (rowOf.count(artist))
                    selectedArtists_.push_back(artist);
            }
            artistSource_->currentArtists = selectedArtists_;
        }
    }
    // Single artists are restored as rows of the new list. Reading them back afterwards drops
    // those that this genre selection no longer lists.
    if (!selectedArtists_.empty()) {
        makeRows();
        std::vector<int> rows;
        for (Artist* artist : selectedArtists_) {
            const auto found = rowOf.find(artist);
            if (found != rowOf.end())
                rows.push_back(found->second);
        }
        std::sort(rows.begin(), rows.end());
        selectRecordRows(BrowsePane::Artists, rows, true);
        collectSelectedArtists(selectedArtists_);
    } else if (all) {
        selectRecordRows(BrowsePane::Artists, {0}, true);
    }
}

void BrowsePanes::applyArtistSelection(bool show, bool refillAlbums)
{
    std::lock_guard lock(client_.viewMutex());
    // Noted before a refill resets the flags, so that "All" can be restored below.
    const bool allAlbums = stateOf(BrowsePane::Albums).isSelected(0);
    collectSelectedArtists(selectedArtists_);
    // A reference to one of two members, not a copy, so neither may change until the source has
    // been made from it.
    const std::vector<Artist*>& artists =
        stateOf(BrowsePane::Artists).isSelected(0) ? artistRows_ : selectedArtists_;
    collectAlbumsOfArtists(artists, albumRows_);
    artistSource_ = std::make_unique<ArtistListSource>(artists);
    // The same rule as in fillPane: no row for an empty pane, otherwise one more than the albums,
    // so 12 albums need 13 rows. A pane of another size is refilled even if the caller did not
    // ask.
    const size_t expectedRows = albumRows_.empty() ? 0 : albumRows_.size() + 1;
    if (refillAlbums || stateOf(BrowsePane::Albums).selected.size() != expectedRows) {
        GuardScope scope(stateOf(BrowsePane::Albums).guard);
        fillAlbumPane();
    }
    // Albums chosen earlier are selected again if the new artists still have them; the remembered
    // list is then read back from the rows, which drops the others.
    if (!selectedAlbums_.empty())
        selectRecordRows(BrowsePane::Albums, albumRowsOf(albumRows_, selectedAlbums_), true);
    else if (allAlbums)
        selectRecordRows(BrowsePane::Albums, {0}, true);
    collectSelectedAlbums(selectedAlbums_);
    if (show) {
        // Chosen albums narrow the list further. The artist source is shown as a clone because the
        // song list takes ownership, while this one is kept for later genre and album changes. The
        // two apply methods do not call each other endlessly: this one goes on only with albums
        // chosen, the other comes back only with none.
        if (!selectedAlbums_.empty())
            applyAlbumSelection(true);
        else
            client_.songList().showListSource(artistSource_->clone(), true);
    }
}

void BrowsePanes::applyAlbumSelection(bool refillAlbums)
{
    std::lock_guard lock(client_.viewMutex());
    collectSelectedAlbums(selectedAlbums_);
    std::unique_ptr<ListSource> source;
    // "All" means the albums now listed, which the artist selection has already narrowed, not
    // those of the whole library.
    if (stateOf(BrowsePane::Albums).isSelected(0)) {
        source = std::make_unique<AlbumListSource>(albumRows_);
    } else if (selectedAlbums_.empty()) {
        // With no album row selected at all, the artists decide what is shown.
        applyArtistSelection(true, refillAlbums);
        return;
    } else {
        source = std::make_unique<AlbumListSource>(selectedAlbums_);
    }
    client_.songList().showListSource(std::move(source), true);
}

// The shown list.

void BrowsePanes::refillAlbumRowsKeepingSelection()
{
    std::lock_guard lock(client_.viewMutex());
    // Covers the whole refill including the restored selection, so the album handler does not
    // replace the shown list meanwhile.
    GuardScope scope(stateOf(BrowsePane::Albums).guard);
    // Albums come from the current artist source; without one there is nothing to list them by.
    if (artistSource_)
        artistSource_->collectAlbums(client_, albumRows_);
    else
        albumRows_.clear();
    fillAlbumPane();
    if (artistSource_ && !selectedAlbums_.empty())
        selectRecordRows(BrowsePane::Albums, albumRowsOf(albumRows_, selectedAlbums_), true);
}

void BrowsePanes::clearArtistsAndAlbums()
{
    std::lock_guard lock(client_.viewMutex());
    GuardScope albumGuard(stateOf(BrowsePane::Albums).guard);
    albumRows_.clear();
    fillAlbumPane();
    artistSource_.reset();
    selectedAlbums_.clear();
    GuardScope artistGuard(stateOf(BrowsePane::Artists).guard);
    // Only the artists' selection is cleared; their rows stay listed, while the album pane is
    // emptied altogether.
    std::fill(stateOf(BrowsePane::Artists).selected.begin(),
              stateOf(BrowsePane::Artists).selected.end(), 0);
    notifyPane(BrowsePane::Artists, -1);
    selectedArtists_.clear();
}

void BrowsePanes::setArtistRows(std::vector<Artist*> artists)
{
    {
        std::lock_guard lock(client_.viewMutex());
        artistRows_ = std::move(artists);
        // The flags get one row for "All" and one per artist, and the window is told the same
        // number below; the two have to agree. The pane's width is not measured again here.
        stateOf(BrowsePane::Artists).reset(artistRows_.size() + 1);
    }
    if (client_.view())
        client_.view()->listReset(ViewList::Artists, static_cast<int>(artistRows_.size()) + 1);
}

void BrowsePanes::selectPaneRows(BrowsePane pane, const std::vector<int>& rows)
{
    if (index(pane) > 2)
        return;
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = stateOf(pane);
        // Unlike selectRecordRows this replaces the selection, and it does not call the handlers,
        // so albums and songs stay as they are.
        std::fill(state.selected.begin(), state.selected.end(), 0);
        for (int row : rows)
            state.select(row, true);
        if (pane == BrowsePane::Artists) {
            selectedArtists_.clear();
            for (int row : rows) {
                // Row 0 has no artist behind it, and rows past the end are passed over; the rest
                // is remembered so that a later genre change can restore it.
                if (row >= 1 && static_cast<size_t>(row) <= artistRows_.size())
                    selectedArtists_.push_back(artistRows_[static_cast<size_t>(row) - 1]);
            }
        }
    }
    if (client_.view())
        client_.view()->listSelectionChanged(paneList(pane), -1);
}

bool BrowsePanes::isAllArtistsSelected() const
{
    return stateOf(BrowsePane::Artists).isSelected(0);
}

bool BrowsePanes::isArtistRowSelected(const Artist* artist) const
{
    const auto found = std::find(artistRows_.begin(), artistRows_.end(), artist);
    // An artist that is not listed counts as unselected, and a selected "All" row does not make
    // the single rows selected.
    if (found == artistRows_.end())
        return false;
    return stateOf(BrowsePane::Artists)
        .isSelected(static_cast<int>(found - artistRows_.begin()) + 1);
}

namespace {

// Takes the record's row out of a pane that lists it; whether that row was selected, none
// when the pane does not list the record.
template <typename Record>
std::optional<bool> eraseRow(std::vector<Record*>& rows, ListViewState& state, const Record* record)
{
    const auto found = std::find(rows.begin(), rows.end(), record);
    if (found == rows.end())
        return std::nullopt;
    const size_t row = static_cast<size_t>(found - rows.begin()) + 1;
    // Record and flag are removed together, so the rows after it keep their own state: when row 3
    // goes, the flag of row 4 becomes that of row 3.
    rows.erase(found);
    bool wasSelected = false;
    // The flags can be fewer than the records when the pane has not been refilled; the row then
    // counts as unselected.
    if (row < state.selected.size()) {
        wasSelected = state.selected[row] != 0;
        state.selected.erase(state.selected.begin() + static_cast<std::ptrdiff_t>(row));
    }
    return wasSelected;
}

} // namespace

BrowsePanes::Forgotten BrowsePanes::forget(const GoneRecord& gone)
{
    Forgotten changed;
    // The source holds artists of its own, listed in the pane or not, so it is told before the
    // rows are looked at.
    if (artistSource_)
        artistSource_->forget(gone);
    switch (gone.kind()) {
    case GoneRecord::Kind::Genre: {
        // The pane is marked as changed even if it does not list the genre, as a hidden one.
        changed.panes[0] = true;
        const std::optional<bool> wasSelected =
            eraseRow(genreRows_, stateOf(BrowsePane::Genres), gone.genre());
        if (!wasSelected)
            break;
        // The genre pane is never left without a selection.
        std::vector<uint8_t>& selected = stateOf(BrowsePane::Genres).selected;
        // If the gone genre was the only one selected, the choice falls back to "All".
        if (!selected.empty() && std::find(selected.begin(), selected.end(), 1) == selected.end())
            selected[0] = 1;
        // The filter is made from the selected genres, so it needs rebuilding only if this one was
        // among them; it would otherwise keep pointing to a record that is gone.
        if (*wasSelected)
            rebuildSelectedGenreFilter();
        break;
    }
    case GoneRecord::Kind::Artist:
        changed.panes[1] = true;
        eraseRow(artistRows_, stateOf(BrowsePane::Artists), gone.artist());
        // The remembered selection is cleaned separately from the rows, because it may hold an
        // artist that the current genres do not list.
        std::erase(selectedArtists_, gone.artist());
        break;
    case GoneRecord::Kind::Album:
        changed.panes[2] = true;
        eraseRow(albumRows_, stateOf(BrowsePane::Albums), gone.album());
        std::erase(selectedAlbums_, gone.album());
        break;
    case GoneRecord::Kind::Library:
        // The rows come from the shown library, so the end of another one leaves the panes
        // untouched.
        if (gone.library() == client_.shownLibrary())
            clear();
        break;
    default:
        break;
    }
    return changed;
}

void BrowsePanes::clearArtistSource()
{
    std::lock_guard lock(client_.viewMutex());
    // Without a source, applyGenreSelection skips narrowing the earlier choice of artists, and a
    // refill of the albums finds none.
    artistSource_.reset();
}

void BrowsePanes::unselectAll(BrowsePane pane)
{
    {
        std::lock_guard lock(client_.viewMutex());
        GuardScope scope(stateOf(pane).guard);
        std::fill(stateOf(pane).selected.begin(), stateOf(pane).selected.end(), 0);
    }
    // The remembered records go as well, or the next refill would select them again. The window is
    // not notified here.
    if (pane == BrowsePane::Artists)
        selectedArtists_.clear();
    else if (pane == BrowsePane::Albums)
        selectedAlbums_.clear();
}

void BrowsePanes::unselectAllRow(BrowsePane pane)
{
    std::lock_guard lock(client_.viewMutex());
    GuardScope scope(stateOf(pane).guard);
    // Just the "All" flag is cleared; other selected rows stay, and neither the window nor the
    // handlers hear of it.
    stateOf(pane).select(0, false);
}

} // namespace sonavix
