#pragma once

#include "jobs/JobSettings.h"
#include "library/LibraryListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonavix {

class AnalysisLock;
class AnalysisWorker;
class Artist;
class DeviceRegistry;
class Job;
class JobServer;
class Library;
class ServiceLauncher;
class Song;

// The songs and artists waiting for background work, the choice of what comes next, and the
// worker threads that do it: server look-ups in batches, prints and analyses by running the
// analysis program per song. The program's root owns the program's queue and hands it down;
// tests make their own with fakes for the clock, the memory, the server and the program
// launcher.
//
// Every list, counter and flag below is guarded by the analysis lock of the library the queue
// works on (Library::analysisLock), which also guards what the workers write into songs,
// artists, albums and the library. No one holds it while a child runs or while a request
// travels to the song server.
class JobQueue {
public:
    // Song-status codes reported through the library's listener.
    static constexpr int kStatusStarted = 0;
    static constexpr int kStatusSongDone = 3;
    static constexpr int kStatusBatchDone = 4;
    static constexpr int kStatusEnded = 5;
    // Songs and artists per server request; print jobs in a row before an analysis job.
    static constexpr size_t kBatchSize = 10;
    static constexpr int kPrintRun = 10;
    static constexpr int64_t kUpkeepSeconds = 1800;
    // Free memory in MiB below which the low-memory check ends work, and the total below
    // which the start warns.
    static constexpr uint64_t kLowMemoryMiB = 20;
    static constexpr uint64_t kLeastMemoryMiB = 250;

    struct Seams {
        std::function<int64_t()> now;            // seconds since 1970
        std::function<MemoryStatus()> memory;    // the low-memory check's probe
        JobServer* server = nullptr;             // see setServer
        ServiceLauncher* launcher = nullptr;     // child processes when null
        std::function<std::string()> workFolder; // where result files go
        const DeviceRegistry* devices = nullptr; // the devices whose libraries are analysed
    };

    JobQueue();
    // The settings (which must outlive the queue, or be replaced before they go) decide how
    // many workers run and how.
    explicit JobQueue(Seams seams, const JobSettings& settings = JobSettings::defaults());
    // Stops the workers and waits for them.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // The song server the workers ask; without one (neither in the seams nor set here) the
    // queue works offline, as with "Connect to server" off. The program installs its client.
    void setServer(JobServer& server) { server_.store(&server); }
    // Back to working offline when that server is the one installed (its owner goes).
    void forgetServer(JobServer& server)
    {
        JobServer* installed = &server;
        server_.compare_exchange_strong(installed, nullptr);
    }
    // The settings the workers read (none: the defaults); they must outlive the queue's use
    // of them.
    void setSettings(const JobSettings* settings)
    {
        settings_.store(settings ? settings : &JobSettings::defaults());
    }
    const JobSettings& settings() const { return *settings_.load(); }

    // Starts analysisThreads workers over the songs; false (and nothing changes) while
    // processing runs. Call without holding the analysis lock.
    bool startProcessing(Library& library, const std::vector<Song*>& songs, ListenerContext ctx);
    // Asks every worker to stop and ends their children; nothing while idle.
    void stopProcessing();
    bool isProcessing() const { return registered_.load() > 0; }
    // Waits until every worker and the low-memory check have ended. Call without holding the
    // analysis lock.
    void waitUntilIdle();

    // Puts the song into the queue its flags call for; the caller holds the library's
    // analysis lock.
    void enqueueSong(Library& library, Song* song);
    // The same, taking the lock.
    void putJob(Library& library, Song* song);
    // Takes the song out of every queue and out of the jobs and requests under way; the
    // caller holds its library's lock (before the song leaves the library).
    void unqueueSong(Song* song);
    void unqueueArtist(Artist* artist);
    // enqueueSong for every song, the last first, so that the queues hand them out in list
    // order.
    void stuffQueue(Library& library, const std::vector<Song*>& songs, bool takeLock);
    // Queues the artists whose server data is missing, or old and without a profile.
    void stuffArtists(Library& library);
    // "server / print / analysis" counts with the locale's thousands separator.
    std::u16string formatQueueStatus() const;

    // Under the lock: the next job for the worker, listed among the active jobs; none when
    // the worker did server work or was told to stop.
    std::unique_ptr<Job> getJob(AnalysisWorker& worker, ListenerContext ctx, Library& library);

    void setPreferAnalysis(bool prefer);
    // The folder that holds the analysis program; the running program's own folder when
    // never set.
    void setInstallFolder(std::u16string folder);
    std::u16string installFolder() const;
    // A developer's override of every job's time limit in seconds; 0 for the songs' own.
    void setTimeLimitOverride(int seconds) { timeLimitOverride_ = seconds; }

