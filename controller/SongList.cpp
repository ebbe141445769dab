// The song list: its rows and cells, filling and sorting, its columns and their widths, the
// shown list source, the captions and the status line.
#include "controller/SongList.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/GoneRecord.h"
#include "controller/History.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SourceTree.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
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
    // A cut that falls inside a surrogate pair moves outwards, so the whole pair goes and one unit
    // more than asked is dropped on that side.
    if (head > 0 && isHighSurrogate(text[head - 1]))
        --head;
    if (tail < n && isLowSurrogate(text[tail]))
        ++tail;
    return text.substr(0, head) + u"..." + text.substr(tail);
}

} // namespace

// Bisects on the number of units dropped, since dropping more makes the text narrower. With 20
// units and dots of 10 pixels each, an average of 10 and a room of 150, it tries 10 dropped (130,
// too narrow), 5 (180, too wide), 7 (160, too wide), then 8 (150) and stops.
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
        // A candidate is good enough when it fits and leaves at most one average character of room
        // unused. Without this tolerance the search would go on for gains too small to show.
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

SongList::SongList(MusicClient& client) : client_(client) {}

SongList::~SongList() = default;

// The columns, the sort and the captions stay as they are, and the window is not told; a caller
// that wants it to repaint must see to that itself.
void SongList::clear()
{
    std::lock_guard lock(client_.viewMutex());
    songRows_.clear();
    songState_.reset(0);
    listSource_.reset();
    shownPlaylist_ = nullptr;
    searchResults_ = {};
}

int SongList::songRowCount() const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    return static_cast<int>(songRows_.size());
}

Song* SongList::songAtRow(int row) const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    // A row number may be out of date by the time it arrives, as rows can be dropped in between,
    // so one outside the list gives null and callers must check for it.
    if (row < 0 || static_cast<size_t>(row) >= songRows_.size())
        return nullptr;
    return songRows_[static_cast<size_t>(row)];
}

std::vector<Song*> SongList::songRows() const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    // A copy made under the lock, so callers can walk it while the list changes. The songs
    // themselves are not copied: the pointers are only as good as the records behind them.
    return songRows_;
}

std::u16string SongList::getField(int row, int column) const
{
    // An exception while building a cell is logged and the cell stays empty, so that one bad cell
    // does not break the painting of the list.
    try {
        client_.settleRemovedSongs();
        std::lock_guard lock(client_.viewMutex());
        if (row < 0 || static_cast<size_t>(row) >= songRows_.size() || column < 0 ||
            column >= static_cast<int>(columnKinds_.size()))
            return {};
        const Song& song = *songRows_[static_cast<size_t>(row)];
        const int kind = columnKinds_[static_cast<size_t>(column)];
        std::u16string text =
            songFieldText(song, kind, true, client_.settings.library.musicSources);
        // The widths can be fewer than the kinds, for instance before insertSongListColumns has
        // first run. A missing width counts as 0, which makes the room negative.
        const int width = static_cast<size_t>(column) < columnWidths_.size()
                              ? columnWidths_[static_cast<size_t>(column)]
                              : 0;
        const int room = width - kCellMargin;
        // A path says most at its start and its end, so the File column is cut in the middle.
        // Without a view nothing can be measured and the full text is returned.
        if (kind == fieldNumber(SongField::File) && client_.view())
            return cutFileCell(text, room, *client_.view());
        // A date that does not fit is formatted again with the flag off instead of being cut. This
        // second text is not measured.
        if ((kind == fieldNumber(SongField::DateAdded) ||
             kind == fieldNumber(SongField::LastModified)) &&
            client_.view() && room < client_.view()->textWidth(ViewFont::List, text))
            return songFieldText(song, kind, false, client_.settings.library.musicSources);
        return text;
    } catch (...) {
        logTrappedException(u"getField");
        return {};
    }
}

void SongList::insertSongListColumns(int width)
{
    std::lock_guard lock(client_.viewMutex());
    const int count = static_cast<int>(columnKinds_.size());
    // Integer division: 4 columns in 402 pixels get 100 each and 2 pixels stay unused. The test on
    // count avoids a division by zero when there are no columns.
    columnWidths_.assign(columnKinds_.size(), count > 0 ? width / count : 0);
    if (client_.view())
        client_.view()->songColumnsChanged();
}

