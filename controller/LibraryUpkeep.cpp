// Saving the library caches, the closing sequence, removing songs from the library and the
// small services of the song list: the song information box, the genre-selection test and
// the status order.
#include "controller/LibraryUpkeep.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/DeviceOps.h"
#include "controller/FolderWatchStartup.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "scan/Scan.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace sonavix {

namespace {

// Deletes a song's file; a file that is already gone counts as deleted.
bool deleteSongFile(const Song& song)
{
    const std::string path = wideToUtf8(song.fullPath());
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

void LibraryUpkeep::startSaveCache()
{
    Library* library = client_.mainLibrary();
    if (!library)
        return;
    if (!client_.progressDialog()) {
        doSaveCache(library);
        return;
    }
    if (!client_.progressDialog()->begin({texts::savingLibraryCache.text()}, ProgressKind::Message,
                                         0))
        return;
    std::thread worker([this, library] { doSaveCache(library); });
    client_.progressDialog()->runModal();
    worker.join();
}

void LibraryUpkeep::doSaveCache(Library* library)
{
    try {
        if (library)
            library->saveReplacing();
        for (const auto& device : client_.programDevices().registry.devices()) {
            if (Library* engine = device->engine())
                engine->saveReplacing();
        }
    } catch (...) {
        logTrappedException(u"doSaveCache");
    }
    if (client_.progressDialog())
        client_.progressDialog()->close(0);
}

void LibraryUpkeep::saveAllOnExit()
{
    client_.analysis().setAnalysisPendingAtExit(client_.jobs().isProcessing());
    client_.analysis().stopAnalysisAsync();
    // The preferences keep whether the services server ran; it ends after them, before the
    // cache is saved: what the services changed is in the library then, and no request reads
    // it once it goes.
    client_.preferencesFile().savePreferencesSafely();
    client_.servicesServer().stopAndWait();
    if (client_.mainLibrary() && client_.mainLibrary()->dirty)
        startSaveCache();
    client_.programDevices().registry.shutdownAll();
}

void LibraryUpkeep::saveAllAtOnce(bool preferencesRead)
{
    // no watched change may reach the library while it is being saved
    stopWatchingAtExit(client_);
    // A folder scan behind the progress dialog (the first run's) stops at its next song: the
    // save waits for the library that it fills, and keeps what it added by then.
    if (client_.progressDialog())
        client_.progressDialog()->cancel();
    if (preferencesRead) {
        client_.analysis().setAnalysisPendingAtExit(client_.jobs().isProcessing());
        client_.preferencesFile().savePreferencesSafely();
    }
    client_.servicesServer().stopAndWait();
    // The workers store what their children finished and end them; the last one saves the
    // library too. One that does not end in time is left: the cache is saved below anyway.
    client_.jobs().stopProcessing();
    for (int round = 0; round < 100 && client_.jobs().isProcessing(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    doSaveCache(client_.mainLibrary());
    client_.programDevices().registry.shutdownAll();
}

void LibraryUpkeep::showFailedPaths(std::u16string_view heading,
                                    const std::vector<std::u16string>& paths)
{
    if (paths.empty())
        return;
    std::u16string text;
    for (const std::u16string& path : paths)
        text += path + u"\n";
    // A long list goes to the scrolling form of the message dialog.
    if (paths.size() < 10) {
        client_.showMessage(std::u16string(heading) + u"\n\n" + text);
        return;
    }
    client_.postOrRun([this, title = std::u16string(heading), text] {
        if (client_.dialogs())
            client_.dialogs()->showLongMessage(title, text, texts::ok.text(), {}, false);
    });
}

void LibraryUpkeep::removeSongsFromLibrary(std::vector<Song*> songs, bool keepFiles)
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    // The songs leave the list first, also those whose deletion fails below.
    {
        const std::unordered_set<const Song*> leaving(songs.begin(), songs.end());
        if (client_.songList().dropSongRows(
                [&leaving](const Song* song) { return leaving.count(song) != 0; }))
            client_.songList().afterRowsDropped();
    }
    // No analysis worker changes the library meanwhile.
    AnalysisLockGuard analysisLock(library->analysisLock());
    try {
        const std::shared_ptr<DeviceThunk> device = client_.devices().findDevice(library);
        bool changed = false;
        std::vector<std::u16string> failed;
        if (device && !keepFiles) {
            changed = deleteDeviceSongs(*device, songs, failed);
        } else {
            for (Song* song : songs) {
                if (!keepFiles && !device && !deleteSongFile(*song)) {
                    // A file that could not be deleted keeps its song.
                    failed.push_back(song->fullPath());
                    continue;
                }
                changed = library->removeSong(song) || changed;
            }
        }
        showFailedPaths(texts::errorDeleting.text(), failed);
        if (changed) {
            library->updateStatistics();
            library->applyFilter();
            client_.panes().fillGenrePane(true);
            client_.songList().updateListStatus();
            client_.panes().rebuildSelectedGenreFilter();
            client_.panes().applyGenreSelection();
            client_.songList().refreshListSource();
        }
    } catch (...) {
        logTrappedException(u"removeSongsFromLibrary");
    }
}

bool LibraryUpkeep::deleteDeviceSongs(DeviceThunk& device, const std::vector<Song*>& songs,
                                      std::vector<std::u16string>& failed)
{
    Library* library = device.engine();
    const int total = static_cast<int>(songs.size());
    bool changed = false;
    auto run = [&] {
        try {
            for (int i = 0; i < total; ++i) {
                if (client_.progressDialog()) {
                    if (client_.progressDialog()->stopRequested())
                        break;
                    client_.progressDialog()->setLine(formatText(texts::deletingSongOf.text(),
                                                                 formatInteger(i + 1),
                                                                 formatInteger(total)),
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
        if (client_.progressDialog())
            client_.progressDialog()->close(0);
    };
    if (!client_.progressDialog()) {
        run();
        return changed;
    }
    if (!client_.progressDialog()->begin({texts::deletingSongs.text()}, ProgressKind::Processing,
                                         total))
        return false;
    std::thread worker(run);
    client_.progressDialog()->runModal();
    worker.join();
    return changed;
}

void LibraryUpkeep::showSongProperties(const Song& song)
{
    const std::u16string artist = song.artist ? song.artist->name : std::u16string();
    const std::u16string album = song.album() ? song.album()->name : std::u16string();
    client_.showMessage(formatLocalized(texts::propertyTitle, song.title) + u"\n" +
                        formatLocalized(texts::propertyArtist, artist) + u"\n" +
                        formatLocalized(texts::propertyAlbum, album) + u"\n" +
                        formatLocalized(texts::propertyFile, song.fullPath()));
}

void LibraryUpkeep::startStoreData(const std::vector<Song*>& songs)
{
    storeList_.clear();
    for (Song* song : songs) {
        if (song->isAnalysed() || (song->flags & SongFlag::kHasPrint))
            storeList_.push_back(song);
    }
    if (!client_.progressDialog() ||
        !client_.progressDialog()->begin({texts::savingChanges.text()}, ProgressKind::Processing,
                                         static_cast<int>(storeList_.size())))
        return;
    std::thread worker([this] { doStoreData(); });
    client_.progressDialog()->runModal();
    // The worker has closed the run; what it still does (its messages are posted) is short,
    // and the controller must outlive it.
    worker.join();
    storeList_.clear();
}

void LibraryUpkeep::doStoreData()
{
    std::vector<std::u16string> failed;
    try {
        reseedRandomWithTime();
        const int count = static_cast<int>(storeList_.size());
        for (int i = 0; i < count; ++i) {
            client_.progressDialog()->setLine(
                formatText(texts::savingChangesOf.text(), formatInteger(i), formatInteger(count)),
                0, false);
            if (client_.progressDialog()->stopRequested())
                break;
            Song& song = *storeList_[static_cast<size_t>(i)];
            if (!updateSongTags(*client_.shownLibrary(), song, client_.settings.tags))
                failed.push_back(song.fullPath());
        }
    } catch (...) {
        logTrappedException(u"doStoreData");
    }
    client_.progressDialog()->close(0);
    showFailedPaths(texts::errorWritingDisk.text(), failed);
}

} // namespace sonavix
