// Starting and stopping the background analysis, and refreshing songs from their files.
#include "controller/AnalysisStart.h"

#include "controller/BrowsePanes.h"
#include "controller/DeviceOps.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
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

void AnalysisStart::startAnalysisPrompt(bool selectedOnly, bool quiet, bool ask)
{
    // The arguments are captured by value, since the caller has usually returned before the thread
    // reads them.
    client_.startThread([this, selectedOnly, quiet, ask] {
        trapped(u"analysisPromptThread", [&] { analysisPromptThread(selectedOnly, quiet, ask); });
    });
}

void AnalysisStart::analysisPromptThread(bool selectedOnly, bool quiet, bool ask)
{
    // When the last run ended during analysis the question is skipped and the analysis starts as
    // if it had been answered yes.
    if (ask && !analysisPendingAtExit_.load()) {
        // The box is ticked while the flag is clear: ticking it stops the question.
        bool flag = askToStartProcessing_.load();
        bool yes = false;
        // On the UI thread the question is asked directly; posting it and then waiting would block
        // the very thread that has to run it.
        if (client_.isUiThread()) {
            yes = client_.askYesNoWithCheck(kStartProcessingQuestion.text(), kDontShowAgain.text(),
                                            flag);
        } else {
            // The question is the window's: asked on its thread, this one waits for the answer
            // while holding no lock.
            std::promise<bool> answer;
            // The promise and the flag live on this thread's stack and the posted call refers to
            // them. That holds because this thread does not leave the block before the answer is
            // set.
            std::future<bool> answered = answer.get_future();
            client_.queue().post([this, &answer, &flag] {
                bool result = false;
                // An exception counts as no. If it got past this point the answer would never be
                // set and the waiting thread would hang.
                try {
                    result = client_.askYesNoWithCheck(kStartProcessingQuestion.text(),
                                                       kDontShowAgain.text(), flag);
                } catch (...) {
                    logTrappedException(u"analysisPromptThread");
                }
                // The last use of the borrowed locals: once the answer is out, the waiting thread
                // may go on and leave their scope.
                answer.set_value(result);
            });
            yes = answered.get();
        }
        // Stored before the answer is looked at, so a ticked box is kept even when the answer is
        // no.
        askToStartProcessing_.store(flag);
        if (!yes)
            return;
    }
    // The start reads the list's selection and may show messages, so it is brought to the UI
    // thread whichever thread asked.
    if (client_.isUiThread())
        startAnalysis(selectedOnly, quiet);
    else
        client_.queue().post([this, selectedOnly, quiet] {
            trapped(u"startAnalysis", [&] { startAnalysis(selectedOnly, quiet); });
        });
}

std::vector<Song*> AnalysisStart::chooseAnalysisSongs(const std::vector<Song*>& songs,
                                                      bool selectedOnly)
{
    // Without a selection the list is passed on unfiltered, songs marked as unanalyzable included.
    if (!selectedOnly)
        return songs;
    std::vector<Song*> chosen;
    for (Song* song : songs) {
        if (song->flags & SongFlag::kUnanalyzable)
            continue;
        // Of the analyzable songs only those that are confirmed and not analysed here are left
        // out. An unconfirmed song is taken either way, and a confirmed one only with the
        // analysed-here mark.
        if (!(song->flags & SongFlag::kConfirmed) || (song->flags & SongFlag::kAnalysedHere))
            chosen.push_back(song);
    }
    return chosen;
}

void AnalysisStart::startAnalysis(bool selectedOnly, bool quiet)
{
    // Raised before the checks so that other threads see the start coming. Each early return below
    // has to lower it again, or it would stay up with no analysis to end.
    analysisStartPending_.store(true);
    Library* library = client_.shownLibrary();
    // Quiet silences this message only; the one about an empty selection is shown in any case.
    if (!library || !library->analysisPending) {
        if (!quiet)
            client_.showMessage(kNothingToDo.text());
        analysisStartPending_.store(false);
        return;
    }
    std::vector<Song*> songs = chooseAnalysisSongs(
        selectedOnly ? client_.songList().collectSelectedSongs() : library->songList(),
        selectedOnly);
    if (selectedOnly && songs.empty()) {
        client_.showMessage(kNoSelectedNeedAnalysis.text());
        analysisStartPending_.store(false);
        return;
    }
    // The flag takes the queue's own answer, so a start that was turned down leaves nothing
    // pending.
    analysisStartPending_.store(client_.jobs().startProcessing(*library, songs, 0));
    client_.songList().updateListStatus();
}