void SongList::rebuildSongListColumns(int)
{
    {
        std::lock_guard lock(client_.viewMutex());
        // The 50 pixels are only a starting width; setColumnKinds has the columns fitted to the
        // list right afterwards.
        columnWidths_.assign(columnKinds_.size(), 50);
        // The sort column is an index into the kinds, so one past the end of a shorter set must
        // not survive.
        if (sortColumn_ >= static_cast<int>(columnKinds_.size()))
            sortColumn_ = -1;
    }
    if (client_.view())
        client_.view()->songColumnsChanged();
}

void SongList::setColumnKinds(std::vector<int> kinds)
{
    const int oldCount = columnCount();
    {
        std::lock_guard lock(client_.viewMutex());
        // Kinds outside the known range are removed here because columnTitle and
        // columnIsRightAligned look the kind up without testing it again.
        std::erase_if(kinds, [](int kind) { return kind < 0 || kind >= kColumnKindCount; });
        columnKinds_ = std::move(kinds);
    }
    rebuildSongListColumns(oldCount);
    // Forced, because the list itself is as wide as before and the fit would otherwise return
    // early on lastFitWidth_, leaving the starting widths in place.
    fitSongListColumns(true);
}

bool SongList::columnIsRightAligned(int column) const
{
    if (column < 0 || column >= columnCount())
        return false;
    return columnKindInfo(columnKinds_[static_cast<size_t>(column)]).rightAligned;
}

std::u16string SongList::columnTitle(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return loadString(columnTitleId(columnKinds_[static_cast<size_t>(column)]));
}

bool SongList::columnsIncludeFile() const
{
    return std::find(columnKinds_.begin(), columnKinds_.end(), fieldNumber(SongField::File)) !=
           columnKinds_.end();
}

void SongList::notifySongListReset()
{
    if (client_.view()) {
        client_.view()->listReset(ViewList::Songs, static_cast<int>(songRows_.size()));
        client_.view()->listSelectionChanged(ViewList::Songs, -1);
    }
}

// The selection state is sized to the new rows before the window hears of them, so a window that
// asks back at once finds both in step. Call it after songRows_ has been replaced.
void SongList::resetSongListItems()
{
    {
        std::lock_guard lock(client_.viewMutex());
        songState_.reset(songRows_.size());
    }
    notifySongListReset();
    fitSongListColumns(false);
}

void SongList::setSongList(const std::vector<Song*>& songs, std::u16string_view title)
{
    client_.settleRemovedSongs();
    // The selection is kept as songs, not as row numbers, and must be taken before the rows are
    // replaced. Songs that are also in the new list are selected again further down.
    const std::vector<Song*> previous = collectSelectedSongs();
    // An empty list without a playlist clears the captions. An empty shown playlist takes the
    // normal way instead, so its title and a count of 0 songs still appear.
    if (songs.empty() && !shownPlaylist_) {
        setListCaption({}, {});
        {
            std::lock_guard lock(client_.viewMutex());
            songRows_.clear();
            // The guard stays set through resetSongListItems, whose notices reach the window, so
            // selectionGuarded can tell that this change of selection does not come from the user.
            songState_.guard = true;
        }
        resetSongListItems();
        songState_.guard = false;
        client_.buttons().updateCommandStates();
        return;
    }
    {
        std::lock_guard lock(client_.viewMutex());
        songRows_ = songs;
    }
    // Must come before the selection is restored: it resets the selection state to the new number
    // of rows and would wipe whatever was selected earlier.
    resetSongListItems();
    setListCaption(title, formatDuration(songs));
    int first = -1;
    {
        std::lock_guard lock(client_.viewMutex());
        const std::unordered_set<const Song*> wanted(previous.begin(), previous.end());
        songState_.guard = true;
        for (size_t i = 0; i < songRows_.size(); ++i) {
            // A song listed in several rows is selected in each of them, even if only one of its
            // rows was selected before.
            if (wanted.count(songRows_[i])) {
                songState_.select(static_cast<int>(i), true);
                if (first < 0)
                    first = static_cast<int>(i);
            }
        }
        songState_.guard = false;
    }
    if (client_.view()) {
        if (first >= 0)
            client_.view()->listSelectionChanged(ViewList::Songs, first);
    }
    client_.buttons().updateCommandStates();
}

