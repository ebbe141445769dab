/*
 * Feeds songs and artists to worker threads that look them up on a song server or run print and
 * analysis jobs. startProcessing fills the queues from a library and starts the workers; these
 * loop through getJob, where pickNextJob either does server work itself and returns nothing, or
 * returns a job to execute. Queues, counters and the worker list are shared under the library's
 * analysis lock. That lock is released while a request travels, so a song may leave meanwhile and
 * is then nulled in the in-flight lists. The last worker to end saves the library, and
 * waitUntilIdle joins the threads.
 */
#include "jobs/JobQueue.h"

#include "jobs/AnalysisWorker.h"
#include "jobs/Job.h"
#include "jobs/JobServer.h"
#include "jobs/ServiceRun.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/NameDifferences.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/text/LocaleFormat.h"
#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace sonavix {

namespace {

// The artist whose songs the song server never identifies by name.
constexpr int32_t kUnknownArtistServerId = 3799;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kArtistRefreshDays = 30;

// Removes every occurrence, so an entry queued twice is gone after one call; an entry not in the
// list changes nothing.
template <class T> void eraseAll(std::vector<T*>& list, const T* entry)
{
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

// Nulls the entry in place instead of erasing it, so the other positions of a batch keep their
// index while its request is under way.
template <class T> void clearEntries(std::vector<std::vector<T*>*>& lists, const T* entry)
{
    // std::replace wants both values in the list's element type, hence the cast; nothing is
    // written through the pointer.
    for (std::vector<T*>* list : lists)
        std::replace(list->begin(), list->end(), const_cast<T*>(entry), static_cast<T*>(nullptr));
}

// The list must not be empty: back() and pop_back() are undefined on an empty vector.
template <class T> T* popBack(std::vector<T*>& list)
{
    T* last = list.back();
    list.pop_back();
    return last;
}

// Registers a request's list as under way for the life of the object.
template <class T> class InFlight {
public:
    InFlight(JobQueue& queue, std::vector<T*>& list) : queue_(queue), list_(list)
    {
        // The queue keeps the address of the caller's vector, so the vector must be declared
        // before this object and outlive it.
        queue_.registerInFlight(&list_);
    }
    ~InFlight() { queue_.unregisterInFlight(&list_); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    JobQueue& queue_;
    std::vector<T*>& list_;
};

// A stop of the analysis ends the wait for an answer.
bool exchangeUnlocked(ServerExchange& request, const std::atomic<bool>& cancel, Library& library)
{
    // Sits outside the try block, so the lock is held again on every way out, including after an
    // exception, before the caller touches the batch.
    AnalysisUnlockScope unlocked(library.analysisLock());
    try {
        return request.exchange(&cancel);
    } catch (...) {
        return false;
    }
}

void setThreadNice(int nice)
{
    // Linux applies the value to the single thread whose id is given, so the rest of the program
    // keeps its priority. A negative value leaves the thread as it is.
    if (nice >= 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

} // namespace

AnalysisUnlockScope::AnalysisUnlockScope(AnalysisLock& lock) : lock_(lock)
{
    lock_.unlock();
}

// Runs during stack unwinding too, so the caller always gets back the lock it gave up.
AnalysisUnlockScope::~AnalysisUnlockScope()
{
    lock_.lock();
}

namespace {

// The queue's server while none is installed: nothing is sent.
class OfflineServer : public JobServer {
public:
    bool connectToServer() const override { return false; }
    void closeServerConnection() override {}
    std::unique_ptr<ServerExchange> encodeSong(Song&, Library&, ListenerContext) override
    {
        return nullptr;
    }
    std::unique_ptr<ServerExchange> encodeNameLookups(std::span<Song* const>, Library&,
                                                      ListenerContext) override
    {
        return nullptr;
    }
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const>, Library&,
                                                  ListenerContext) override
    {
        return nullptr;
    }
};

} // namespace

JobQueue::JobQueue() : JobQueue(Seams{}) {}

// The launcher test reads the member seams_, because the parameter has been moved from by then;
// this relies on seams_ being declared before ownLauncher_.
JobQueue::JobQueue(Seams seams, const JobSettings& settings)
    : seams_(std::move(seams)), settings_(&settings), offline_(std::make_unique<OfflineServer>()),
      ownLauncher_(seams_.launcher ? nullptr : makeProcessLauncher())
{
}

// The wait is needed even when the workers have finished, since destroying a std::thread that was
// not joined terminates the program.
JobQueue::~JobQueue()
{
    stopProcessing();
    waitUntilIdle();
}

// A server from the seams wins over an installed one. The installed pointer is loaded once, so a
// forgetServer between the test and the return cannot yield null.
JobServer& JobQueue::server() const
{
    if (seams_.server)
        return *seams_.server;
    if (JobServer* installed = server_.load())
        return *installed;
    return *offline_;
}

ServiceLauncher& JobQueue::launcher() const
{
    return seams_.launcher ? *seams_.launcher : *ownLauncher_;
}

int64_t JobQueue::now() const
{
    return seams_.now ? seams_.now() : static_cast<int64_t>(std::time(nullptr));
}

std::string JobQueue::workFolder() const
{
    return seams_.workFolder ? seams_.workFolder() : privateWorkFolder();
}

void JobQueue::setPreferAnalysis(bool prefer)
{
    preferAnalysis = prefer;
}

void JobQueue::setInstallFolder(std::u16string folder)
{
    std::lock_guard lock(installMutex_);
    installFolder_ = std::move(folder);
}

std::u16string JobQueue::installFolder() const
{
    std::lock_guard lock(installMutex_);
    return installFolder_;
}

// An override of 0 or less counts as unset, and the limit then follows from the settings and the
// song's length.
int JobQueue::timeLimitFor(const Song& song) const
{
    const int override = timeLimitOverride_.load();
    return override > 0 ? override : jobTimeLimit(settings(), song.seconds);
}

bool JobQueue::canAnalyzeLocally(const Library& library) const
{
    // The listed device whose library this is; else the record the library keeps.
    const std::shared_ptr<DeviceThunk> listed =
        seams_.devices ? seams_.devices->findByEngine(&library) : nullptr;
    // The shared pointer above keeps a listed device alive while its fields are read here. A
    // library with no device, or with one not connected, counts as local.
    const DeviceThunk* device = listed ? listed.get() : library.device;
    if (!device || !device->connected)
        return true;
    const int kind = device->storageKind();
    return kind != 1 && kind != 2;
}

bool JobQueue::needsSongLookup(const Song& song) const
{
    if (!(song.flags & SongFlag::kAddedWithoutValues) || song.isAnalysed() ||
        !server().connectToServer())
        return false;
    // A song without an artist passes this test and may still be looked up.
    if (song.artist && (equalsCaseBlind(song.artist->name, kVariousArtistsName) ||
                        song.artist->serverId == kUnknownArtistServerId))
        return false;
    return true;
}

// Analysed songs go to verifyQueue while unconfirmed; confirmed ones only return to printQueue
// when analysed here, where pickNextJob sends them to the server instead of running a print. A
// song that already has a print skips the server look-up. Songs that are not local can enter
// serverQueue only, and are dropped when they need no look-up.
void JobQueue::enqueueSong(Library& library, Song* song)
{
    if (!song || (song->flags & SongFlag::kUnanalyzable))
        return;
    const bool local = canAnalyzeLocally(library);
    if (local && song->isAnalysed()) {
        if (!(song->flags & SongFlag::kConfirmed))
            verifyQueue.push_back(song);
        else if (song->flags & SongFlag::kAnalysedHere)
            printQueue.push_back(song);
        return;
    }
    if (local && (song->flags & SongFlag::kHasPrint)) {
        analysisQueue.push_back(song);
        return;
    }
    if (needsSongLookup(*song))
        serverQueue.push_back(song);
    else if (local)
        printQueue.push_back(song);
}

void JobQueue::putJob(Library& library, Song* song)
{
    AnalysisLockGuard lock(library.analysisLock());
    try {
        enqueueSong(library, song);
    } catch (...) {
        logTrappedException(u"putJob");
    }
}

// Must run before the song goes away, since the queues, jobs and batches hold plain pointers to
// it.
void JobQueue::unqueueSong(Song* song)
{
    for (std::vector<Song*>* queue : {&serverQueue, &printQueue, &analysisQueue, &verifyQueue})
        eraseAll(*queue, song);
    // The job stays listed and keeps running; only its link to the song is cut.
    for (Job* job : activeJobs) {
        if (job->song == song)
            job->song = nullptr;
    }
    clearEntries(inFlightSongs_, song);
}

void JobQueue::unqueueArtist(Artist* artist)
{
    eraseAll(artistQueue, artist);
    clearEntries(inFlightArtists_, artist);
}

void JobQueue::registerInFlight(std::vector<Song*>* songs)
{
    inFlightSongs_.push_back(songs);
}

void JobQueue::unregisterInFlight(std::vector<Song*>* songs)
{
    eraseAll(inFlightSongs_, songs);
}

void JobQueue::registerInFlight(std::vector<Artist*>* artists)
{
    inFlightArtists_.push_back(artists);
}

void JobQueue::unregisterInFlight(std::vector<Artist*>* artists)
{
    eraseAll(inFlightArtists_, artists);
}

void JobQueue::stuffQueue(Library& library, const std::vector<Song*>& songs, bool takeLock)
{
    if (takeLock)
        library.analysisLock().lock();
    try {
        // popBack takes from the end, so songs A, B, C are pushed as C, B, A and handed out as A,
        // B, C.
        for (auto it = songs.rbegin(); it != songs.rend(); ++it)
            enqueueSong(library, *it);
    } catch (...) {
        logTrappedException(u"stuffQueue");
    }
    if (takeLock)
        library.analysisLock().unlock();
}

void JobQueue::stuffArtists(Library& library)
{
    // startProcessing calls this with the lock already held, so the lock has to allow the same
    // thread to take it again.
    AnalysisLockGuard lock(library.analysisLock());
    try {
        const int64_t current = now();
        for (size_t i = 0; i < library.artistCount(); ++i) {
            Artist* artist = library.artistAt(i);
            const bool never = artist->serverTime <= 0;
            // The division drops part days: 30 days and 23 hours gives 30 and is not stale, 31
            // full days gives 31 and is. An artist with a stored profile is not refreshed for age.
            const bool stale = !artist->storedProfile &&
                               (current - artist->serverTime) / kSecondsPerDay > kArtistRefreshDays;
            if (never || stale)
                artistQueue.push_back(artist);
        }
    } catch (...) {
        logTrappedException(u"stuffArtists");
    }
}

std::u16string JobQueue::formatQueueStatus() const
{
    // The lists are guarded by the lock of the library the workers serve; while none run,
    // no worker changes them meanwhile.
    std::optional<AnalysisLockGuard> lock;
    if (Library* library = processing_.load())
        lock.emplace(library->analysisLock());
    // With 12 songs for the server, 3 to verify, 1 print running, 40 prints waiting, 5 analyses
    // waiting and 2 running, the text reads 12 / 44 / 7. Waiting artists are not counted.
    const auto count = [](size_t n) { return formatInteger(static_cast<int32_t>(n)); };
    return formatText(u"%s / %s / %s", count(serverQueue.size()),
                      count(verifyQueue.size() + runningPrintJobs + printQueue.size()),
                      count(analysisQueue.size() + runningAnalysisJobs));
}

template <class T> std::vector<T*> JobQueue::takeBatch(std::vector<T*>& list)
{
    std::vector<T*> batch;
    while (!list.empty() && batch.size() < kBatchSize)
        batch.push_back(popBack(list));
    return batch;
}

void JobQueue::sendArtists(std::vector<Artist*>& batch, ListenerContext ctx, Library& library)
{
    InFlight registered(*this, batch);
    std::unique_ptr<ServerExchange> request = server().encodeArtists(batch, library, ctx);
    // Entries may have turned null during the exchange, and the batch is applied with those gaps.
    if (request && exchangeUnlocked(*request, stopRequested, library))
        request->applyArtists(batch);
}

void JobQueue::sendSongs(std::vector<Song*>& batch, ListenerContext ctx, Library& library)
{
    InFlight registered(*this, batch);
    std::unique_ptr<ServerExchange> request = server().encodeNameLookups(batch, library, ctx);
    if (request && exchangeUnlocked(*request, stopRequested, library))
        request->applySongs(batch);
}

// The one-entry list gives unqueueSong something to null, so the returned pointer tells whether
// the song is still there. The caller must go on with the result, not with the pointer it passed
// in.
Song* JobQueue::sendSong(Song* song, ListenerContext ctx, Library& library)
{
    std::vector<Song*> single{song};
    InFlight registered(*this, single);
    std::unique_ptr<ServerExchange> request = server().encodeSong(*song, library, ctx);
    if (request && exchangeUnlocked(*request, stopRequested, library) && single.front())
        request->applySongs(single);
    return single.front();
}

// The active list holds a plain pointer while the caller owns the job. An exception gives no job
// but leaves the worker's stopFlag alone, so the worker asks again.
std::unique_ptr<Job> JobQueue::getJob(AnalysisWorker& worker, ListenerContext ctx, Library& library)
{
    AnalysisLockGuard lock(library.analysisLock());
    try {
        std::unique_ptr<Job> job = pickNextJob(worker, ctx, library);
        if (job)
            activeJobs.push_back(job.get());
        return job;
    } catch (...) {
        logTrappedException(u"getJob");
        return nullptr;
    }
}

// Returning null without setting stopFlag means "ask again": workerLoop then calls getJob once
// more. Only stopWorker ends the worker. The order is upkeep, artists, server songs, then local
// jobs, and one call handles at most one batch.
std::unique_ptr<Job> JobQueue::pickNextJob(AnalysisWorker& worker, ListenerContext ctx,
                                           Library& library)
{
    const auto stopWorker = [&worker]() -> std::unique_ptr<Job> {
        worker.stopFlag = true;
        return nullptr;
    };
    if (stopRequested)
        return stopWorker();

    // The test is strictly greater, so the connection is closed on the first call after the 11th
    // print job since the last reset.
    if (printJobsSinceServerClose > kPrintRun) {
        printJobsSinceServerClose = 0;
        server().closeServerConnection();
    }

    const int64_t current = now();
    // There is no timer for this: statistics and the save wait until some worker asks for a job
    // after the time has passed.
    if (current > nextUpkeepTime) {
        library.updateStatistics();
        library.saveReplacing(ctx);
        nextUpkeepTime = current + kUpkeepSeconds;
    }

    if (!artistQueue.empty()) {
        std::vector<Artist*> batch = takeBatch(artistQueue);
        sendArtists(batch, ctx, library);
        library.notifySongStatus(nullptr, kStatusBatchDone, ctx);
        return nullptr;
    }

    if (!serverQueue.empty()) {
        std::vector<Song*> batch = takeBatch(serverQueue);
        sendSongs(batch, ctx, library);
        // Asked after the exchange, because the device may have connected or gone while the lock
        // was released.
        const bool local = canAnalyzeLocally(library);
        for (Song* song : batch) {
            if (!song)
                continue; // left the library while the request travelled
            // The batch has already left serverQueue, so a song whose request failed or brought no
            // values moves on to printing rather than being asked about again. If the library is
            // not local, it is simply dropped.
            if (song->isAnalysed()) {
                if (local)
                    verifyQueue.push_back(song);
                library.notifySongStatus(song, kStatusSongDone, ctx);
                refreshProfiles(library, *song);
            } else if (local) {
                printQueue.push_back(song);
            }
        }
        library.notifySongStatus(nullptr, kStatusBatchDone, ctx);
        return nullptr;
    }

    Song* song = nullptr;
    bool print = false;
    // Prints go first unless analysis is preferred, but after kPrintRun of them a waiting analysis
    // gets its turn. Starting from a count of 0 with 25 prints and 2 analyses waiting and none
    // added, the order is 10 prints, an analysis, 10 prints, an analysis, 5 prints.
    if ((preferAnalysis && !analysisQueue.empty()) || printQueue.empty() ||
        (consecutivePrintJobs >= kPrintRun && !analysisQueue.empty())) {
        consecutivePrintJobs = 0;
        if (!analysisQueue.empty()) {
            song = popBack(analysisQueue);
        } else if (!verifyQueue.empty()) {
            // Reached only when both the print and the analysis queues are empty, so verification
            // is the last work to be done. A song without a print gets a print job first.
            song = popBack(verifyQueue);
            print = song && !(song->flags & SongFlag::kHasPrint);
        } else {
            return stopWorker();
        }
    } else {
        ++consecutivePrintJobs;
        song = popBack(printQueue);
        print = true;
    }
    if (!song)
        return stopWorker();

    // The server is asked before the costly analysis, as its answer may confirm the song and make
    // the child process needless. Songs already marked as sent skip this.
    if (!print && !(song->flags & SongFlag::kConfirmed) && server().connectToServer() &&
        !(song->flags & JobFlag::kSentToServer)) {
        song = sendSong(song, ctx, library);
        if (!song)
            return nullptr;
    }
    // Tested after the request above, so a fresh confirmation counts. No job is made; values
    // analysed here are sent, and the result can be ignored because the song is not used again.
    if (song->flags & SongFlag::kConfirmed) {
        if (song->flags & SongFlag::kAnalysedHere)
            sendSong(song, ctx, library);
        return nullptr;
    }
    // The mark blocks analysis only; a print job for the same song still goes ahead.
    if (!print && (song->flags & SongFlag::kNoResources))
        return nullptr;

    const int limit = timeLimitFor(*song);
    if (print) {
        ++runningPrintJobs;
        ++printJobsSinceServerClose;
        return std::make_unique<FingerprintJob>(song, limit, song->fullPath());
    }
    ++runningAnalysisJobs;
    server().closeServerConnection();
    return std::make_unique<AnalysisJob>(song, limit, song->fullPath());
}

// The analysis lock is held until the return, so new workers block in getJob until every record,
// counter and thread handle is in place.
bool JobQueue::startProcessing(Library& library, const std::vector<Song*>& songs,
                               ListenerContext ctx)
{
    std::lock_guard start(startMutex_);
    if (isProcessing())
        return false;
    // The threads of the last run have left their work; collect them before new ones come.
    joinThreads();

    std::vector<AnalysisWorker*> started;
    {
        // Taken only after joinThreads: the last run's memory check may still be waiting for this
        // lock, and joining it while holding the lock would never end.
        AnalysisLockGuard lock(library.analysisLock());
        if (!workers.empty())
            return false;
        {
            // Needs its own mutex because installFolder() is read without the analysis lock.
            std::lock_guard folder(installMutex_);
            if (installFolder_.empty())
                installFolder_ = utf8ToWide(programFolder());
        }
        if (settings().memoryCheck) {
            const MemoryStatus memory = seams_.memory ? seams_.memory() : readMemoryStatus();
            // Too little total memory only writes a log line, and only with the extended log on;
            // the start goes on.
            if (memory.known && memory.totalMiB < kLeastMemoryMiB && settings().extendedLog)
                writeLog(std::time(nullptr), u"Insufficient memory to analyze songs.");
        }
        nextUpkeepTime = now() + kUpkeepSeconds;
        runningPrintJobs = 0;
        runningAnalysisJobs = 0;
        activeJobs.clear();
        // Whatever was queued before the start is dropped; the queues are refilled from the songs
        // passed in and the library's artists.
        artistQueue.clear();
        serverQueue.clear();
        printQueue.clear();
        analysisQueue.clear();
        verifyQueue.clear();
        launchFailureLogged_ = false;

        stuffArtists(library);
        stuffQueue(library, songs, false);
        // Must be cleared before the threads run, or the first pickNextJob would end each worker.
        stopRequested = false;

        // A setting of 0 or less still gives one worker.
        const int count = std::max(1, settings().analysisThreads.load());
        {
            std::lock_guard threads(threadsMutex_);
            for (int number = 1; number <= count; ++number) {
                records_.push_back(std::make_unique<AnalysisWorker>(*this, number, library, ctx));
                started.push_back(records_.back().get());
            }
        }
        workers = started;
        processing_ = &library;
        // Set before the threads start: memoryCheckThread ends as soon as it reads 0 here.
        registered_ = static_cast<int>(workers.size());
        library.notifySongStatus(nullptr, kStatusStarted, ctx);

        memoryThread_ = std::thread(&JobQueue::memoryCheckThread, this);
        for (AnalysisWorker* worker : started)
            worker->thread_ = std::thread(&JobQueue::workerThread, this, worker);
    }
    return true;
}

// Only asks and does not wait, so a worker's own thread can come here through
// haltForLaunchFailure.
void JobQueue::stopProcessing()
{
    if (!isProcessing())
        return;
    // Before the lock: a worker choosing its next job sees it at once.
    stopRequested = true;
    Library* library = processing_.load();
    // The last worker may have ended since the check above.
    if (!library)
        return;
    AnalysisLockGuard lock(library->analysisLock());
    for (AnalysisWorker* worker : workers)
        worker->stop();
}

// Holding startMutex_ throughout keeps a new start from slipping in between the wait and the join.
// A worker must not call this, as it would wait for its own end.
void JobQueue::waitUntilIdle()
{
    std::lock_guard start(startMutex_);
    {
        std::unique_lock idle(idleMutex_);
        idleChanged_.wait(idle, [this] { return registered_.load() == 0; });
    }
    joinThreads();
}

// Callers hold startMutex_, which guards memoryThread_. The records are swapped out first, so
// threadsMutex_ is not held during the joins, and they are destroyed only after their threads have
// ended.
void JobQueue::joinThreads()
{
    std::vector<std::unique_ptr<AnalysisWorker>> records;
    {
        std::lock_guard threads(threadsMutex_);
        records.swap(records_);
    }
    for (auto& record : records) {
        if (record->thread_.joinable())
            record->thread_.join();
    }
    if (memoryThread_.joinable())
        memoryThread_.join();
}

void JobQueue::workerThread(AnalysisWorker* worker)
{
    try {
        // The child the worker starts inherits the thread's nice value.
        setThreadNice(niceForPriority(settings().analysisPriority));
        workerLoop(*worker);
    } catch (...) {
        logTrappedException(u"doWorkerThread");
    }
    // Runs after an exception as well; otherwise registered_ would never reach 0 and waitUntilIdle
    // would hang.
    endWorker(*worker);
}

void JobQueue::workerLoop(AnalysisWorker& worker)
{
    while (!worker.stopFlag) {
        // Declared outside the try block so that the handler can take the job off the active list
        // before it is destroyed, leaving no dangling pointer there. The break ends this worker
        // only.
        std::unique_ptr<Job> job;
        try {
            job = getJob(worker, worker.context, worker.library);
            if (job)
                job->execute(worker);
        } catch (...) {
            logTrappedException(u"go-1");
            if (job) {
                AnalysisLockGuard lock(worker.library.analysisLock());
                eraseAll(activeJobs, job.get());
            }
            break;
        }
    }
}

void JobQueue::endWorker(AnalysisWorker& worker)
{
    {
        Library& library = worker.library;
        AnalysisLockGuard lock(library.analysisLock());
        try {
            // Checked before this worker is removed, so exactly the last one does the closing
            // work.
            if (workers.size() == 1 && workers.front() == &worker) {
                // The pending mark is worked out anew only when the queues ran dry; after a stop
                // with songs left it keeps its value.
                if (printQueue.empty() && analysisQueue.empty() && verifyQueue.empty() &&
                    serverQueue.empty()) {
                    library.analysisPending = false;
                    for (size_t i = 0; i < library.songCount(); ++i) {
                        const uint32_t flags = library.songAt(i)->flags;
                        // A song marked kConfirmed alone is finished, while kConfirmed with
                        // kAnalysedHere still counts as pending, as does a song that is neither
                        // confirmed nor unanalyzable.
                        if ((flags & SongFlag::kAnalysedHere) ||
                            !(flags & (SongFlag::kUnanalyzable | SongFlag::kConfirmed))) {
                            library.analysisPending = true;
                            break;
                        }
                    }
                }
                library.updateStatistics();
                library.saveReplacing(worker.context);
                if (settings().extendedLog)
                    writeLog(std::time(nullptr), u"** Stopping Processing");
                server().closeServerConnection();
                serverQueue.clear();
                printQueue.clear();
                analysisQueue.clear();
                verifyQueue.clear();
            }
        } catch (...) {
            logTrappedException(u"go-2");
        }
        // Outside the try block above, so the worker is removed even when saving failed.
        eraseAll(workers, &worker);
        if (workers.empty())
            processing_ = nullptr;
        registered_ = static_cast<int>(workers.size());
        try {
            // Sent after registered_ has dropped to 0, so a listener already sees isProcessing()
            // as false.
            if (workers.empty())
                library.notifySongStatus(nullptr, kStatusEnded, worker.context);
        } catch (...) {
            logTrappedException(u"go-2");
        }
    }
    {
        // registered_ changes without this mutex. Taking it once, empty, makes sure a waiter that
        // has just tested the count is really asleep before the notification, which it would
        // otherwise miss.
        std::lock_guard idle(idleMutex_);
    }
    idleChanged_.notify_all();
}

void JobQueue::memoryCheckThread()
{
    std::unique_lock idle(idleMutex_);
    // Wakes once a second for a check; wait_for returns true, ending the thread, once no worker is
    // registered.
    while (!idleChanged_.wait_for(idle, std::chrono::seconds(1),
                                  [this] { return registered_.load() == 0; })) {
        // Released during the check, which may wait for the analysis lock, so that ending workers
        // and waitUntilIdle are not held up.
        idle.unlock();
        try {
            checkMemory();
        } catch (...) {
            logTrappedException(u"timerFunc");
        }
        idle.lock();
    }
}

void JobQueue::checkMemory()
{
    if (!isProcessing() || !settings().memoryCheck)
        return;
    const MemoryStatus memory = seams_.memory ? seams_.memory() : readMemoryStatus();
    // An unknown reading is treated as enough memory.
    if (!memory.known || memory.availableMiB >= kLowMemoryMiB)
        return;
    Library* library = processing_.load();
    if (!library)
        return;
    AnalysisLockGuard lock(library->analysisLock());
    // Workers are shed one per check while memory stays low. A stopped worker stays at the front
    // until endWorker removes it, so a later check may ask the same one again.
    if (workers.size() > 1) {
        writeLog(std::time(nullptr), u"Low memory - terminating 1 thread");
        workers.front()->stop();
    } else if (workers.size() == 1) {
        writeLog(std::time(nullptr), u"Low memory - aborting analysis");
        workers.front()->killChild(true);
    }
}

void JobQueue::haltForLaunchFailure(const std::string& reason)
{
    // exchange returns the old value, so when several workers fail together only the first one
    // writes the reason. startProcessing resets the mark.
    if (!launchFailureLogged_.exchange(true))
        writeLog(std::time(nullptr), u"Analysis stopped: " + utf8ToWide(reason));
    stopProcessing();
}

} // namespace sonavix
