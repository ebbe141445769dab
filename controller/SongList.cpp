// The song list of MusicClient: its rows and cells, filling and sorting, its columns and their
// widths.
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "library/Library.h"
#include "library/SongField.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"
#include "platform/Locale.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <unordered_set>

namespace sonavix {

namespace {

// The room a cell keeps free of text.
constexpr int kCellMargin = 15;

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text without the middle (n - keep) units, "..." in their place; never splits a pair.
std::u16string cutMiddle(const std::u16string& text, size_t dropped)
{
    const size_t n = text.size();
    size_t head = (n - dropped) / 2;
    size_t tail = (n + dropped) / 2;
    if (head > 0 && isHighSurrogate(text[head - 1]))
        --head;
    if (tail < n && isLowSurrogate(text[tail]))
        ++tail;
    return text.substr(0, head) + u"..." + text.substr(tail);
}

} // namespace

std::u16string cutFileCell(const std::u16string& text, int room, const ClientView& view)
{
    if (room >= view.textWidth(ViewFont::List, text))
        return text;
    const int average = view.averageCharWidth(ViewFont::List);
    size_t lo = 0;
    size_t hi = text.size();
    std::u16string candidate;
    for (;;) {
        const size_t d = (lo + hi) / 2;
        candidate = cutMiddle(text, d);
        const int width = view.textWidth(ViewFont::List, candidate);
        if (width < room - average) {
            // Too much was dropped.
            if (d == lo || d - lo == 1)
                break;
            hi = d;
        } else if (width <= room) {
            break;
        } else {
            if (d == hi || hi - d == 1)
                break;
            lo = d;
        }
    }
    return candidate;
}

int MusicClient::songRowCount() const
{
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    return static_cast<int>(songRows_.size());
}

Song* MusicClient::songAtRow(int row) const
{
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    if (row < 0 || static_cast<size_t>(row) >= songRows_.size())
        return nullptr;
    return songRows_[static_cast<size_t>(row)];
}

std::vector<Song*> MusicClient::songRows() const
{
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    return songRows_;
}

std::u16string MusicClient::getField(int row, int column) const
{
    try {
        settleRemovedSongs();
        std::lock_guard lock(viewMutex_);
        if (row < 0 || static_cast<size_t>(row) >= songRows_.size() || column < 0 ||
            column >= static_cast<int>(columnKinds_.size()))
            return {};
        const Song& song = *songRows_[static_cast<size_t>(row)];
        const int kind = columnKinds_[static_cast<size_t>(column)];
        std::u16string text = songFieldText(song, kind, true);
        const int width = static_cast<size_t>(column) < columnWidths_.size()
                              ? columnWidths_[static_cast<size_t>(column)]
                              : 0;
        const int room = width - kCellMargin;
        if (kind == kFieldFile && view_)
            return cutFileCell(text, room, *view_);
        if ((kind == kFieldDateAdded || kind == kFieldLastModified) && view_ &&
            room < view_->textWidth(ViewFont::List, text))
            return songFieldText(song, kind, false);
        return text;
    } catch (...) {
        logTrappedException(u"getField");
        return {};
    }
}

void MusicClient::insertSongListColumns(int width)
{
    std::lock_guard lock(viewMutex_);
    const int count = static_cast<int>(columnKinds_.size());
    columnWidths_.assign(columnKinds_.size(), count > 0 ? width / count : 0);
    if (view_)
        view_->songColumnsChanged();
}

void MusicClient::rebuildSongListColumns(int)
{
    {
        std::lock_guard lock(viewMutex_);
        columnWidths_.assign(columnKinds_.size(), 50);
        if (sortColumn_ >= static_cast<int>(columnKinds_.size()))
            sortColumn_ = -1;
    }
    if (view_)
        view_->songColumnsChanged();
}

void MusicClient::setColumnKinds(std::vector<int> kinds)
{
    const int oldCount = columnCount();
    {
        std::lock_guard lock(viewMutex_);
        std::erase_if(kinds, [](int kind) { return kind < 0 || kind >= kColumnKindCount; });
        columnKinds_ = std::move(kinds);
    }
    rebuildSongListColumns(oldCount);
    fitSongListColumns(true);
}

bool MusicClient::columnIsRightAligned(int column) const
{
    if (column < 0 || column >= columnCount())
        return false;
    return columnKindInfo(columnKinds_[static_cast<size_t>(column)]).rightAligned;
}

std::u16string MusicClient::columnTitle(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return loadString(columnTitleId(columnKinds_[static_cast<size_t>(column)]));
}

bool MusicClient::columnsIncludeFile() const
{
    return std::find(columnKinds_.begin(), columnKinds_.end(), kFieldFile) != columnKinds_.end();
}

void MusicClient::notifySongListReset()
{
    if (view_) {
        view_->listReset(ViewList::Songs, static_cast<int>(songRows_.size()));
        view_->listSelectionChanged(ViewList::Songs, -1);
    }
}

void MusicClient::resetSongListItems()
{
    {
        std::lock_guard lock(viewMutex_);
        songState_.reset(songRows_.size());
    }
    notifySongListReset();
    fitSongListColumns(false);
}

void MusicClient::setSongList(const std::vector<Song*>& songs, std::u16string_view title)
{
    settleRemovedSongs();
    const std::vector<Song*> previous = collectSelectedSongs();
    if (songs.empty() && !shownPlaylist_) {
        setListCaption({}, {});
        {
            std::lock_guard lock(viewMutex_);
            songRows_.clear();
            songState_.guard = true;
        }
        resetSongListItems();
        songState_.guard = false;
        updateCommandStates();
        return;
    }
    {
        std::lock_guard lock(viewMutex_);
        songRows_ = songs;
    }
    resetSongListItems();
    setListCaption(title, formatDuration(songs));
    int first = -1;
    {
        std::lock_guard lock(viewMutex_);
        const std::unordered_set<const Song*> wanted(previous.begin(), previous.end());
        songState_.guard = true;
        for (size_t i = 0; i < songRows_.size(); ++i) {
            if (wanted.count(songRows_[i])) {
                songState_.select(static_cast<int>(i), true);
                if (first < 0)
                    first = static_cast<int>(i);
            }
        }
        songState_.guard = false;
    }
    if (view_) {
        if (first >= 0)
            view_->listSelectionChanged(ViewList::Songs, first);
    }
    updateCommandStates();
}

std::u16string MusicClient::formatDuration(const std::vector<Song*>& songs) const
{
    int64_t seconds = 0;
    int64_t bytes = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
        // The records lie apart in memory: ask for the coming ones early.
        if (i + 16 < songs.size())
            __builtin_prefetch(songs[i + 16]);
        seconds += songs[i]->seconds;
        bytes += songs[i]->fileSize();
    }
    const int64_t n = static_cast<int64_t>(songs.size());
    std::u16string text = formatInteger(static_cast<int32_t>(n)) + u" " +
                          (n == 1 ? texts::song.text() : texts::songs.text()) + u", ";
    const int64_t mebibytes = bytes / 1048576;
    if (mebibytes <= 1024) {
        text += formatInteger(static_cast<int32_t>(mebibytes)) + texts::megabytes.text() + u", ";
    } else {
        text += formatInteger(static_cast<int32_t>(mebibytes / 1024));
        const int64_t tenth = ((mebibytes % 1024) * 10) / 1024;
        if (tenth != 0)
            text += decimalSeparator(uiLanguage()) + formatText(u"%d", tenth);
        text += texts::gigabytes.text() + u", ";
    }
    const int64_t minutes = seconds / 60;
    if (minutes <= 60)
        text += formatText(u"%ld %s", minutes, texts::minutes.text());
    else
        text += formatInteger(static_cast<int32_t>(minutes / 60)) +
                formatText(u":%02ld %s", minutes % 60, texts::hours.text());
    return text;
}