// Builds the caption's summary: the number of songs, their size and their playing time. Sizes and
// times are rounded down, and an empty list gives zeros.
std::u16string SongList::formatDuration(const std::vector<Song*>& songs) const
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
    // Exactly 1024 still shows as megabytes. Above that, 1536 gives 1 and a tenth of 512 * 10 /
    // 1024 = 5, so 1.5; 1030 gives a tenth of 0, and the decimal part is left out.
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
    // Up to and including 60 minutes only minutes are shown. 7500 seconds are 125 minutes and
    // appear as 2:05, the minutes padded to two digits.
    if (minutes <= 60)
        text += formatText(u"%ld %s", minutes, texts::minutes.text());
    else
        text += formatInteger(static_cast<int32_t>(minutes / 60)) +
                formatText(u":%02ld %s", minutes % 60, texts::hours.text());
    return text;
}

void SongList::onHeaderClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // A second click on the same column turns the order round; another column starts ascending.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    // Sorting moves songs to other rows, so the selected songs are remembered before it and their
    // new rows are marked after it.
    const std::vector<Song*> previous = collectSelectedSongs();
    {
        std::lock_guard lock(client_.viewMutex());
        const int kind = columnKinds_[static_cast<size_t>(column)];
        const bool ascending = sortAscending_;
        sortSongsByColumn(songRows_, kind, ascending, client_.settings.library.musicSources);
        const std::unordered_set<const Song*> wanted(previous.begin(), previous.end());
        songState_.selected.assign(songRows_.size(), 0);
        songState_.guard = true;
        for (size_t i = 0; i < songRows_.size(); ++i) {
            if (wanted.count(songRows_[i]))
                songState_.selected[i] = 1;
        }
        songState_.guard = false;
    }
    // The number of rows is the same after a sort, so a redraw is enough and no list reset is
    // sent.
    if (client_.view()) {
        client_.view()->listRedraw(ViewList::Songs);
        client_.view()->listSelectionChanged(ViewList::Songs, -1);
    }
}

void SongList::redrawSongList()
{
    if (client_.view())
        client_.view()->listRedraw(ViewList::Songs);
}

void SongList::selectSongRows(const std::vector<int>& rows)
{
    {
        std::lock_guard lock(client_.viewMutex());
        // The given rows replace the earlier selection; an empty vector therefore deselects
        // everything.
        songState_.selected.assign(songRows_.size(), 0);
        for (int row : rows)
            songState_.select(row, true);
    }
    if (client_.view())
        client_.view()->listSelectionChanged(ViewList::Songs, -1);
    client_.buttons().updateCommandStates();
}

std::vector<int> SongList::selectedSongRows() const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    return songState_.selectedRows();
}

std::vector<Song*> SongList::collectSelectedSongs() const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    std::vector<Song*> songs;
    // Both sizes are tested because the rows can be replaced a moment before the selection state
    // is resized. A row without a selection entry counts as not selected. The songs come out in
    // row order.
    for (size_t i = 0; i < songRows_.size() && i < songState_.selected.size(); ++i) {
        if (songState_.selected[i])
            songs.push_back(songRows_[i]);
    }
    return songs;
}

// Column widths.

void SongList::applyColumnWidths(const std::vector<int>& widths)
{
    // The view may answer a width change by asking for a new fit; while this flag is set,
    // fitSongListColumns returns at once, which keeps the two from calling each other in a circle.
    applyingWidths_ = true;
    for (size_t i = 0; i < widths.size() && i < columnWidths_.size(); ++i) {
        // The list's header keeps 16-bit widths.
        const int width = static_cast<int16_t>(widths[i]);
        if (columnWidths_[i] == width)
            continue;
        columnWidths_[i] = width;
        if (client_.view())
            client_.view()->songColumnWidthChanged(static_cast<int>(i), width);
    }
    applyingWidths_ = false;
}