void AnalysisStart::stopAnalysisAsync()
{
    analysisStartPending_.store(false);
    // The thread gets a reference to the job queue and not to this object, so the queue has to
    // outlive it.
    client_.startThread([&jobs = client_.jobs()] {
        trapped(u"stopAnalysisThread", [&jobs] { jobs.stopProcessing(); });
    });
}

void AnalysisStart::refreshShownSource(bool force)
{
    if (!client_.shownLibrary())
        return;
    if (client_.shownLibrary() == client_.mainLibrary()) {
        startRefresh(client_.songList().collectSelectedSongs(), force);
        return;
    }
    // A device is refreshed as a whole, whatever is selected. If no device owns the shown library,
    // nothing happens.
    if (std::shared_ptr<DeviceThunk> device = client_.devices().findDevice(client_.shownLibrary()))
        client_.devices().startRefreshDevice(device);
}

bool AnalysisStart::startRefresh(const std::vector<Song*>& songs, bool force)
{
    Library* library = client_.shownLibrary();
    if (!library)
        return false;
    ProgressDialog* progress = client_.progressDialog();
    // An empty list stands for the whole library, here for the progress total and again in
    // doRefresh.
    const int total = static_cast<int>(songs.empty() ? library->songCount() : songs.size());
    if (progress && !progress->begin({kRefreshingSongs.text()}, ProgressKind::Refreshing, total))
        return false;
    refreshSongList_ = songs;
    // Every file is read again when forced, and also when modification times are not to be
    // checked.
    refreshRereadAll_ = force || !checkModificationTime_.load();
    // A forced refresh comes from an older library whose files may sit on a disk that is not
    // there now: it removes nothing.
    std::atomic<bool>& removeMissingSongs = client_.settings.library.removeMissingSongs;
    // The worker builds its scan options from this shared setting, so it is changed before the
    // worker starts and put back only after the worker has been joined.
    const bool removeMissing = removeMissingSongs.load();
    if (force)
        removeMissingSongs.store(false);
    bool changed = false;
    if (progress) {
        std::thread worker([this, &changed] { doRefresh(changed); });
        progress->runModal();
        worker.join();
    } else {
        // a controller without a progress dialog (a tool's) refreshes here, unstoppable
        doRefresh(changed);
    }
    if (force)
        removeMissingSongs.store(removeMissing);
    if (changed) {
        // The order follows the dependencies: the filter decides what is visible, then come the
        // genres, the artists under them and the songs. Filling the genre pane selects its rows
        // under the guard, which keeps the handler from running, so the genre selection is applied
        // explicitly.
        library->applyFilter();
        client_.panes().fillGenrePane(true);
        client_.songList().updateListStatus();
        client_.panes().applyGenreSelection();
        client_.songList().refreshListSource();
    } else {
        client_.songList().redrawSongList();
    }
    return changed;
}

void AnalysisStart::doRefresh(bool& changed)
{
    Library* library = client_.shownLibrary();
    ProgressDialog* progress = client_.progressDialog();
    AnalysisLock& analysisLock = client_.analysisLock();
    // Records whether lock returned, so that a failure before or inside it does not lead to an
    // unlock of a lock not held.
    bool locked = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        analysisLock.lock();
        locked = true;
        // From here the genre pane's handler returns at once, so clicks do not rebuild the panes
        // while songs change. It is lowered below even after an exception.
        setRefreshRunning(true);
        const ScanOptions options = scanOptions(client_.settings.library, client_.settings.tags);
        if (!refreshSongList_.empty()) {
            const int count = static_cast<int>(refreshSongList_.size());
            for (int i = 0; i < count; ++i) {
                if (progress)
                    progress->setLine(formatText(kRefreshingSong.text(), formatInteger(i + 1),
                                                 formatInteger(count)),
                                      0, false);
                Song* song = refreshSongList_[static_cast<size_t>(i)];
                // A song that left the library since the list was made is passed over.
                if (library->indexOfSong(song) >= 0)
                    changed =
                        refreshSong(*library, *song, nullptr, refreshRereadAll_, options, 0) ||
                        changed;
                // Asked after each song, so a stop keeps what was refreshed so far, and the
                // statistics below still take those changes in.
                if (progress && progress->stopRequested())
                    break;
            }
        } else {
            changed = refresh(*library, refreshRereadAll_, options, 0) || changed;
        }
        if (changed) {
            if (progress)
                progress->setLine(kRecalibrating.text(), 0, false);
            library->updateStatistics();
        }
    } catch (...) {
        logTrappedException(u"doRefresh");
    }
    if (locked)
        analysisLock.unlock();
    // The list, the flag and the lock are all settled before the dialog closes, since closing lets
    // the waiting thread go on to update the views.
    refreshSongList_.clear();
    setRefreshRunning(false);
    if (progress)
        progress->close(0);
}

} // namespace sonavix
