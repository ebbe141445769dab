#pragma once

#include "platform/FolderWatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonavix {

class FolderWatchList;
class Library;
class UserPlaylist;

// The messages that folder watching hands to the controller, in the order of their codes.
enum class WatchCode {
    NewFile,
    PathRemoved, // a file or a folder
    FolderRemoved,
    FileRemoved,
    FolderRenamed,
    FileRenamed,
    FileModified,
    ScanStarted,
    ScanFinished,
    ChangeScannerStarted,
    SongStatusChanged,
    ReplayDeferred,
};

// One message: its code and, by code, the path (NewFile to FileModified, and SongStatusChanged
// when there was a song) and the new path of a rename.
struct WatchMessage {
    WatchCode code = WatchCode::NewFile;
    std::optional<std::u16string> path;
    std::u16string newPath;
    bool operator==(const WatchMessage&) const = default;
};

// One queued file change. Equal changes: same action and path (exactly), and for renames the
// same code and new path.
struct PendingChange {
    enum Action : int { Add = 0, Modify = 1, Remove = 2, Rename = 3 };
    std::u16string path; // a rename's old path
    int action = Add;
    int64_t due = 0; // seconds since 1970
    std::u16string newPath;
    WatchCode messageCode = WatchCode::NewFile; // renames: FolderRenamed or FileRenamed
    bool operator==(const PendingChange& other) const;
};

// How long a change must have been still, in seconds.
struct SettleTimes {
    int64_t newFile = 60;
    int64_t modified = 5; // also the least delay of a new file that the watcher saw
    int64_t remove = 5;
    int64_t rename = 5;
};

// The clock and the file system as folder watching sees them; tests put their own in.
struct WatchEnvironment {
    std::function<int64_t()> now; // seconds since 1970
    // The file's modification time; none when it does not exist.
    std::function<std::optional<int64_t>(const std::u16string& path)> modifiedTime;
    std::function<bool(const std::u16string& path)> isFolder;
    // A folder's entries (names only); none when it cannot be listed.
    std::function<std::optional<std::vector<std::u16string>>(const std::u16string& folder)>
        listFolder;
    static WatchEnvironment system();
};

// What a watched file is to the library, by its name.
enum class WatchedFileKind {
    Other, // names of 4 characters or fewer too
    Song,
    Playlist,
};
WatchedFileKind classifyWatchedFile(std::u16string_view path);
// "The folder or below it": equal, or beginning with the folder and '/'.
bool isInWatchedFolder(std::u16string_view path, std::u16string_view folder);

// What folder watching needs of the controller, which carries out its messages.
class FolderWatchingHost {
public:
    virtual ~FolderWatchingHost() = default;
    // Runs the call on the UI thread, in turn with the other posted messages (any thread).
    virtual void post(std::function<void()> call) = 0;
    // Carries out one message (UI thread).
    virtual void receiveWatchMessage(const WatchMessage& message) = 0;
    // The library whose folders are watched; none before it is open.
    virtual Library* watchedLibrary() const = 0;
    // The playlist of the songs that folder watching added in this run; none before the first.
    virtual const UserPlaylist* watchList() const = 0;
    // The watched folders, which an overflow of the event source scans again.
    virtual std::vector<std::u16string> watchedFolderPaths() const = 0;
    // Set while an analysis start is being prepared: the start takes the library first.
    virtual bool analysisStartPending() const = 0;
    // Whether the analysis workers run.
    virtual bool analysisRunning() const = 0;
    // The program's list of watched folders, which arms its watches over this object's
    // event source.
    virtual FolderWatchList& folderWatches() = 0;
    virtual void showMessage(std::u16string_view text) = 0;
    // Set while a folder scan runs (any thread).
    virtual bool folderScanRunning() const = 0;
    virtual void setFolderScanRunning(bool running) = 0;
    // Whether changes wait in the queue (any thread).
    virtual void setPendingChanges(bool pending) = 0;
};

