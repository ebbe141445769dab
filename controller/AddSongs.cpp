// Adding song files and folders to the shown library behind the progress dialog, and offering
// an added folder as a music folder.
#include "controller/AddSongs.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/MusicFolders.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "scan/Scan.h"

#include <iterator>
#include <thread>
#include <unordered_set>

namespace sonavix {

namespace {

const LocalizedText kScanningForNewSongs(40263);
const LocalizedText kSelectMusicFolder(46256);
const LocalizedText kReplaceWatchFolder(46257);
const LocalizedText kReplaceWatchFolders(46258);
const LocalizedText kAddWatchFolder(46259);
const LocalizedText kFirstRunAnalyzeLater(46260);
const LocalizedText kFirstRunAnalyzing(46261);

// Offers the chosen folder as a music folder of the main library: nothing when a music folder
// holds it already; to replace the music folders it holds; else to add it.
void offerMusicFolder(MusicClient& client, const std::u16string& path)
{
    Library* library = client.mainLibrary();
    if (!library)
        return;
    // The addition also carries the places, in the folder list as it stands now, of the music
    // folders that the new one would replace.
    const FolderAddition addition = checkFolderAddition(library->musicFolders, path);
    if (addition.outcome != FolderAddition::Outcome::Added)
        return;
    const LocalizedText& question = addition.replaced.empty()       ? kAddWatchFolder
                                    : addition.replaced.size() == 1 ? kReplaceWatchFolder
                                                                    : kReplaceWatchFolders;
    // Until the question is answered the folder is kept unwatched, so that a program ended
    // while it is asked still keeps what was chosen (the next start scans it); the answer
    // then decides.
    library->musicFolders.push_back({path, library->scanAtStartup, false});
    // Marks the library as changed while the question is still open, so the provisional entry can
    // reach the cache.
    library->touch(false);
    const bool agreed =
        client.askYesNoWithCheck(question.text(), texts::dontShowAgain.text(),
                                 client.preferencesFile().preferences().offerWatchFolder);
    // The provisional entry was appended, so the search runs from the back; the unwatched mark
    // tells it from a watched entry with the same path. Taking it out first also leaves the
    // earlier entries at the places noted in the addition.
    for (auto it = library->musicFolders.rbegin(); it != library->musicFolders.rend(); ++it) {
        if (it->path == path && !it->monitor) {
            // A reverse iterator's base is one element further on, so the next one's base is the
            // element itself. The erase invalidates the iterators, hence the break.
            library->musicFolders.erase(std::next(it).base());
            break;
        }
    }
    if (!agreed)
        return;
    std::vector<std::u16string> replaced;
    // Going from the last place to the first keeps the remaining places valid. With places 1 and
    // 3, erasing 1 first would move the entry at 3 to 2.
    for (auto it = addition.replaced.rbegin(); it != addition.replaced.rend(); ++it) {
        // The path is copied before its entry goes, and inserting at the front restores the list's
        // order.
        replaced.insert(replaced.begin(), library->musicFolders[*it].path);
        library->musicFolders.erase(library->musicFolders.begin() +
                                    static_cast<std::ptrdiff_t>(*it));
    }
    library->musicFolders.push_back({path, library->scanAtStartup, library->monitorContinuously});
    // The folders are kept in the cache: it has to be saved.
    library->touch(false);
    if (!library->monitorContinuously)
        return;
    if (replaced.empty())
        client.folderWatches().addFolders({path});
    else
        client.folderWatches().replaceFolders(replaced, {path});
}

} // namespace

void AddSongs::addSongsFromFolder()
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    // Remembered to tell at the end whether this run gave an empty library its first songs.
    const size_t before = library->songCount();
    addSongPaths_.clear();
    std::optional<std::u16string> chosen;
    if (client_.dialogs())
        chosen = client_.dialogs()->chooseFolder(kSelectMusicFolder.text());
    if (chosen && !chosen->empty()) {
        // One spelling of the folder, so that it compares with the music folders.
        const std::u16string path = normalizePath(*chosen);
        addSongPaths_.push_back(path);
        // The offer comes before the scan, and the songs are added whatever the answer is.
        if (client_.preferencesFile().preferences().offerWatchFolder)
            offerMusicFolder(client_, path);
        runAddSongs(false);
    }
    // The first-run message is only for a library that went from no songs to some. The order of
    // the tests matters: the old pointer is followed only after it is known to be the shown
    // library still.
    if (before > 0 || client_.shownLibrary() != library || library->songCount() == 0)
        return;
    client_.showMessage(
        (client_.options().noAuto ? kFirstRunAnalyzeLater : kFirstRunAnalyzing).text());
}