void SongList::fitSongListColumns(bool force)
{
    if (applyingWidths_ || !client_.view())
        return;
    const int width = client_.view()->songListOuterWidth();
    // A width of 0 is not remembered, so the first real width still leads to a fit. An unchanged
    // width is skipped unless forced, which leaves widths set by the user alone.
    if (width == 0 || (width == lastFitWidth_ && !force))
        return;
    lastFitWidth_ = width;
    std::lock_guard lock(client_.viewMutex());
    if (const auto widths = fitColumnWidths(columnKinds_, columnWidths_, width, columnLimits_))
        applyColumnWidths(*widths);
}

void SongList::measureColumnTitles()
{
    if (!client_.view())
        return;
    std::lock_guard lock(client_.viewMutex());
    std::vector<int> widths = columnWidths_;
    for (size_t i = 0; i < columnKinds_.size() && i < widths.size(); ++i) {
        const int kind = columnKinds_[i];
        if (!columnLimits_.isFixed(kind))
            continue;
        // A fixed column is as wide as its title, the sort marker and 8 pixels of space: 60 + 12 +
        // 8 gives 80. The same figure is set as both limits, so later fits have nothing to choose
        // for this kind.
        const int width =
            client_.view()->textWidth(ViewFont::List, loadString(columnTitleId(kind))) +
            client_.view()->sortMarkerWidth() + 8;
        columnLimits_.set(kind, width, width);
        widths[i] = width;
    }
    applyColumnWidths(widths);
}

// Applies the saved widths once: they are cleared afterwards, and a second call does nothing.
// Columns beyond the saved ones keep their current width, and columns that already have the saved
// width send no notice.
void SongList::restoreColumnWidths()
{
    if (savedColumnWidths_.empty())
        return;
    std::vector<int> widths;
    {
        std::lock_guard lock(client_.viewMutex());
        widths = columnWidths_;
        for (size_t i = 0; i < widths.size() && i < savedColumnWidths_.size(); ++i)
            widths[i] = savedColumnWidths_[i];
        applyColumnWidths(widths);
    }
    savedColumnWidths_.clear();
}

bool SongList::isColumnWidthRejected(int column, int width) const
{
    if (column < 0 || column >= columnCount())
        return true;
    return columnLimits_.rejects(columnKinds_[static_cast<size_t>(column)], width);
}

void SongList::setColumnWidth(int column, int width)
{
    // A refused width leaves the stored one as it was. An accepted one is not sent back to the
    // view, which already shows it.
    if (column < 0 || column >= columnCount() || isColumnWidthRejected(column, width))
        return;
    std::lock_guard lock(client_.viewMutex());
    columnWidths_[static_cast<size_t>(column)] = width;
}

// The list source and the panes.

void SongList::setListSource(std::unique_ptr<ListSource> source)
{
    std::lock_guard lock(client_.viewMutex());
    listSource_ = std::move(source);
}

void SongList::showSearchResults(const SearchResults& results)
{
    client_.settleRemovedSongs();
    {
        std::lock_guard lock(client_.viewMutex());
        searchResults_ = results;
    }
    if (client_.dialogs())
        client_.dialogs()->showSearchResults(results);
}

// The songs and the title are collected under the lock and shown after it is released. A null
// source leads to an empty list without a title. The history step comes last, when the new list is
// in place.
void SongList::showListSource(std::unique_ptr<ListSource> source, bool resetSort)
{
    client_.settleRemovedSongs();
    std::vector<Song*> songs;
    std::u16string title;
    {
        std::lock_guard lock(client_.viewMutex());
        if (resetSort) {
            sortColumn_ = -1;
            sortAscending_ = true;
        }
        listSource_ = std::move(source);
        if (listSource_) {
            listSource_->collectSongs(client_, songs);
            title = listSource_->title();
        }
    }
    setSongList(songs, title);
    client_.history().pushHistory();
}

void SongList::showNamedList(std::vector<Song*> songs, bool listFlag, std::u16string name,
                             bool duplicatesFlag)
{
    client_.settleRemovedSongs();
    auto source = std::make_unique<SongListSource>(std::move(name), std::move(songs));
    source->flag = listFlag;
    source->duplicatesFlag = duplicatesFlag;
    // The panes are cleared before showListSource fills the list and records the history step.
    client_.panes().clearArtistsAndAlbums();
    showListSource(std::move(source), true);
}

