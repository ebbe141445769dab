// Saving the library caches, the closing sequence, removing songs from the library and the
// small services of the song list: the song information box, the genre-selection test and
// the status order.
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <cerrno>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace sonavix {

namespace {

// Holds the analysis lock for a scope, so that no analysis worker changes the library
// meanwhile.
class AnalysisLockScope {
public:
    // The lock is taken in the constructor and released in the destructor, so an early return or
    // an exception releases it as well.
    AnalysisLockScope() { lockAnalysis(); }
    ~AnalysisLockScope() { unlockAnalysis(); }
    // A copy would unlock a second time in its own destructor, hence no copying.
    AnalysisLockScope(const AnalysisLockScope&) = delete;
    AnalysisLockScope& operator=(const AnalysisLockScope&) = delete;
};

// Deletes a song's file; a file that is already gone counts as deleted.
bool deleteSongFile(const Song& song)
{
    const std::string path = wideToUtf8(song.fullPath());
    // errno is looked at only after unlink has failed, so a value left from an earlier call cannot
    // decide the result.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

// Without a progress dialog the caches are saved on the calling thread. With one, a worker saves
// while the dialog runs modally here, and doSaveCache closes the dialog to end that loop. If the
// dialog cannot begin, nothing is saved.
void MusicClient::startSaveCache()
{
    Library* library = mainLibrary_.get();
    if (!library)
        return;
    if (!progress_) {
        doSaveCache(library);
        return;
    }
    if (!progress_->begin({texts::savingLibraryCache.text()}, 0, 0))
        return;
    std::thread worker([this, library] { doSaveCache(library); });
    progress_->runModal();
    // The worker uses this object and the library pointer, so it has to end before the method
    // returns.
    worker.join();
}

void MusicClient::doSaveCache(Library* library)
{
    // One try block covers the main library and the devices: the first exception is logged and
    // skips the libraries not yet saved. It must not leave this method, because an exception
    // escaping a thread ends the program.
    try {
        if (library)
            library->saveReplacing();
        for (const auto& device : DeviceThunk::devices()) {
            if (Library* engine = device->engine())
                engine->saveReplacing();
        }
    } catch (...) {
        logTrappedException(u"doSaveCache");
    }
    // Closing stands after the catch so that a failed save also ends the modal loop in
    // startSaveCache.
    if (progress_)
        progress_->close(0);
}

void MusicClient::saveAllOnExit()
{
    // Whether analysis was running is noted before it is stopped, since the answer could be lost
    // afterwards.
    analysisPendingAtExit = isProcessing();
    stopAnalysisAsync();
    savePreferencesSafely();
    if (mainLibrary_ && mainLibrary_->dirty)
        startSaveCache();
    // The devices are shut down last, because the save above still walks them and their libraries.
    DeviceThunk::shutdownAll();
}

void MusicClient::showFailedPaths(std::u16string_view heading,
                                  const std::vector<std::u16string>& paths)
{
    if (paths.empty())
        return;
    std::u16string text;
    for (const std::u16string& path : paths)
        text += path + u"\n";
    // A long list goes to the scrolling form of the message dialog.
    if (paths.size() < 10) {
        showMessage(std::u16string(heading) + u"\n\n" + text);
        return;
    }
    // The lambda owns copies of the heading and the text, since it may run after this method has
    // returned and its arguments are gone. Nine paths still go to the plain message above, ten
    // come here.
    postOrRun([this, title = std::u16string(heading), text] {
        if (dialogs_)
            dialogs_->showLongMessage(title, text, texts::ok.text(), {}, false);
    });
}

void MusicClient::removeSongsFromLibrary(std::vector<Song*> songs, bool keepFiles)
{
    Library* library = shownLibrary_;
    if (!library)
        return;
    // The songs leave the list first, also those whose deletion fails below.
    {
        const std::unordered_set<const Song*> leaving(songs.begin(), songs.end());
        if (songList().dropSongRows(
                [&leaving](const Song* song) { return leaving.count(song) != 0; }))
            songList().afterRowsDropped();
    }
    // The lock is held to the end of the method, thus also while a device worker deletes and while
    // the panes are refilled.
    AnalysisLockScope analysisLock;
    try {
        const std::shared_ptr<DeviceThunk> device = findDevice(library);
        bool changed = false;
        std::vector<std::u16string> failed;
        // Three cases follow: songs on a device are deleted through the device, other songs have
        // their files unlinked, and with keepFiles set only the library entries go, for a device
        // library too.
        if (device && !keepFiles) {
            changed = deleteDeviceSongs(*device, songs, failed);
        } else {
            for (Song* song : songs) {
                if (!keepFiles && !device && !deleteSongFile(*song)) {
                    // A file that could not be deleted keeps its song.
                    failed.push_back(song->fullPath());
                    continue;
                }
                // The removal stands before the "or" on purpose: with the operands swapped, the
                // first success would short-circuit the rest and the later songs would stay in the
                // library.
                changed = library->removeSong(song) || changed;
            }
        }
        showFailedPaths(texts::errorDeleting.text(), failed);
        if (changed) {
            // The statistics and the filter are renewed before the panes and the list, which are
            // then filled from the reduced library; when no song was removed, all of this is
            // skipped.
            library->updateStatistics();
            library->applyFilter();
            panes().fillGenrePane(true);
            songList().updateListStatus();
            panes().rebuildSelectedGenreFilter();
            panes().applyGenreSelection();
            songList().refreshListSource();
        }
    } catch (...) {
        logTrappedException(u"removeSongsFromLibrary");
    }
}

// Returns whether the library lost a song, and adds the paths the device refused to delete to the
// failed list. A song leaves the library only after the device has removed it.
bool MusicClient::deleteDeviceSongs(DeviceThunk& device, const std::vector<Song*>& songs,
                                    std::vector<std::u16string>& failed)
{
    Library* library = device.engine();
    const int total = static_cast<int>(songs.size());
    bool changed = false;
    // The lambda works on this method's locals by reference; that holds because it either runs
    // directly or its thread is joined before the return.
    auto run = [&] {
        try {
            for (int i = 0; i < total; ++i) {
                if (progress_) {
                    // A stop request is honoured between songs: those already deleted stay deleted
                    // and count as changed, and the rest are neither deleted nor listed as failed.
                    if (progress_->stopRequested())
                        break;
                    progress_->setLine(formatText(texts::deletingSongOf.text(),
                                                  formatInteger(i + 1), formatInteger(total)),
                                       0, false);
                }
                Song& song = *songs[static_cast<size_t>(i)];
                if (device.removeSong(song)) {
                    if (library)
                        changed = library->removeSong(&song) || changed;
                } else {
                    failed.push_back(song.fullPath());
                }
            }
        } catch (...) {
            logTrappedException(u"deleteDeviceSongs");
        }
        if (progress_)
            progress_->close(0);
    };
    if (!progress_) {
        run();
        return changed;
    }
    // If the dialog cannot begin, no song is touched and the failed list stays as it was.
    if (!progress_->begin({texts::deletingSongs.text()}, 6, total))
        return false;
    std::thread worker(run);
    progress_->runModal();
    worker.join();
    // The flag written by the worker can be read without a lock here, because the join comes
    // first.
    return changed;
}

void MusicClient::showSongProperties(const Song& song)
{
    // A song may lack an artist or an album; its line is then shown with an empty name.
    const std::u16string artist = song.artist ? song.artist->name : std::u16string();
    const std::u16string album = song.album() ? song.album()->name : std::u16string();
    showMessage(formatLocalized(texts::propertyTitle, song.title) + u"\n" +
                formatLocalized(texts::propertyArtist, artist) + u"\n" +
                formatLocalized(texts::propertyAlbum, album) + u"\n" +
                formatLocalized(texts::propertyFile, song.fullPath()));
}

// The tests run from strongest to weakest, so the first match decides. A recommended song gets -1
// even when analysed, an analysed one 0 if confirmed and 1 if not. Without analysis, a song with
// both the no-resources and the unanalyzable flag gets 3, not 4, and one with none of these flags
// gets 2.
int songStatusOrder(const Song& song)
{
    if (song.flags & SongFlag::kRecommended)
        return -1;
    if (song.isAnalysed())
        return (song.flags & SongFlag::kConfirmed) ? 0 : 1;
    if (song.flags & SongFlag::kNoResources)
        return 3;
    if (song.flags & SongFlag::kUnanalyzable)
        return 4;
    return 2;
}

} // namespace sonavix
