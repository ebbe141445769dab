// Adding song files and folders to the shown library behind the progress dialog, and offering
// an added folder as a music folder.
#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/MusicFolders.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "scan/Scan.h"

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
    const FolderAddition addition = checkFolderAddition(library->musicFolders, path);
    if (addition.outcome != FolderAddition::Outcome::Added)
        return;
    const LocalizedText& question = addition.replaced.empty()       ? kAddWatchFolder
                                    : addition.replaced.size() == 1 ? kReplaceWatchFolder
                                                                    : kReplaceWatchFolders;
    if (!client.askYesNoWithCheck(question.text(), texts::dontShowAgain.text(),
                                  client.preferences.offerWatchFolder))
        return;
    std::vector<std::u16string> replaced;
    for (auto it = addition.replaced.rbegin(); it != addition.replaced.rend(); ++it) {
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
        folderWatchList().addFolders({path});
    else
        folderWatchList().replaceFolders(replaced, {path});
}

} // namespace

void MusicClient::addSongsFromFolder()
{
    Library* library = shownLibrary_;
    if (!library)
        return;
    const size_t before = library->songCount();
    addSongPaths.clear();
    std::optional<std::u16string> chosen;
    if (dialogs_)
        chosen = dialogs_->chooseFolder(kSelectMusicFolder.text());
    if (chosen && !chosen->empty()) {
        // One spelling of the folder, so that it compares with the music folders.
        const std::u16string path = normalizePath(*chosen);
        addSongPaths.push_back(path);
        if (preferences.offerWatchFolder)
            offerMusicFolder(*this, path);
        runAddSongs(false);
    }
    if (before > 0 || shownLibrary_ != library || library->songCount() == 0)
        return;
    showMessage((programOptions().noAuto ? kFirstRunAnalyzeLater : kFirstRunAnalyzing).text());
}

bool MusicClient::runAddSongs(bool collect)
{
    if (addSongPaths.empty() || !progress_)
        return false;
    if (!progress_->begin({kScanningForNewSongs.text()}, 2, 0))
        return false;
    addSongsCollect = collect;
    bool added = false;
    std::thread worker([this, &added] { doAddSongs(added); });
    progress_->runModal();
    worker.join();
    addSongsCollect = false;
    if (!added)
        return false;
    updateListStatus();
    if (!shownPlaylist_) {
        applyGenreSelection();
        refreshListSource();
    }
    return true;
}

void MusicClient::doAddSongs(bool& added)
{
    addedSongs.clear();
    const bool processing = isProcessing();
    bool locked = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        lockAnalysis();
        locked = true;
        const bool collect = addSongsCollect || processing;
        const ScanOptions options = scanOptions(settings.library, settings.tags);
        if (Library* library = shownLibrary_) {
            for (const std::u16string& path : addSongPaths)
                added =
                    addPath(*library, path, collect ? &addedSongs : nullptr, options, 0) || added;
            if (processing) {
                for (Song* song : addedSongs)
                    enqueueSong(*library, song);
            }
        }
    } catch (...) {
        logTrappedException(u"doAddSongs");
    }
    if (locked)
        unlockAnalysis();
    addSongPaths.clear();
    // The added songs join the view on the UI thread, while this run's dialog is still up.
    if (addSongsCollect && !addedSongs.empty())
        queue_.post([this, songs = addedSongs] { showAddedSongs(songs); });
    progress_->close(0);
    if (added && !programOptions().noAuto && !processing)
        startAnalysisPrompt(false, true, false);
}

void MusicClient::showAddedSongs(const std::vector<Song*>& songs)
{
    settleRemovedSongs();
    if (UserPlaylist* playlist = shownPlaylist_) {
        {
            std::lock_guard lock(viewMutex_);
            sortColumn_ = -1;
            sortAscending_ = true;
        }
        addSongsToPlaylistEntries(*playlist, songs);
        resetSongListItems();
        return;
    }
    std::vector<Song*> list = songRows();
    std::unordered_set<const Song*> shown(list.begin(), list.end());
    bool appended = false;
    for (Song* song : songs) {
        if (!song->isExcluded() && shown.insert(song).second) {
            list.push_back(song);
            appended = true;
        }
    }
    if (appended)
        showListSource(std::make_unique<SongListSource>(texts::playlistName.text(), list), false);
}

} // namespace sonavix