void SongList::refreshListSource()
{
    client_.settleRemovedSongs();
    std::vector<Song*> songs;
    std::u16string title;
    // Tells a source without songs from no source at all: the first empties the list, the second
    // leaves the rows alone. The album pane is refilled in both cases.
    bool shown = false;
    {
        std::lock_guard lock(client_.viewMutex());
        sortColumn_ = -1;
        sortAscending_ = true;
        if (listSource_) {
            listSource_->collectSongs(client_, songs);
            title = listSource_->title();
            shown = true;
        }
    }
    if (shown)
        setSongList(songs, title);
    client_.panes().refillAlbumRowsKeepingSelection();
}

std::vector<Song*>
SongList::collectSelectedSongs(const std::function<bool(const Song*)>& keep) const
{
    std::vector<Song*> songs = collectSelectedSongs();
    // An empty function means no filter; calling it would throw.
    if (keep)
        std::erase_if(songs, [&keep](const Song* song) { return !keep(song); });
    return songs;
}

bool SongList::selectionNeedsAnalysis() const
{
    const std::vector<Song*> songs = collectSelectedSongs();
    return std::any_of(songs.begin(), songs.end(),
                       [](const Song* song) { return song->canStillBeAnalysed(); });
}

bool SongList::anyListedSongAnalysed() const
{
    const std::vector<Song*> songs = songRows();
    return std::any_of(songs.begin(), songs.end(),
                       [](const Song* song) { return song->isAnalysed(); });
}

void SongList::refreshShownPlaylist()
{
    // The kind is tested first because the cast below is unchecked and is only valid for a song
    // list source.
    if (!shownPlaylist_ || !listSource_ || listSource_->kind() != ListSource::kSongList)
        return;
    auto& named = static_cast<SongListSource&>(*listSource_);
    // The source holds its own copy of the songs, so it is filled from the playlist first;
    // refreshListSource then collects from that copy.
    shownPlaylist_->songs(named.songs, client_.shownLibrary());
    refreshListSource();
}

// Returns a reference to the one cached record, which the next call for another library or after a
// change overwrites. Callers should copy the figures they want to keep.
const SongList::SongStateCounts& SongList::countSongStates(const Library& library)
{
    AnalysisLockGuard guard(library.analysisLock());
    // Read before the songs: a change made while they are counted moves the counts on, and the
    // next call counts again.
    const uint64_t libraryChanges = library.changeCount();
    const uint64_t flagChanges = SongFlagBits::changeCount();
    SongStateCounts& counts = stateCounts_;
    if (counts.library == &library && counts.libraryChanges == libraryChanges &&
        counts.flagChanges == flagChanges)
        return counts;
    // Names only the key; the four figures go back to 0 through their default initialisers, so the
    // counting starts afresh.
    counts = {&library, libraryChanges, flagChanges};
    const size_t count = library.songCount();
    for (size_t i = 0; i < count; ++i) {
        // The records lie apart in memory: ask for the coming ones early.
        if (i + 16 < count)
            __builtin_prefetch(library.songAt(i + 16));
        const Song& song = *library.songAt(i);
        // Excluded songs enter none of the figures, so the total can be lower than the library's
        // song count.
        if (song.flags & SongFlag::kExcluded)
            continue;
        ++counts.total;
        const bool analysed = (song.flags & SongFlag::kAnalysed) != 0;
        if (analysed) {
            ++counts.ready;
            // Verify is a part of ready: an analysed song that is not confirmed counts in both.
            // Pending is decided separately by the song itself.
            if (!(song.flags & SongFlag::kConfirmed))
                ++counts.verify;
        }
        if (song.canStillBeAnalysed())
            ++counts.pending;
    }
    return counts;
}

