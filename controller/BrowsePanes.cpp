// The browse panes of MusicClient: filling them, the chain of selection handlers from genres
// to artists to albums, the shown list source and the main buttons' states.
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PaneRows.h"
#include "controller/PostedMessageQueue.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/NameRules.h"
#include "library/records/MusicSource.h"
#include "library/text/LocaleFormat.h"

#include <algorithm>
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

int MusicClient::paneRowCount(int pane) const
{
    std::lock_guard lock(viewMutex_);
    return static_cast<int>(paneStates_[pane].selected.size());
}

std::u16string MusicClient::paneRowText(int pane, int row) const
{
    std::lock_guard lock(viewMutex_);
    if (row < 0 || row >= static_cast<int>(paneStates_[pane].selected.size()))
        return {};
    const size_t count = pane == 0   ? genreRows_.size()
                         : pane == 1 ? artistRows_.size()
                                     : albumRows_.size();
    if (row == 0)
        return paneAllRowText(pane, count,
                              static_cast<int>(settings.library.artistViewMode.load()));
    const size_t index = static_cast<size_t>(row) - 1;
    if (index >= count)
        return {};
    if (pane == 0)
        return genreRows_[index]->name;
    if (pane == 1)
        return artistRows_[index]->name;
    return albumRows_[index]->name;
}

void MusicClient::notifyPane(int pane, int scrollTo)
{
    if (view_)
        view_->listSelectionChanged(kPaneLists[pane], scrollTo);
}

void MusicClient::fillPane(int pane)
{
    int rows = 0;
    {
        std::lock_guard lock(viewMutex_);
        const size_t count = pane == 0   ? genreRows_.size()
                             : pane == 1 ? artistRows_.size()
                                         : albumRows_.size();
        GuardScope guard(paneStates_[pane].guard);
        // An empty artist or album pane shows no "All" row either.
        paneStates_[pane].reset(pane != 0 && count == 0 ? 0 : count + 1);
        rows = static_cast<int>(paneStates_[pane].selected.size());
        int widest = 0;
        if (view_) {
            for (int row = 0; row < rows; ++row)
                widest = std::max(widest, view_->textWidth(ViewFont::Pane, paneRowText(pane, row)));
        }
        paneWidths_[pane] = widest + 10;
    }
    if (view_)
        view_->listReset(kPaneLists[pane], rows);
}