void MusicClient::onHeaderClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    const std::vector<Song*> previous = collectSelectedSongs();
    {
        std::lock_guard lock(viewMutex_);
        const int kind = columnKinds_[static_cast<size_t>(column)];
        const bool ascending = sortAscending_;
        sortSongsByColumn(songRows_, kind, ascending);
        const std::unordered_set<const Song*> wanted(previous.begin(), previous.end());
        songState_.selected.assign(songRows_.size(), 0);
        songState_.guard = true;
        for (size_t i = 0; i < songRows_.size(); ++i) {
            if (wanted.count(songRows_[i]))
                songState_.selected[i] = 1;
        }
        songState_.guard = false;
    }
    if (view_) {
        view_->listRedraw(ViewList::Songs);
        view_->listSelectionChanged(ViewList::Songs, -1);
    }
}

void MusicClient::redrawSongList()
{
    if (view_)
        view_->listRedraw(ViewList::Songs);
}

void MusicClient::selectSongRows(const std::vector<int>& rows)
{
    {
        std::lock_guard lock(viewMutex_);
        songState_.selected.assign(songRows_.size(), 0);
        for (int row : rows)
            songState_.select(row, true);
    }
    if (view_)
        view_->listSelectionChanged(ViewList::Songs, -1);
    updateCommandStates();
}