void SongList::updateListStatus()
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    const SongStateCounts& counts = countSongStates(*library);
    const int total = counts.total, ready = counts.ready, verify = counts.verify,
              pending = counts.pending;
    std::u16string text = texts::statusSongs.text();
    if (library == client_.mainLibrary() || !library->device)
        text += formatText(u": %s (", formatInteger(total));
    else
        text += formatText(u" (%s): %s (", library->device->name, formatInteger(total));
    text += formatText(texts::statusReady.text(), formatInteger(ready));
    // Running jobs take precedence: the queue's progress then stands in place of the pending
    // figures.
    if (client_.jobs().isProcessing()) {
        text += u") -- " + texts::statusAnalysis.text() + u" " + client_.jobs().formatQueueStatus();
    } else if (pending == 0) {
        text += u")";
    } else if (verify == 0) {
        text += u", " + formatText(texts::statusToAnalyze.text(), formatInteger(pending)) + u")";
    } else if (verify == pending) {
        text += u", " + formatText(texts::statusToVerify.text(), formatInteger(pending)) + u")";
    } else {
        text += u", " + formatText(texts::statusToBoth.text(), formatInteger(pending)) + u")";
    }
    setStatusText(text);
}

void SongList::setStatusText(std::u16string_view text)
{
    // An unchanged text sends no notice, so updateListStatus can be called often without
    // repainting the line.
    if (statusText_ == text)
        return;
    statusText_ = text;
    if (client_.view())
        client_.view()->statusChanged(statusText_);
}

void SongList::setListCaption(std::u16string_view title, std::u16string_view summary)
{
    if (listTitle_ == title && listSummary_ == summary)
        return;
    listTitle_ = title;
    listSummary_ = summary;
    if (client_.view())
        client_.view()->captionChanged(listTitle_, listSummary_);
}

bool SongList::dropSongRows(const std::function<bool(const Song*)>& gone)
{
    std::lock_guard lock(client_.viewMutex());
    // Rows and selection are rebuilt side by side so that they stay in step: A, B, C with B and C
    // selected becomes A, C with C selected when B goes. The members are replaced only at the end,
    // and not at all when no row matched.
    std::vector<Song*> kept;
    std::vector<uint8_t> keptSelection;
    kept.reserve(songRows_.size());
    keptSelection.reserve(songRows_.size());
    bool dropped = false;
    for (size_t i = 0; i < songRows_.size(); ++i) {
        if (gone(songRows_[i])) {
            dropped = true;
            continue;
        }
        kept.push_back(songRows_[i]);
        keptSelection.push_back(i < songState_.selected.size() ? songState_.selected[i] : 0);
    }
    if (dropped) {
        songRows_ = std::move(kept);
        songState_.selected = std::move(keptSelection);
        // A focus index past the new end would point at no row, so it is cleared.
        if (songState_.focused >= static_cast<int>(songRows_.size()))
            songState_.focused = -1;
    }
    return dropped;
}

void SongList::afterRowsDropped()
{
    // The window learns of the new row count on its own thread.
    client_.queue().post([this] {
        int rows = 0;
        {
            std::lock_guard lock(client_.viewMutex());
            rows = static_cast<int>(songRows_.size());
        }
        if (client_.view())
            client_.view()->listReset(ViewList::Songs, rows);
    });
}

// Needs a shown playlist, as the pointer is used untested. The window gets a redraw but no new row
// count, so the songs should be the same ones in another order.
void SongList::takePlaylistOrder(const std::vector<Song*>& songs)
{
    const bool wasModified = shownPlaylist_->modified;
    shownPlaylist_->assignSongs(songs);
    if (listSource_ && listSource_->kind() == ListSource::kSongList)
        static_cast<SongListSource&>(*listSource_).songs = songs;
    {
        std::lock_guard lock(client_.viewMutex());
        songRows_ = songs;
        sortColumn_ = -1;
        sortAscending_ = true;
    }
    redrawSongList();
    // The tree is published again only when this change flipped the playlist's modified mark.
    if (wasModified != shownPlaylist_->modified)
        client_.sourceTree().publishTree();
}