    // Whether the songs of the library are analysed here: not for a connected network
    // player's library (the device list of the seams, else the library's own record, tells).
    bool canAnalyzeLocally(const Library& library) const;
    // Whether the song waits for the song server to identify it.
    bool needsSongLookup(const Song& song) const;

    JobServer& server() const;
    ServiceLauncher& launcher() const;
    int64_t now() const;
    std::string workFolder() const;
    // The number of registered workers (read without the lock).
    int registeredWorkers() const { return registered_.load(); }
    int timeLimitFor(const Song& song) const;

    // A job could not start its child: the song went back into its queue; processing stops
    // and the reason goes to the log once.
    void haltForLaunchFailure(const std::string& reason);

    // Under the analysis lock, which it releases while the request travels: sends the song
    // alone to the song server and applies the answer. The song, or null when it left the
    // library meanwhile.
    Song* sendSong(Song* song, ListenerContext ctx, Library& library);

    // Under the analysis lock: songs and artists of server requests under way, which
    // unqueueSong and unqueueArtist clear.
    void registerInFlight(std::vector<Song*>* songs);
    void unregisterInFlight(std::vector<Song*>* songs);
    void registerInFlight(std::vector<Artist*>* artists);
    void unregisterInFlight(std::vector<Artist*>* artists);

    // The state, guarded by the analysis lock. The queues hand out their last entry first.
    std::vector<Song*> serverQueue;
    std::vector<Artist*> artistQueue;
    std::vector<Song*> printQueue;
    std::vector<Song*> analysisQueue;
    std::vector<Song*> verifyQueue;
    std::vector<Job*> activeJobs;
    std::vector<AnalysisWorker*> workers;
    std::atomic<bool> stopRequested{false};
    int printJobsSinceServerClose = 0;
    int runningPrintJobs = 0;
    int runningAnalysisJobs = 0;
    int consecutivePrintJobs = 0;
    int64_t nextUpkeepTime = 0;
    std::atomic<bool> preferAnalysis{false};

private:
    std::unique_ptr<Job> pickNextJob(AnalysisWorker& worker, ListenerContext ctx, Library& library);
    // Takes up to kBatchSize entries from the back of the list, the last first.
    template <class T> static std::vector<T*> takeBatch(std::vector<T*>& list);
    void sendArtists(std::vector<Artist*>& batch, ListenerContext ctx, Library& library);
    void sendSongs(std::vector<Song*>& batch, ListenerContext ctx, Library& library);
    void workerThread(AnalysisWorker* worker);
    void workerLoop(AnalysisWorker& worker);
    void endWorker(AnalysisWorker& worker);
    void memoryCheckThread();
    void checkMemory();
    void joinThreads();

    Seams seams_;
    std::atomic<JobServer*> server_{nullptr};
    std::atomic<const JobSettings*> settings_;
    // The server while none is installed, and the launcher when the seams name none.
    std::unique_ptr<JobServer> offline_;
    std::unique_ptr<ServiceLauncher> ownLauncher_;
    mutable std::mutex installMutex_;
    std::u16string installFolder_;
    // The library the workers serve, while they run: stopProcessing, the low-memory check and
    // the status text take its lock.
    std::atomic<Library*> processing_{nullptr};
    std::atomic<int> timeLimitOverride_{0};
    std::atomic<int> registered_{0};
    std::atomic<bool> launchFailureLogged_{false};
    std::vector<std::vector<Song*>*> inFlightSongs_;
    std::vector<std::vector<Artist*>*> inFlightArtists_;

    // Worker records and threads, joined by waitUntilIdle and the next start.
    std::mutex startMutex_;
    std::mutex threadsMutex_;
    std::vector<std::unique_ptr<AnalysisWorker>> records_;
    std::thread memoryThread_;
    std::mutex idleMutex_;
    std::condition_variable idleChanged_;
};

} // namespace sonavix

namespace sonavix {

// Flag bits of a song that only the analysis jobs use.
struct JobFlag {
    // The song went to the song server since the program started (never saved).
    static constexpr uint32_t kSentToServer = 0x1000;
};

// Releases the analysis lock, which the thread holds exactly once, for the life of the
// object: a request to the song server travels without it.
class AnalysisUnlockScope {
public:
    explicit AnalysisUnlockScope(AnalysisLock& lock);
    ~AnalysisUnlockScope();
    AnalysisUnlockScope(const AnalysisUnlockScope&) = delete;
    AnalysisUnlockScope& operator=(const AnalysisUnlockScope&) = delete;

private:
    AnalysisLock& lock_;
};

} // namespace sonavix