bool AddSongs::runAddSongs(bool collect)
{
    if (addSongPaths_.empty() || !client_.progressDialog())
        return false;
    // If the dialog cannot begin, no worker starts and nothing is added.
    if (!client_.progressDialog()->begin({kScanningForNewSongs.text()}, ProgressKind::FoundSongs,
                                         0))
        return false;
    // Written before the thread starts and reset after it is joined, so the worker reads it
    // without a lock.
    addSongsCollect_ = collect;
    bool added = false;
    std::thread worker([this, &added] { doAddSongs(added); });
    // Blocks here until the worker closes the dialog. The join is still needed, because the worker
    // goes on a little after closing and writes to a local of this method.
    client_.progressDialog()->runModal();
    worker.join();
    addSongsCollect_ = false;
    if (!added)
        return false;
    client_.songList().updateListStatus();
    // A shown playlist is left as it is. Otherwise the genre filter is applied again, so that new
    // artists get their rows before the song list is rebuilt.
    if (!client_.songList().shownPlaylist()) {
        client_.panes().applyGenreSelection();
        client_.songList().refreshListSource();
    }
    return true;
}

void AddSongs::doAddSongs(bool& added)
{
    // Songs posted to the view travel as a copy, so clearing the member does not empty a list
    // still waiting in the queue.
    addedSongs_.clear();
    // Sampled once, so that collecting, queueing and the final prompt agree even if the analysis
    // ends during the scan.
    const bool processing = client_.jobs().isProcessing();
    AnalysisLock& analysisLock = client_.analysisLock();
    bool locked = false;
    // An exception leaving the thread would end the program, and one that skipped the close below
    // would leave the dialog waiting.
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        analysisLock.lock();
        locked = true;
        // The new songs are needed as a list for the view, for a running analysis, or for both.
        const bool collect = addSongsCollect_ || processing;
        const ScanOptions options = scanOptions(client_.settings.library, client_.settings.tags);
        if (Library* library = client_.shownLibrary()) {
            // The call stands before the "or", so each path is scanned even after an earlier one
            // has added something.
            for (const std::u16string& path : addSongPaths_)
                added =
                    addPath(*library, path, collect ? &addedSongs_ : nullptr, options, 0) || added;
            if (processing) {
                for (Song* song : addedSongs_)
                    client_.jobs().enqueueSong(*library, song);
            }
        }
    } catch (...) {
        logTrappedException(u"doAddSongs");
    }
    if (locked)
        analysisLock.unlock();
    addSongPaths_.clear();
    // The added songs join the view on the UI thread, while this run's dialog is still up.
    if (addSongsCollect_ && !addedSongs_.empty())
        client_.queue().post([this, songs = addedSongs_] { showAddedSongs(songs); });
    client_.progressDialog()->close(0);
    // With no analysis running, one is started for all songs, quietly and without a question. A
    // running one has already been given the new songs above.
    if (added && !client_.options().noAuto && !processing)
        client_.analysis().startAnalysisPrompt(false, true, false);
}

void AddSongs::showAddedSongs(const std::vector<Song*>& songs)
{
    client_.settleRemovedSongs();
    if (UserPlaylist* playlist = client_.songList().shownPlaylist()) {
        client_.songList().resetSort();
        client_.sourceTree().addSongsToPlaylistEntries(*playlist, songs);
        client_.songList().resetSongListItems();
        return;
    }
    std::vector<Song*> list = client_.songList().songRows();
    // Doubles as the duplicate check: insert reports false for a song already shown or already
    // appended. Rows A, B and new songs B, C, C give A, B, C.
    std::unordered_set<const Song*> shown(list.begin(), list.end());
    bool appended = false;
    for (Song* song : songs) {
        if (!song->isExcluded() && shown.insert(song).second) {
            list.push_back(song);
            appended = true;
        }
    }
    // When nothing is new the current list source stays, rather than being replaced by an equal
    // list.
    if (appended)
        client_.songList().showListSource(
            std::make_unique<SongListSource>(texts::playlistName.text(), list), false);
}

void AddSongs::addDroppedPaths(const std::vector<std::u16string>& paths, bool collect)
{
    addSongPaths_ = paths;
    // The songs join the view only if both the preference and the caller ask for it; they enter
    // the library either way.
    runAddSongs(showDroppedSongs_ && collect);
}

} // namespace sonavix