// The caller owns the copy; the shown source and the rows stay as they are until the copy is
// shown. The sort, however, is reset here already.
std::unique_ptr<SongListSource> SongList::copyShownSource(std::vector<Song*> songs)
{
    std::unique_ptr<SongListSource> source;
    std::lock_guard lock(client_.viewMutex());
    if (listSource_ && listSource_->kind() == ListSource::kMix) {
        // A mix stays a mix, so that a remix still knows its seeds and the user's changes.
        source.reset(static_cast<SongListSource*>(listSource_->clone().release()));
        source->songs = std::move(songs);
    } else {
        source = std::make_unique<SongListSource>(std::move(songs));
        if (listSource_ && listSource_->kind() == ListSource::kSongList) {
            const auto& named = static_cast<const SongListSource&>(*listSource_);
            source->flag = named.flag;
            source->duplicatesFlag = named.duplicatesFlag;
        }
    }
    // The name comes from the shown source's title, so a source that makes up its title hands it
    // on as a fixed name.
    source->name = listSource_ ? listSource_->title() : std::u16string();
    sortColumn_ = -1;
    sortAscending_ = true;
    return source;
}

Song* SongList::focusedSong() const
{
    client_.settleRemovedSongs();
    std::lock_guard lock(client_.viewMutex());
    const int focused = songState_.focused;
    if (focused < 0 || static_cast<size_t>(focused) >= songRows_.size())
        return nullptr;
    return songRows_[static_cast<size_t>(focused)];
}

int SongList::topRow() const
{
    return songState_.top;
}

void SongList::clearSelection()
{
    std::lock_guard lock(client_.viewMutex());
    songState_.guard = true;
    // Fills instead of clearing, so the state keeps one entry per row.
    std::fill(songState_.selected.begin(), songState_.selected.end(), 0);
    songState_.focused = -1;
    songState_.guard = false;
}

void SongList::resetSort()
{
    std::lock_guard lock(client_.viewMutex());
    sortColumn_ = -1;
    sortAscending_ = true;
}

void SongList::setStoredColumns(std::vector<int> kinds, std::vector<int> widths)
{
    {
        std::lock_guard lock(client_.viewMutex());
        columnKinds_ = std::move(kinds);
        // Copied here because the same widths are moved into savedColumnWidths_ below, where they
        // wait for restoreColumnWidths. Swapping the two steps would leave the columns without
        // widths.
        columnWidths_ = widths;
        if (sortColumn_ >= static_cast<int>(columnKinds_.size()))
            sortColumn_ = -1;
    }
    savedColumnWidths_ = std::move(widths);
}

bool SongList::forget(const GoneRecord& gone)
{
    switch (gone.kind()) {
    case GoneRecord::Kind::Playlist:
        // Only the pointer is let go. The rows stay, as the songs outlive their playlist, so false
        // is returned.
        if (shownPlaylist_ == gone.playlist())
            shownPlaylist_ = nullptr;
        return false;
    case GoneRecord::Kind::Filter:
        return false;
    case GoneRecord::Kind::Library:
        // Songs of another library are not in the shown list, so there is nothing to drop.
        if (gone.library() != client_.shownLibrary())
            return false;
        listSource_.reset();
        shownPlaylist_ = nullptr;
        return dropSongRows([](const Song*) { return true; });
    default:
        break;
    }
    if (listSource_)
        listSource_->forget(gone);
    // dropSongRows takes the view lock that the caller already holds, so this relies on a mutex
    // the same thread may lock again.
    const bool dropped = dropSongRows([&gone](const Song* song) { return gone.takesSong(song); });
    switch (gone.kind()) {
    case GoneRecord::Kind::Songs:
        std::erase_if(searchResults_.songs,
                      [&gone](const Song* song) { return gone.takesSong(song); });
        break;
    case GoneRecord::Kind::Artist:
        std::erase(searchResults_.artists, gone.artist());
        // Results that were found for the artist now gone have lost their context and are
        // discarded whole; otherwise only its entry is removed. Albums are treated the same way
        // below.
        if (searchResults_.contextArtist == gone.artist())
            searchResults_ = {};
        break;
    case GoneRecord::Kind::Album:
        std::erase(searchResults_.albums, gone.album());
        if (searchResults_.contextAlbum == gone.album())
            searchResults_ = {};
        break;
    default:
        break;
    }
    return dropped;
}

// Ownership passes to the caller, and the result is null when there was no source. The rows stay
// until another list is set.
std::unique_ptr<ListSource> SongList::takeListSource()
{
    std::lock_guard lock(client_.viewMutex());
    return std::move(listSource_);
}

} // namespace sonavix