void MusicClient::fillGenrePane(bool keepSelection)
{
    std::vector<Genre*> previous;
    {
        std::lock_guard lock(viewMutex_);
        if (keepSelection)
            collectSelectedGenres(previous);
        genreRows_.clear();
        if (shownLibrary_) {
            for (size_t i = 0; i < shownLibrary_->genreCount(); ++i) {
                Genre* genre = shownLibrary_->genreAt(i);
                if (!genre->hidden)
                    genreRows_.push_back(genre);
            }
        }
        std::stable_sort(genreRows_.begin(), genreRows_.end(), [](const Genre* a, const Genre* b) {
            return compareRecordNames(a->name, b->name);
        });
    }
    fillPane(0);
    std::vector<int> rows;
    {
        std::lock_guard lock(viewMutex_);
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

void MusicClient::fillArtistPane()
{
    fillPane(1);
}

void MusicClient::fillAlbumPane()
{
    fillPane(2);
}

void MusicClient::selectRecordRows(int pane, const std::vector<int>& rows, bool guard)
{
    if (rows.empty())
        return;
    {
        std::lock_guard lock(viewMutex_);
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

void MusicClient::clickPaneRow(int pane, int row, bool withCtrl, bool withShift)
{
    {
        std::lock_guard lock(viewMutex_);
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

void MusicClient::onPaneChanged(int pane, bool withCtrl, bool withShift)
{
    if (pane == 0)
        onGenrePaneChanged(withCtrl, withShift);
    else if (pane == 1)
        onArtistPaneChanged(withCtrl, withShift);
    else
        onAlbumPaneChanged(withCtrl, withShift);
}

void MusicClient::keepAllExclusive(int pane, bool withCtrl, bool withShift)
{
    bool changed = false;
    {
        std::lock_guard lock(viewMutex_);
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

void MusicClient::rebuildSelectedGenreFilter()
{
    std::vector<Genre*> genres;
    collectSelectedGenres(genres);
    if (!selectedGenreFilter_)
        selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
    selectedGenreFilter_->assign(std::move(genres));
}

void MusicClient::onGenrePaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[0].guard || refreshRunning() || shownPlaylist_)
        return;
    std::lock_guard lock(viewMutex_);
    keepAllExclusive(0, withCtrl, withShift);
    rebuildSelectedGenreFilter();
    applyGenreSelection();
    if (paneStates_[1].isSelected(0)) {
        applyArtistSelection(true, true);
    } else {
        refreshListSource();
        pushHistory();
    }
    updateRecommendCommand();
}

void MusicClient::onArtistPaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[1].guard)
        return;
    std::lock_guard lock(viewMutex_);
    keepAllExclusive(1, withCtrl, withShift);
    applyArtistSelection(true, true);
    updateRecommendCommand();
}

void MusicClient::onAlbumPaneChanged(bool withCtrl, bool withShift)
{
    if (paneStates_[2].guard)
        return;
    std::lock_guard lock(viewMutex_);
    keepAllExclusive(2, withCtrl, withShift);
    applyAlbumSelection(false);
    updateRecommendCommand();
}

void MusicClient::applyGenreSelection()
{
    std::lock_guard lock(viewMutex_);
    const bool all = paneStates_[1].isSelected(0);
    std::vector<Artist*> newRows;
    if (shownLibrary_) {
        newRows.reserve(shownLibrary_->artistCount());
        for (size_t i = 0; i < shownLibrary_->artistCount(); ++i) {
            Artist* artist = shownLibrary_->artistAt(i);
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

void MusicClient::applyArtistSelection(bool show, bool refillAlbums)
{
    std::lock_guard lock(viewMutex_);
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
            showListSource(artistSource_->clone(), true);
    }
}

void MusicClient::applyAlbumSelection(bool refillAlbums)
{
    std::lock_guard lock(viewMutex_);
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
    showListSource(std::move(source), true);
}

// The shown list.

void MusicClient::showListSource(std::unique_ptr<ListSource> source, bool resetSort)
{
    settleRemovedSongs();
    std::vector<Song*> songs;
    std::u16string title;
    {
        std::lock_guard lock(viewMutex_);
        if (resetSort) {
            sortColumn_ = -1;
            sortAscending_ = true;
        }
        listSource_ = std::move(source);
        if (listSource_) {
            listSource_->collectSongs(*this, songs);
            title = listSource_->title();
        }
    }
    setSongList(songs, title);
    pushHistory();
}

void MusicClient::showNamedList(std::vector<Song*> songs, bool listFlag, std::u16string name,
                                bool duplicatesFlag)
{
    settleRemovedSongs();
    auto source = std::make_unique<SongListSource>(std::move(name), std::move(songs));
    source->flag = listFlag;
    source->duplicatesFlag = duplicatesFlag;
    {
        std::lock_guard lock(viewMutex_);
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
    showListSource(std::move(source), true);
}

void MusicClient::refillAlbumRowsKeepingSelection()
{
    std::lock_guard lock(viewMutex_);
    GuardScope scope(paneStates_[2].guard);
    if (artistSource_)
        artistSource_->collectAlbums(*this, albumRows_);
    else
        albumRows_.clear();
    fillAlbumPane();
    if (artistSource_ && !selectedAlbums_.empty())
        selectRecordRows(2, albumRowsOf(albumRows_, selectedAlbums_), true);
}

void MusicClient::refreshListSource()
{
    settleRemovedSongs();
    std::vector<Song*> songs;
    std::u16string title;
    bool shown = false;
    {
        std::lock_guard lock(viewMutex_);
        sortColumn_ = -1;
        sortAscending_ = true;
        if (listSource_) {
            listSource_->collectSongs(*this, songs);
            title = listSource_->title();
            shown = true;
        }
    }
    if (shown)
        setSongList(songs, title);
    refillAlbumRowsKeepingSelection();
}

// The main buttons.

bool MusicClient::isCommandEnabled(MainButton button) const
{
    return commandEnabled_[static_cast<size_t>(buttonIndex(button))];
}

void MusicClient::enableCommand(MainButton button, bool enabled)
{
    bool& current = commandEnabled_[static_cast<size_t>(buttonIndex(button))];
    if (current == enabled)
        return;
    current = enabled;
    if (isUiThread()) {
        if (view_)
            view_->commandStatesChanged();
    } else {
        queue_.post([this] {
            if (view_)
                view_->commandStatesChanged();
        });
    }
}

void MusicClient::updateCommandStates()
{
    if (songState_.guard)
        return;
    const std::vector<Song*> rows = songRows();
    enableCommand(MainButton::Play, !rows.empty());
    enableCommand(MainButton::AudioTron, !rows.empty());
    enableCommand(MainButton::Shuffle, rows.size() > 1);
    enableCommand(MainButton::NewMix, std::any_of(rows.begin(), rows.end(), [](const Song* song) {
                      return song->isAnalysed();
                  }));
    updateRecommendCommand();
    if (view_ && view_->treeShown() && view_->pictureShown()) {
        const std::vector<Song*> selected = collectSelectedSongs();
        setSongImage(selected.empty() ? nullptr : selected.front());
    }
    replayDeferredWatchMessages();
}

void MusicClient::updateRecommendCommand()
{
    const std::vector<Song*> selected = collectSelectedSongs();
    const std::optional<FoundMusicSource> source = findMusicSource(recommendSourceId);
    bool enabled = false;
    if (!selected.empty() && source && source->source.flag) {
        enabled = std::any_of(selected.begin(), selected.end(),
                              [](const Song* song) { return song->isAnalysed(); });
    } else if (view_ && view_->panesShown()) {
        std::lock_guard lock(viewMutex_);
        if (!selectedAlbums_.empty()) {
            enabled = std::any_of(selectedAlbums_.begin(), selectedAlbums_.end(),
                                  [](const Album* album) { return album->profile() != nullptr; });
        } else {
            enabled = std::any_of(selectedArtists_.begin(), selectedArtists_.end(),
                                  [](const Artist* artist) {
                                      return !equalsCaseBlind(artist->name, u"Various Artists") &&
                                             artist->currentProfile() != nullptr;
                                  });
        }
    }
    enableCommand(MainButton::Crateful, enabled);
}

} // namespace sonavix