std::vector<int> MusicClient::selectedSongRows() const
{
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    return songState_.selectedRows();
}

std::vector<Song*> MusicClient::collectSelectedSongs() const
{
    settleRemovedSongs();
    std::lock_guard lock(viewMutex_);
    std::vector<Song*> songs;
    for (size_t i = 0; i < songRows_.size() && i < songState_.selected.size(); ++i) {
        if (songState_.selected[i])
            songs.push_back(songRows_[i]);
    }
    return songs;
}

// Column widths.

void MusicClient::applyColumnWidths(const std::vector<int>& widths)
{
    applyingWidths_ = true;
    for (size_t i = 0; i < widths.size() && i < columnWidths_.size(); ++i) {
        // The list's header keeps 16-bit widths.
        const int width = static_cast<int16_t>(widths[i]);
        if (columnWidths_[i] == width)
            continue;
        columnWidths_[i] = width;
        if (view_)
            view_->songColumnWidthChanged(static_cast<int>(i), width);
    }
    applyingWidths_ = false;
}

void MusicClient::fitSongListColumns(bool force)
{
    if (applyingWidths_ || !view_)
        return;
    const int width = view_->songListOuterWidth();
    if (width == 0 || (width == lastFitWidth_ && !force))
        return;
    lastFitWidth_ = width;
    std::lock_guard lock(viewMutex_);
    if (const auto widths = fitColumnWidths(columnKinds_, columnWidths_, width, columnLimits_))
        applyColumnWidths(*widths);
}

void MusicClient::measureColumnTitles()
{
    if (!view_)
        return;
    std::lock_guard lock(viewMutex_);
    std::vector<int> widths = columnWidths_;
    for (size_t i = 0; i < columnKinds_.size() && i < widths.size(); ++i) {
        const int kind = columnKinds_[i];
        if (!columnLimits_.isFixed(kind))
            continue;
        const int width = view_->textWidth(ViewFont::List, loadString(columnTitleId(kind))) +
                          view_->sortMarkerWidth() + 8;
        columnLimits_.set(kind, width, width);
        widths[i] = width;
    }
    applyColumnWidths(widths);
}

void MusicClient::restoreColumnWidths()
{
    if (savedColumnWidths_.empty())
        return;
    std::vector<int> widths;
    {
        std::lock_guard lock(viewMutex_);
        widths = columnWidths_;
        for (size_t i = 0; i < widths.size() && i < savedColumnWidths_.size(); ++i)
            widths[i] = savedColumnWidths_[i];
        applyColumnWidths(widths);
    }
    savedColumnWidths_.clear();
}

bool MusicClient::isColumnWidthRejected(int column, int width) const
{
    if (column < 0 || column >= columnCount())
        return true;
    return columnLimits_.rejects(columnKinds_[static_cast<size_t>(column)], width);
}

void MusicClient::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount() || isColumnWidthRejected(column, width))
        return;
    std::lock_guard lock(viewMutex_);
    columnWidths_[static_cast<size_t>(column)] = width;
}

// The list source and the panes.

void MusicClient::setListSource(std::unique_ptr<ListSource> source)
{
    std::lock_guard lock(viewMutex_);
    listSource_ = std::move(source);
}

void MusicClient::setArtistRows(std::vector<Artist*> artists)
{
    {
        std::lock_guard lock(viewMutex_);
        artistRows_ = std::move(artists);
        paneStates_[1].reset(artistRows_.size() + 1);
    }
    if (view_)
        view_->listReset(ViewList::Artists, static_cast<int>(artistRows_.size()) + 1);
}

void MusicClient::selectPaneRows(int pane, const std::vector<int>& rows)
{
    if (pane < 0 || pane > 2)
        return;
    {
        std::lock_guard lock(viewMutex_);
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
    if (view_)
        view_->listSelectionChanged(static_cast<ViewList>(pane), -1);
}

bool MusicClient::isAllArtistsSelected() const
{
    return paneStates_[1].isSelected(0);
}

bool MusicClient::isArtistRowSelected(const Artist* artist) const
{
    const auto found = std::find(artistRows_.begin(), artistRows_.end(), artist);
    if (found == artistRows_.end())
        return false;
    return paneStates_[1].isSelected(static_cast<int>(found - artistRows_.begin()) + 1);
}

void MusicClient::showSearchResults(const SearchResults& results)
{
    settleRemovedSongs();
    {
        std::lock_guard lock(viewMutex_);
        searchResults_ = results;
    }
    if (dialogs_)
        dialogs_->showSearchResults(results);
}

} // namespace sonavix
