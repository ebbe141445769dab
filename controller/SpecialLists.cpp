// Computed song lists, taking songs out of the shown list or the library, and the source
// tree's switch between libraries, filters and playlists.
#include "controller/SpecialLists.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/DeviceOps.h"
#include "controller/History.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <filesystem>
#include <unordered_map>

namespace sonavix {

namespace {

const LocalizedText kUnanalyzableSongs(46253);
const LocalizedText kNoUnanalyzable(46254);
const LocalizedText kCustomFilteredSongs(46150);
const LocalizedText kNoMatching(46255);
const LocalizedText kDeleteSelected(46262);
const LocalizedText kDeleteFromDevice(46263);
const LocalizedText kDeleteFromDisk(40427);

} // namespace

void SpecialLists::showComputedList(std::vector<Song*> songs, std::u16string title, bool duplicates,
                                    std::u16string_view emptyMessage)
{
    // With nothing to show, the current list, the shown playlist and the tree selection stay as
    // they were.
    if (songs.empty()) {
        client_.showMessage(emptyMessage);
        return;
    }
    if (client_.songList().shownPlaylist()) {
        // The list is no longer the playlist: taking songs out of it must not reorder the
        // playlist.
        client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
        client_.songList().setShownPlaylist(nullptr);
    }
    client_.songList().showNamedList(std::move(songs), true, std::move(title), duplicates);
}

void SpecialLists::listUnanalyzable()
{
    // An exception ends here and is logged, so the caller never sees it. Without a shown library
    // the vector stays empty, which leads to the message.
    try {
        std::vector<Song*> songs;
        if (Library* library = client_.shownLibrary())
            library->unanalyzableSongs(songs);
        showComputedList(std::move(songs), kUnanalyzableSongs.text(), false,
                         kNoUnanalyzable.text());
    } catch (...) {
        logTrappedException(u"listUnanalyzable");
    }
}

void SpecialLists::listCustom(const SongFilter& filter)
{
    try {
        std::vector<Song*> songs;
        if (Library* library = client_.shownLibrary()) {
            for (size_t i = 0; i < library->songCount(); ++i) {
                Song* song = library->songAt(i);
                if (!song->isExcluded() && filter.matches(*library, song))
                    songs.push_back(song);
            }
        }
        showComputedList(std::move(songs), kCustomFilteredSongs.text(), false, kNoMatching.text());
    } catch (...) {
        logTrappedException(u"listCustom");
    }
}

void SpecialLists::removeSelectedFromList()
{
    // With no selection, the focused song stands in for it; deleteSelectedSongs has no such
    // fallback and does nothing then.
    std::vector<Song*> songs = client_.songList().collectSelectedSongs();
    if (songs.empty()) {
        if (Song* focused = client_.songList().focusedSong())
            songs.push_back(focused);
    }
    if (!songs.empty())
        removeSongsFromList(songs);
}

// Splits the rows into kept and removed, then either gives the shown playlist its new order or
// shows a copy of the list source that holds only the kept songs.
void SpecialLists::removeSongsFromList(const std::vector<Song*>& songs)
{
    client_.settleRemovedSongs();
    // Remembered before the rows change, so that the selection at the end can return to this
    // place.
    const int top = client_.songList().topRow();
    // One pass over the list: each given song takes out the first row of it that is left, so
    // a song given twice takes out two rows.
    std::unordered_map<const Song*, int> pending;
    pending.reserve(songs.size());
    // Counts per song, matched by pointer. With rows A B A C, giving A once keeps B A C, and
    // giving it twice keeps B C.
    for (const Song* song : songs)
        ++pending[song];
    std::vector<Song*> kept;
    std::vector<Song*> removed;
    const std::vector<Song*> rows = client_.songList().songRows();
    kept.reserve(rows.size());
    for (Song* song : rows) {
        const auto found = pending.find(song);
        if (found != pending.end() && found->second > 0) {
            --found->second;
            removed.push_back(song);
        } else {
            kept.push_back(song);
        }
    }
    // None of the songs was in the list, so rows, playlist and selection stay untouched.
    if (removed.empty())
        return;

    if (UserPlaylist* playlist = client_.songList().shownPlaylist()) {
        // The playlist has to take the kept rows first; the list items are reset after that.
        client_.songList().takePlaylistOrder(kept);
        client_.songList().resetSongListItems();
        // An empty watch list is kept while a folder scan runs or changes are pending, since those
        // may still have songs for it.
        if (playlist == client_.watching().watchList() && kept.empty() &&
            !client_.watching().folderScanRunning() && !client_.watching().hasPendingChanges() &&
            client_.shownLibrary()) {
            // The emptied watch list goes; the removal notice lets the views forget it.
            client_.shownLibrary()->removePlaylist(playlist);
        }
        // Fetched only after the possible removal, which can change what the list shows. Without a
        // source, the list's own title serves as the caption.
        const ListSource* shown = client_.songList().listSource();
        client_.songList().setListCaption(shown ? shown->title() : client_.songList().listTitle(),
                                          client_.songList().formatDuration(kept));
    } else {
        // The new source is built from the kept rows and then handed to the song list, which owns
        // it from there.
        std::unique_ptr<SongListSource> source = client_.songList().copyShownSource(kept);
        // The kind makes the cast valid. A mix is also told which songs were taken out, beyond
        // losing their rows.
        if (source->kind() == ListSource::kMix) {
            auto& mix = static_cast<MixListSource&>(*source);
            for (Song* song : removed)
                mix.excludeAlbumSong(song);
        }
        client_.songList().showListSource(std::move(source), false);
    }
    // The last row is selected first and the old top row after it, so the top row wins when it
    // still exists. With 30 rows left and an old top of 40, only row 29 is selected; an empty list
    // selects nothing.
    const int last = client_.songList().songRowCount() - 1;
    if (client_.view() && last >= 0) {
        client_.view()->listSelectionChanged(ViewList::Songs, last);
        if (top < last)
            client_.view()->listSelectionChanged(ViewList::Songs, top);
    }
}

void SpecialLists::deleteSelectedSongs()
{
    std::vector<Song*> songs = client_.songList().collectSelectedSongs();
    if (songs.empty())
        return;
    // Decides only the wording of the box: whether the files would go from the device or from the
    // disk.
    const bool onDevice = client_.devices().findDevice(client_.shownLibrary()) != nullptr;
    // The flag holds the inverse of the box, which starts unticked.
    bool keepFiles = true;
    if (!client_.askYesNoWithCheck(kDeleteSelected.text(),
                                   (onDevice ? kDeleteFromDevice : kDeleteFromDisk).text(),
                                   keepFiles))
        return;
    // Reached only after a yes. The flag goes on as it is: false, meaning that the box was ticked,
    // asks for the files to be deleted too.
    client_.upkeep().removeSongsFromLibrary(std::move(songs), keepFiles);
}

} // namespace sonavix
