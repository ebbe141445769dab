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
#include "library/ProcessSettings.h"
#include "library/text/LocaleFormat.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace sonavix {

namespace {

constexpr ViewList kPaneLists[3] = {ViewList::Genres, ViewList::Artists, ViewList::Albums};

bool albumBefore(const Album* a, const Album* b)
{
    return compareAlbums(*a, *b);
}

// The rows (index + 1) of the albums still listed, found by binary search in album order.
std::vector<int> albumRowsOf(const std::vector<Album*>& listed, const std::vector<Album*>& wanted)
{
    std::vector<int> rows;
    for (Album* album : wanted) {
        const auto found = std::lower_bound(listed.begin(), listed.end(), album, albumBefore);
        // Albums that compare equal stand together: look for this one among them.
        for (auto it = found; it != listed.end() && !albumBefore(album, *it); ++it) {
            if (*it == album) {
                rows.push_back(static_cast<int>(it - listed.begin()) + 1);
                break;
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

std::u16string paneAllRowText(int pane, size_t count, int artistView)
{
    using texts::allOneGenre, texts::allGenres, texts::allOneArtist, texts::allArtists;
    struct Words {
        const LocalizedText* one;
        const LocalizedText* many;
    };
    Words words{&allOneGenre, &allGenres};
    if (pane == 2) {
        words = {&texts::allOneAlbum, &texts::allAlbums};
    } else if (pane == 1) {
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
    paneStates_[0].reset(1);
    paneStates_[1].reset(0);
    paneStates_[2].reset(0);
    selectedArtists_.clear();
    selectedAlbums_.clear();
}

void BrowsePanes::resetSelectedGenreFilter()
{
    selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
}

void BrowsePanes::clearGenreSelection()
{
    std::lock_guard lock(client_.viewMutex());
    std::fill(paneStates_[0].selected.begin(), paneStates_[0].selected.end(), 0);
}

int BrowsePanes::paneRowCount(int pane) const
{
    std::lock_guard lock(client_.viewMutex());
    return static_cast<int>(paneStates_[pane].selected.size());
}

std::u16string BrowsePanes::paneRowText(int pane, int row) const
{
    std::lock_guard lock(client_.viewMutex());
    if (row < 0 || row >= static_cast<int>(paneStates_[pane].selected.size()))
        return {};
    const size_t count = pane == 0   ? genreRows_.size()
                         : pane == 1 ? artistRows_.size()
                                     : albumRows_.size();
    if (row == 0)
        return paneAllRowText(pane, count, artistViewMode.load());
    const size_t index = static_cast<size_t>(row) - 1;
    if (index >= count)
        return {};
    if (pane == 0)
        return genreRows_[index]->name;
    if (pane == 1)
        return artistRows_[index]->name;
    return albumRows_[index]->name;
}

void BrowsePanes::notifyPane(int pane, int scrollTo)
{
    if (client_.view())
        client_.view()->listSelectionChanged(kPaneLists[pane], scrollTo);
}

void BrowsePanes::fillPane(int pane)
{
    int rows = 0;
    {
        std::lock_guard lock(client_.viewMutex());
        const size_t count = pane == 0   ? genreRows_.size()
                             : pane == 1 ? artistRows_.size()
                                         : albumRows_.size();
        GuardScope guard(paneStates_[pane].guard);
        // An empty artist or album pane shows no "All" row either.
        paneStates_[pane].reset(pane != 0 && count == 0 ? 0 : count + 1);
        rows = static_cast<int>(paneStates_[pane].selected.size());
        int widest = 0;
        if (client_.view()) {
            for (int row = 0; row < rows; ++row)
                widest = std::max(
                    widest, client_.view()->textWidth(ViewFont::Pane, paneRowText(pane, row)));
        }
        paneWidths_[pane] = widest + 10;
    }
    if (client_.view())
        client_.view()->listReset(kPaneLists[pane], rows);
}

void BrowsePanes::fillGenrePane(bool keepSelection)
{
    std::vector<Genre*> previous;
    {
        std::lock_guard lock(client_.viewMutex());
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
        std::stable_sort(genreRows_.begin(), genreRows_.end(), [](const Genre* a, const Genre* b) {
            return MusicClient::compareRecordNames(a->name, b->name);
        });
    }
    fillPane(0);
    std::vector<int> rows;
    {
        std::lock_guard lock(client_.viewMutex());
        for (Genre* genre : previous) {
            const auto found = std::find(genreRows_.begin(), genreRows_.end(), genre);
            if (found != genreRows_.end())
                rows.push_back(static_cast<int>(found - genreRows_.begin()) + 1);
        }
        std::sort(rows.begin(), rows.end());
    }
    if (rows.empty())
        rows.push_back(0);
    selectRecordRows(0, rows, true);
}

void BrowsePanes::fillArtistPane()
{
    fillPane(1);
}

void BrowsePanes::fillAlbumPane()
{
    fillPane(2);
}

void BrowsePanes::selectRecordRows(int pane, const std::vector<int>& rows, bool guard)
{
    if (rows.empty())
        return;
    {
        std::lock_guard lock(client_.viewMutex());
        for (int row : rows)
            paneStates_[pane].select(row, true);
        if (!rows.empty())
            paneStates_[pane].focused = rows.front();
    }
    if (guard) {
        GuardScope scope(paneStates_[pane].guard);
        notifyPane(pane, rows.front());
    } else {
        notifyPane(pane, rows.front());
        // A change the controller makes without the guard is handled as the user's.
        onPaneChanged(pane, false, false);
    }
}

void BrowsePanes::clickPaneRow(int pane, int row, bool withCtrl, bool withShift)
{
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = paneStates_[pane];
        if (row < 0 || row >= static_cast<int>(state.selected.size()))
            return;
        if (withShift) {
            const int anchor = state.focused >= 0 ? state.focused : row;
            if (!withCtrl)
                std::fill(state.selected.begin(), state.selected.end(), 0);
            for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
                state.select(r, true);
        } else if (withCtrl) {
            state.select(row, !state.isSelected(row));
            state.focused = row;
        } else {
            std::fill(state.selected.begin(), state.selected.end(), 0);
            state.select(row, true);
            state.focused = row;
        }
    }
    notifyPane(pane, row);
    onPaneChanged(pane, withCtrl, withShift);
}

void BrowsePanes::onPaneChanged(int pane, bool withCtrl, bool withShift)
{
    if (pane == 0)
        onGenrePaneChanged(withCtrl, withShift);
    else if (pane == 1)
        onArtistPaneChanged(withCtrl, withShift);
    else
        onAlbumPaneChanged(withCtrl, withShift);
}

void BrowsePanes::keepAllExclusive(int pane, bool withCtrl, bool withShift)
{
    bool changed = false;
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = paneStates_[pane];
        if (state.selected.empty())
            return;
        const std::vector<int> rows = state.selectedRows();
        if (rows.empty()) {
            state.select(0, true);
            changed = true;
        } else if (rows.size() > 1 && rows.front() == 0) {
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
        GuardScope scope(paneStates_[pane].guard);
        notifyPane(pane, -1);
    }
}

void BrowsePanes::rebuildSelectedGenreFilter()
{
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    if (!selectedGenreFilter_)
        selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
    selectedGenreFilter_->assign(std::move(genres));
}

void BrowsePanes::onGenrePaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[0].guard || client_.analysis().refreshRunning() ||
        client_.songList().shownPlaylist())
        return;
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(0, withCtrl, withShift);
    rebuildSelectedGenreFilter();
    applyGenreSelection();
    if (paneStates_[1].isSelected(0)) {
        applyArtistSelection(true, true);
    } else {
        client_.songList().refreshListSource();
        client_.history().pushHistory();
    }
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::onArtistPaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[1].guard)
        return;
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(1, withCtrl, withShift);
    applyArtistSelection(true, true);
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::onAlbumPaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[2].guard)
        return;
    std::lock_guard lock(client_.viewMutex());
    keepAllExclusive(2, withCtrl, withShift);
    applyAlbumSelection(false);
    client_.buttons().updateRecommendCommand();
}

void BrowsePanes::applyGenreSelection()
{
    std::lock_guard lock(client_.viewMutex());
    const bool all = paneStates_[1].isSelected(0);
    std::vector<Artist*> newRows;
    if (client_.shownLibrary()) {
        newRows.reserve(client_.shownLibrary()->artistCount());
        for (size_t i = 0; i < client_.shownLibrary()->artistCount(); ++i) {
            Artist* artist = client_.shownLibrary()->artistAt(i);
            if (selectedGenreFilter_->acceptsArtist(*artist))
                newRows.push_back(artist);
        }
    }
    if (newRows == artistRows_) {
        GuardScope scope(paneStates_[1].guard);
        std::fill(paneStates_[1].selected.begin(), paneStates_[1].selected.end(), 0);
        notifyPane(1, -1);
    } else {
        artistRows_ = std::move(newRows);
        fillArtistPane();
    }
    std::unordered_map<const Artist*, int> rowOf;
    rowOf.reserve(artistRows_.size());
    for (size_t i = 0; i < artistRows_.size(); ++i)
        rowOf.emplace(artistRows_[i], static_cast<int>(i) + 1);
    if (artistSource_) {
        if (all) {
            artistSource_ = std::make_unique<ArtistListSource>(artistRows_);
        } else {
            selectedArtists_.clear();
            for (Artist* artist : artistSource_->chosenArtists) {
                if (rowOf.count(artist))
                    selectedArtists_.push_back(artist);
            }
            artistSource_->currentArtists = selectedArtists_;
        }
    }
    if (!selectedArtists_.empty()) {
        std::vector<int> rows;
        for (Artist* artist : selectedArtists_) {
            const auto found = rowOf.find(artist);
            if (found != rowOf.end())
                rows.push_back(found->second);
        }
        std::sort(rows.begin(), rows.end());
        selectRecordRows(1, rows, true);
        collectSelectedArtists(selectedArtists_);
    } else if (all) {
        selectRecordRows(1, {0}, true);
    }
}

void BrowsePanes::applyArtistSelection(bool show, bool refillAlbums)
{
    std::lock_guard lock(client_.viewMutex());
    const bool allAlbums = paneStates_[2].isSelected(0);
    collectSelectedArtists(selectedArtists_);
    const std::vector<Artist*>& artists =
        paneStates_[1].isSelected(0) ? artistRows_ : selectedArtists_;
    collectAlbumsOfArtists(artists, albumRows_);
    artistSource_ = std::make_unique<ArtistListSource>(artists);
    const size_t expectedRows = albumRows_.empty() ? 0 : albumRows_.size() + 1;
    if (refillAlbums || paneStates_[2].selected.size() != expectedRows) {
        GuardScope scope(paneStates_[2].guard);
        fillAlbumPane();
    }
    if (!selectedAlbums_.empty())
        selectRecordRows(2, albumRowsOf(albumRows_, selectedAlbums_), true);
    else if (allAlbums)
        selectRecordRows(2, {0}, true);
    collectSelectedAlbums(selectedAlbums_);
    if (show) {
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
    if (paneStates_[2].isSelected(0)) {
        source = std::make_unique<AlbumListSource>(albumRows_);
    } else if (selectedAlbums_.empty()) {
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
    GuardScope scope(paneStates_[2].guard);
    if (artistSource_)
        artistSource_->collectAlbums(client_, albumRows_);
    else
        albumRows_.clear();
    fillAlbumPane();
    if (artistSource_ && !selectedAlbums_.empty())
        selectRecordRows(2, albumRowsOf(albumRows_, selectedAlbums_), true);
}

void BrowsePanes::clearArtistsAndAlbums()
{
    std::lock_guard lock(client_.viewMutex());
    GuardScope albumGuard(paneStates_[2].guard);
    albumRows_.clear();
    fillAlbumPane();
    artistSource_.reset();
    selectedAlbums_.clear();
    GuardScope artistGuard(paneStates_[1].guard);
    std::fill(paneStates_[1].selected.begin(), paneStates_[1].selected.end(), 0);
    notifyPane(1, -1);
    selectedArtists_.clear();
}

void BrowsePanes::setArtistRows(std::vector<Artist*> artists)
{
    {
        std::lock_guard lock(client_.viewMutex());
        artistRows_ = std::move(artists);
        paneStates_[1].reset(artistRows_.size() + 1);
    }
    if (client_.view())
        client_.view()->listReset(ViewList::Artists, static_cast<int>(artistRows_.size()) + 1);
}

void BrowsePanes::selectPaneRows(int pane, const std::vector<int>& rows)
{
    if (pane < 0 || pane > 2)
        return;
    {
        std::lock_guard lock(client_.viewMutex());
        ListViewState& state = paneStates_[pane];
        std::fill(state.selected.begin(), state.selected.end(), 0);
        for (int row : rows)
            state.select(row, true);
        if (pane == 1) {
            selectedArtists_.clear();
            for (int row : rows) {
                if (row >= 1 && static_cast<size_t>(row) <= artistRows_.size())
                    selectedArtists_.push_back(artistRows_[static_cast<size_t>(row) - 1]);
            }
        }
    }
    if (client_.view())
        client_.view()->listSelectionChanged(static_cast<ViewList>(pane), -1);
}

bool BrowsePanes::isAllArtistsSelected() const
{
    return paneStates_[1].isSelected(0);
}

bool BrowsePanes::isArtistRowSelected(const Artist* artist) const
{
    const auto found = std::find(artistRows_.begin(), artistRows_.end(), artist);
    if (found == artistRows_.end())
        return false;
    return paneStates_[1].isSelected(static_cast<int>(found - artistRows_.begin()) + 1);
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
    rows.erase(found);
    bool wasSelected = false;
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
    if (artistSource_)
        artistSource_->forget(gone);
    switch (gone.kind()) {
    case GoneRecord::Kind::Genre: {
        changed.panes[0] = true;
        const std::optional<bool> wasSelected = eraseRow(genreRows_, paneStates_[0], gone.genre());
        if (!wasSelected)
            break;
        // The genre pane is never left without a selection.
        std::vector<uint8_t>& selected = paneStates_[0].selected;
        if (!selected.empty() && std::find(selected.begin(), selected.end(), 1) == selected.end())
            selected[0] = 1;
        if (*wasSelected)
            rebuildSelectedGenreFilter();
        break;
    }
    case GoneRecord::Kind::Artist:
        changed.panes[1] = true;
        eraseRow(artistRows_, paneStates_[1], gone.artist());
        std::erase(selectedArtists_, gone.artist());
        break;
    case GoneRecord::Kind::Album:
        changed.panes[2] = true;
        eraseRow(albumRows_, paneStates_[2], gone.album());
        std::erase(selectedAlbums_, gone.album());
        break;
    case GoneRecord::Kind::Library:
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
    artistSource_.reset();
}

void BrowsePanes::unselectAll(int pane)
{
    {
        std::lock_guard lock(client_.viewMutex());
        GuardScope scope(paneStates_[pane].guard);
        std::fill(paneStates_[pane].selected.begin(), paneStates_[pane].selected.end(), 0);
    }
    if (pane == 1)
        selectedArtists_.clear();
    else if (pane == 2)
        selectedAlbums_.clear();
}

void BrowsePanes::unselectAllRow(int pane)
{
    std::lock_guard lock(client_.viewMutex());
    GuardScope scope(paneStates_[pane].guard);
    paneStates_[pane].select(0, false);
}

} // namespace sonavix