// Folder watching of one controller: the events of the watched trees and the folder scan
// feed one queue of pending changes, which a scanner thread hands to the controller, in
// arrival order, once each change has settled. Messages travel through the host's posts, one
// at a time (the busy handshake), to receiveWatchMessage.
class FolderWatching {
public:
    explicit FolderWatching(FolderWatchingHost& host, WatchEnvironment environment = {},
                            SettleTimes settle = {});
    ~FolderWatching();
    FolderWatching(const FolderWatching&) = delete;
    FolderWatching& operator=(const FolderWatching&) = delete;

    // Without threads (tests) no scanner or scan thread starts: checkPendingChanges and
    // markAndSweep run when called.
    void setThreaded(bool threaded) { threaded_ = threaded; }
    // "-logexwatcher" given n times: 1 the event lines, 2 also the scanner's and the scan's.
    void setLogLevel(int level) { logLevel_ = level; }
    // Where the console lines go (the log by default).
    void setConsole(std::function<void(const std::string& line)> console);
    // Called on the UI thread with every message before the controller handles it.
    std::function<void(const WatchMessage&)> observer;

    // The system's event source, made and started on first use; none when it cannot work.
    FolderEventSource* eventSource();
    // Stops and drops the event source (detach it from the watch list first), stops the
    // scanner and the scan, and drops the queued changes.
    void stop();

    // The changes of one read of the event source (any thread).
    void handleEvents(const std::vector<FolderEvent>& batch);
    // Queues what a file that the watcher (scanning false) or the scan (true) meets needs: its
    // addition to the library, or a refresh when the library holds it with another time.
    void queueFoundFile(std::u16string_view folder, std::u16string_view name,
                        const std::u16string& path, bool scanning);
    // queueFoundFile for every file below the folder; ".", ".." and names beginning "._" are
    // passed over.
    void queueFoundFolder(const std::u16string& folder, bool scanning);

    void queuePendingChange(PendingChange change);
    // One pass of the scanner: hands on every change that is due, in order; the milliseconds
    // to sleep, 0 when the queue is empty.
    int64_t checkPendingChanges();
    bool hasPendingChanges() const { return pendingCount_.load() > 0; }
    std::vector<PendingChange> pendingChanges() const;

    // Through the busy handshake (NewFile to FileModified), and directly (the scans' starts
    // and ends).
    void postWatchMessage(WatchMessage message);
    void postDirect(WatchCode code);
    bool watchMessageBusy() const { return busy_.load(); }
    void clearWatchMessageBusy();

    // The folder scan; quiet requests made while one runs wait for it instead of showing
    // "Scan is already in progress.".
    void startFolderScan(std::vector<std::u16string> paths, bool quiet = false);
    void markAndSweep(const std::vector<std::u16string>& paths);
    bool folderScanRunning() const;

    // Until no scan runs, the queue is empty and no scanner runs, or the time passed; the
    // caller drains the posted messages meanwhile through drain. True when idle.
    bool waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& drain);

    const SettleTimes& settleTimes() const { return settle_; }

    // A console line shown from the log level given on.
    void print(int level, const std::string& line) const;

private:
    void queueRemoval(const std::u16string& path, int64_t delay);
    void scannerLoop();
    void doScanFolders();
    void sleepFor(int64_t ms);
    void joinThreads();

    FolderWatchingHost& host_;
    WatchEnvironment env_;
    SettleTimes settle_;
    bool threaded_ = true;
    int logLevel_ = 0;
    std::function<void(const std::string&)> console_;

    std::unique_ptr<FolderEventSource> source_;
    bool sourceFailed_ = false;

    // The old names of renames waiting for their partner: cookie -> (path, folder, read).
    std::mutex eventMutex_;
    struct HeldName {
        std::u16string path;
        bool isFolder = false;
        uint64_t read = 0;
    };
    std::map<uint32_t, HeldName> held_;
    uint64_t reads_ = 0;

    mutable std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<PendingChange> queue_;
    std::atomic<size_t> pendingCount_{0};
    bool scannerRunning_ = false;
    std::thread scanner_;
    std::atomic<bool> stopping_{false};

    std::mutex busyMutex_;
    std::condition_variable busyCleared_;
    std::atomic<bool> busy_{false};

    std::mutex scanMutex_;
    std::vector<std::u16string> scanFolderList_;
    std::vector<std::u16string> waitingScanPaths_;
    std::thread scanThread_;
};

} // namespace sonavix
