// Starting and stopping the background analysis, and refreshing songs from their files.
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/Random.h"
#include "platform/TextFormat.h"
#include "scan/Scan.h"

#include <chrono>
#include <future>

namespace sonavix {

namespace {

const LocalizedText kDontShowAgain(40112);
const LocalizedText kRefreshingSong(40270);
const LocalizedText kRecalibrating(40283);
const LocalizedText kRefreshingSongs(40284);
const LocalizedText kNothingToDo(40285);
const LocalizedText kNoSelectedNeedAnalysis(40286);
const LocalizedText kStartProcessingQuestion(40306);

// A thread body that reports what escapes it rather than ending the program.
template <class Body> void trapped(std::u16string_view context, Body body)
{
    try {
        body();
    } catch (...) {
        logTrappedException(context);
    }
}

} // namespace

void MusicClient::startThread(std::function<void()> body)
{
    std::lock_guard lock(threadsMutex_);
    runningThreads_.fetch_add(1);
    threads_.emplace_back([this, body = std::move(body)] {
        body();
        runningThreads_.fetch_sub(1);
    });
}

void MusicClient::joinAnalysisThreads()
{
    // A thread may wait for an answer from the UI thread: that one keeps running the posted
    // messages meanwhile.
    while (isUiThread() && runningThreads_.load() > 0) {
        queue_.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

void MusicClient::startAnalysisPrompt(bool selectedOnly, bool quiet, bool ask)
{
    startThread([this, selectedOnly, quiet, ask] {
        trapped(u"analysisPromptThread", [&] { analysisPromptThread(selectedOnly, quiet, ask); });
    });
}

void MusicClient::analysisPromptThread(bool selectedOnly, bool quiet, bool ask)
{
    if (ask && !analysisPendingAtExit.load()) {
        // The box is ticked while the flag is clear: ticking it stops the question.
        bool flag = askToStartProcessing.load();
        bool yes = false;
        if (isUiThread()) {
            yes = askYesNoWithCheck(kStartProcessingQuestion.text(), kDontShowAgain.text(), flag);
        } else {
            // The question is the window's: asked on its thread, this one waits for the answer
            // while holding no lock.
            std::promise<bool> answer;
            std::future<bool> answered = answer.get_future();
            queue_.post([this, &answer, &flag] {
                bool result = false;
                try {
                    result = askYesNoWithCheck(kStartProcessingQuestion.text(),
                                               kDontShowAgain.text(), flag);
                } catch (...) {
                    logTrappedException(u"analysisPromptThread");
                }
                answer.set_value(result);
            });
            yes = answered.get();
        }
        askToStartProcessing.store(flag);
        if (!yes)
            return;
    }
    if (isUiThread())
        startAnalysis(selectedOnly, quiet);
    else
        queue_.post([this, selectedOnly, quiet] {
            trapped(u"startAnalysis", [&] { startAnalysis(selectedOnly, quiet); });
        });
}

std::vector<Song*> MusicClient::chooseAnalysisSongs(const std::vector<Song*>& songs,
                                                    bool selectedOnly)
{
    if (!selectedOnly)
        return songs;
    std::vector<Song*> chosen;
    for (Song* song : songs) {
        if (song->flags & SongFlag::kUnanalyzable)
            continue;
        if (!(song->flags & SongFlag::kConfirmed) || (song->flags & SongFlag::kAnalysedHere))
            chosen.push_back(song);
    }
    return chosen;
}

void MusicClient::startAnalysis(bool selectedOnly, bool quiet)
{
    analysisStartPending.store(true);
    Library* library = shownLibrary_;
    if (!library || !library->analysisPending) {
        if (!quiet)
            showMessage(kNothingToDo.text());
        analysisStartPending.store(false);
        return;
    }
    std::vector<Song*> songs = chooseAnalysisSongs(
        selectedOnly ? collectSelectedSongs() : library->songList(), selectedOnly);
    if (selectedOnly && songs.empty()) {
        showMessage(kNoSelectedNeedAnalysis.text());
        analysisStartPending.store(false);
        return;
    }
    analysisStartPending.store(startProcessing(*library, songs, 0));
    updateListStatus();
}

void MusicClient::stopAnalysisAsync()
{
    analysisStartPending.store(false);
    startThread([] { trapped(u"stopAnalysisThread", [] { stopProcessing(); }); });
}

void MusicClient::refreshShownSource(bool force)
{
    if (!shownLibrary_)
        return;
    if (shownLibrary_ == mainLibrary()) {
        startRefresh(collectSelectedSongs(), force);
        return;
    }
    if (std::shared_ptr<DeviceThunk> device = findDevice(shownLibrary_))
        startRefreshDevice(device);
}

bool MusicClient::startRefresh(const std::vector<Song*>& songs, bool force)
{
    Library* library = shownLibrary_;
    if (!library || !progress_)
        return false;
    const int total = static_cast<int>(songs.empty() ? library->songCount() : songs.size());
    if (!progress_->begin({kRefreshingSongs.text()}, 3, total))
        return false;
    refreshSongList_ = songs;
    refreshRereadAll_ = force || !checkModificationTime.load();
    // A forced refresh comes from an older library whose files may sit on a disk that is not
    // there now: it removes nothing.
    std::atomic<bool>& removeMissingSongs = settings.library.removeMissingSongs;
    const bool removeMissing = removeMissingSongs.load();
    if (force)
        removeMissingSongs.store(false);
    bool changed = false;
    std::thread worker([this, &changed] { doRefresh(changed); });
    progress_->runModal();
    worker.join();
    if (force)
        removeMissingSongs.store(removeMissing);
    if (changed) {
        library->applyFilter();
        fillGenrePane(true);
        updateListStatus();
        applyGenreSelection();
        refreshListSource();
    } else {
        redrawSongList();
    }
    return changed;
}

void MusicClient::doRefresh(bool& changed)
{
    Library* library = shownLibrary_;
    bool locked = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        lockAnalysis();
        locked = true;
        setRefreshRunning(true);
        const ScanOptions options = scanOptions(settings.library, settings.tags);
        if (!refreshSongList_.empty()) {
            const int count = static_cast<int>(refreshSongList_.size());
            for (int i = 0; i < count; ++i) {
                progress_->setLine(
                    formatText(kRefreshingSong.text(), formatInteger(i + 1), formatInteger(count)),
                    0, false);
                Song* song = refreshSongList_[static_cast<size_t>(i)];
                // A song that left the library since the list was made is passed over.
                if (library->indexOfSong(song) >= 0)
                    changed =
                        refreshSong(*library, *song, nullptr, refreshRereadAll_, options, 0) ||
                        changed;
                if (progress_->stopRequested())
                    break;
            }
        } else {
            changed = refresh(*library, refreshRereadAll_, options, 0) || changed;
        }
        if (changed) {
            progress_->setLine(kRecalibrating.text(), 0, false);
            library->updateStatistics();
        }
    } catch (...) {
        logTrappedException(u"doRefresh");
    }
    if (locked)
        unlockAnalysis();
    refreshSongList_.clear();
    setRefreshRunning(false);
    progress_->close(0);
}

} // namespace sonavix
