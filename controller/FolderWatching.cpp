/*
 * Turns folder events and folder scans into messages about files that have settled. Both feed one
 * queue of pending changes with due times; a scanner thread takes changes from its front, looks at
 * the file again and posts a message to the host, normally waiting until the one before has been
 * handled. Events, queue, scan list and the busy mark have a mutex each. stop() raises a flag that
 * the loops and waits test, empties the queue and joins both threads, after which the object can
 * be started again.
 */
#include "controller/FolderWatching.h"

#include "controller/FolderWatchList.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

namespace sonavix {

namespace {

const LocalizedText kScanInProgress(46300); // "Scan is already in progress."

std::string narrow(std::u16string_view text)
{
    return wideToUtf8(text);
}

// The folder part (up to the last '/') and the name of a path; none without a '/'.
std::optional<std::pair<std::u16string, std::u16string>> splitPath(const std::u16string& path)
{
    // "/m/a.mp3" gives "/m" and "a.mp3"; "/a.mp3" gives an empty folder and "a.mp3".
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return std::nullopt;
    return std::pair{path.substr(0, slash), path.substr(slash + 1)};
}

std::u16string joinWide(const std::u16string& folder, std::u16string_view name)
{
    std::u16string path = folder;
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

} // namespace

// The due time is left out on purpose of the comparison's result: two Modify changes of one path,
// due at 105 and at 107, are equal, and queuePendingChange drops the second when it directly
// follows the first. The check at the due time reads the file's time afresh, so the later write
// still counts.
bool PendingChange::operator==(const PendingChange& other) const
{
    if (action != other.action || path != other.path)
        return false;
    return action != Rename || (messageCode == other.messageCode && newPath == other.newPath);
}

WatchEnvironment WatchEnvironment::system()
{
    WatchEnvironment env;
    env.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    env.modifiedTime = [](const std::u16string& path) -> std::optional<int64_t> {
        struct stat st {};
        if (::stat(wideToUtf8(path).c_str(), &st) != 0)
            return std::nullopt;
        return static_cast<int64_t>(st.st_mtime);
    };
    env.isFolder = [](const std::u16string& path) {
        struct stat st {};
        return ::stat(wideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    env.listFolder =
        [](const std::u16string& folder) -> std::optional<std::vector<std::u16string>> {
        DIR* dir = ::opendir(wideToUtf8(folder).c_str());
        if (!dir)
            return std::nullopt;
        std::vector<std::u16string> names;
        // The names come unsorted and with "." and ".."; queueFoundFolder sorts and filters them.
        while (dirent* entry = ::readdir(dir))
            names.push_back(utf8ToWide(entry->d_name));
        ::closedir(dir);
        return names;
    };
    return env;
}

WatchedFileKind classifyWatchedFile(std::u16string_view path)
{
    // The name after the last '/' alone is judged, and the song test goes before the playlist
    // test.
    const size_t slash = path.rfind(u'/');
    const std::u16string_view name =
        slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    if (isSongFile(name))
        return WatchedFileKind::Song;
    return isPlaylistFile(name) ? WatchedFileKind::Playlist : WatchedFileKind::Other;
}

bool isInWatchedFolder(std::u16string_view path, std::u16string_view folder)
{
    return isPathInFolder(narrow(path), narrow(folder));
}

FolderWatching::FolderWatching(FolderWatchingHost& host, WatchEnvironment environment,
                               SettleTimes settle)
    : host_(host), env_(std::move(environment)), settle_(settle)
{
    // Hooks the caller left empty are filled from the real system, so a caller can replace the
    // clock, say, and keep the real file access.
    const WatchEnvironment system = WatchEnvironment::system();
    if (!env_.now)
        env_.now = system.now;
    if (!env_.modifiedTime)
        env_.modifiedTime = system.modifiedTime;
    if (!env_.isFolder)
        env_.isFolder = system.isFolder;
    if (!env_.listFolder)
        env_.listFolder = system.listFolder;
    // The watcher's lines go to the log: standard output carries the unattended program's own
    // lines.
    console_ = [](const std::string& line) {
        writeLog(0, utf8ToWide(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line));
    };
}

FolderWatching::~FolderWatching()
{
    stop();
}

void FolderWatching::setConsole(std::function<void(const std::string&)> console)
{
    console_ = std::move(console);
}

void FolderWatching::print(int level, const std::string& line) const
{
    if (logLevel_ >= level && console_)
        console_(line);
}

// Makes the source at the first request. A failed start is remembered, so later calls return null
// without another attempt until stop() clears the mark.
FolderEventSource* FolderWatching::eventSource()
{
    if (!source_ && !sourceFailed_) {
        auto source = std::make_unique<FolderWatcher>();
        if (source->start([this](const std::vector<FolderEvent>& batch) { handleEvents(batch); }))
            source_ = std::move(source);
        else
            sourceFailed_ = true;
    }
    return source_.get();
}

void FolderWatching::joinThreads()
{
    if (scanner_.joinable())
        scanner_.join();
    if (scanThread_.joinable())
        scanThread_.join();
}

// The order matters. The flag goes up first, so that loops and waits can leave; the source stops
// before the queues are emptied, so that its events do not refill them; the threads are woken
// before they are joined. The flag comes down last, because the threads still read it until the
// joins are done.
void FolderWatching::stop()
{
    stopping_.store(true);
    if (source_) {
        source_->stop();
        // The program's watch list must not keep a source that is about to go.
        if (host_.folderWatches().eventSource() == source_.get())
            host_.folderWatches().setEventSource(nullptr);
    }
    source_.reset();
    // Lets a later eventSource() call try to start a source again.
    sourceFailed_ = false;
    // the list's lines were printed through this object
    host_.folderWatches().setWatchLog(nullptr);
    {
        std::lock_guard lock(eventMutex_);
        held_.clear();
    }
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
        pendingCount_.store(0);
    }
    queueWake_.notify_all();
    busyCleared_.notify_all();
    joinThreads();
    host_.setPendingChanges(false);
    stopping_.store(false);
}

// ---- Events ----

void FolderWatching::handleEvents(const std::vector<FolderEvent>& batch)
{
    std::vector<std::u16string> unwatched;
    bool overflow = false;
    std::vector<std::u16string> orphans;
    {
        std::lock_guard lock(eventMutex_);
        // Numbers the batches so that the two halves of a move can be paired. An old name from
        // read 7 may find its new name in read 7 or 8; if it is still held at the end of read 8,
        // it counts as moved out of the watched trees.
        const uint64_t read = ++reads_;
        for (const FolderEvent& event : batch) {
            const std::u16string path = utf8ToWide(event.path);
            // Caught per event, so one that fails does not cost the rest of the batch.
            try {
                switch (event.kind) {
                case FolderEvent::Kind::Overflow:
                    // Nothing of the lost events can be known; waiting names are not
                    // removals. The scan finds what changed.
                    held_.clear();
                    overflow = true;
                    break;
                case FolderEvent::Kind::Unwatched:
                    writeLog(0, u"Cannot watch " + path);
                    unwatched.push_back(path);
                    break;
                case FolderEvent::Kind::Created:
                    print(1, "Add: " + event.path + "\n");
                    if (event.isFolder) {
                        queueFoundFolder(path, false);
                    } else if (auto parts = splitPath(path)) {
                        queueFoundFile(parts->first, parts->second, path, false);
                    }
                    break;
                case FolderEvent::Kind::Deleted:
                    print(1, "Remove: " + event.path + "\n");
                    // The delay gives the path a chance to come back: checkPendingChanges reports
                    // the removal just when the path is still missing at the due time, so a file
                    // that is deleted and written anew is not reported as removed.
                    queueRemoval(path, settle_.remove);
                    break;
                case FolderEvent::Kind::Modified:
                    print(1, "Modify: " + event.path + "\n");
                    if (!event.isFolder && classifyWatchedFile(path) != WatchedFileKind::Other) {
                        // Due once the file has been left alone for the settle time, counted from
                        // its last write. A file that is gone again gives no change here.
                        if (const std::optional<int64_t> time = env_.modifiedTime(path))
                            queuePendingChange(
                                {path, PendingChange::Modify, *time + settle_.modified, {}, {}});
                    }
                    break;
                case FolderEvent::Kind::MovedFrom:
                    print(1, "Rename (old name): " + event.path + "\n");
                    held_[event.cookie] = {path, event.isFolder, read};
                    break;
                case FolderEvent::Kind::MovedTo: {
                    print(1, "Rename (new name): " + event.path + "\n");
                    const auto partner = held_.find(event.cookie);
                    if (partner != held_.end()) {
                        const WatchCode code =
                            event.isFolder ? WatchCode::FolderRenamed : WatchCode::FileRenamed;
                        queuePendingChange({partner->second.path, PendingChange::Rename,
                                            env_.now() + settle_.rename, path, code});
                        held_.erase(partner);
                    } else {
                        // Moved in from outside the watched trees: a new file or folder.
                        writeLog(0, u"Orphaned FILE_ACTION_RENAMED_NEW_NAME");
                        if (event.isFolder)
                            queueFoundFolder(path, false);
                        else if (auto parts = splitPath(path))
                            queueFoundFile(parts->first, parts->second, path, false);
                    }
                    break;
                }
                }
            } catch (...) {
                logTrappedException(u"Watcher");
            }
        }
        // An old name whose partner did not come with the read after its own was moved out
        // of the trees: a removal.
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->second.read < read) {
                orphans.push_back(it->second.path);
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Queued after the event lock is released; the paths were copied out for this.
    for (const std::u16string& path : orphans) {
        writeLog(0, u"Orphaned FILE_ACTION_RENAMED_OLD_NAME");
        queueRemoval(path, settle_.remove);
    }
    if (overflow || !unwatched.empty()) {
        // The scan starts on the UI thread, where the watch list lives.
        host_.post([this, overflow, unwatched] {
            // After an overflow the lost events may concern any tree, so the watched folders are
            // scanned as a whole; otherwise the folders that could not be watched are enough. The
            // quiet flag makes the request wait behind a running scan instead of showing a
            // message.
            startFolderScan(overflow ? host_.watchedFolderPaths() : unwatched, true);
        });
    }
}

void FolderWatching::queueRemoval(const std::u16string& path, int64_t delay)
{
    queuePendingChange({path, PendingChange::Remove, env_.now() + delay, {}, {}});
}

void FolderWatching::queueFoundFile(std::u16string_view folder, std::u16string_view name,
                                    const std::u16string& path, bool scanning)
{
    // Four characters hold no more than a dot and a three-letter extension: ".mp3" is skipped,
    // "a.mp3" goes on.
    if (name.size() <= 4)
        return;
    const WatchedFileKind kind = classifyWatchedFile(name);
    if (kind == WatchedFileKind::Other)
        return;
    // During a scan a file the library knows is marked, which spares it in the sweep of
    // markAndSweep. A known playlist is done with that; a known song is also compared by time.
    // Files the library does not know go on as new. The lock is held for the lookup and not for
    // the file access below.
    if (scanning) {
        Library* library = host_.watchedLibrary();
        bool found = false;
        int64_t stored = 0;
        if (library) {
            AnalysisLockGuard lock(library->analysisLock());
            try {
                if (kind == WatchedFileKind::Song) {
                    if (FileSong* song = library->findSongByFile(folder, name)) {
                        song->flags |= SongFlag::kSeen;
                        stored = song->lastModified;
                        found = true;
                    }
                } else if (UserPlaylist* playlist = library->findPlaylistByPath(path)) {
                    playlist->found = true;
                    return;
                }
            } catch (...) {
                logTrappedException(kind == WatchedFileKind::Song ? u"queueFoundFile (1)"
                                                                  : u"queueFoundFile (2)");
            }
        }
        if (found) {
            // Tested for a difference, not for a later time, so a song replaced by an older copy
            // is noticed too.
            const std::optional<int64_t> time = env_.modifiedTime(path);
            if (time && *time != stored)
                queuePendingChange(
                    {path, PendingChange::Modify, env_.now() + settle_.modified, {}, {}});
            return;
        }
    }
    const std::optional<int64_t> time = env_.modifiedTime(path);
    if (!time)
        return;
    // A copied file can keep an old modification time, which would make it due while the copying
    // still goes on. With settle times of 10 for new files and 5 for modified ones, a file of time
    // 100 seen at 1000 would be due at 110; the maximum makes that 1005. A scan keeps the earlier
    // time.
    int64_t due = *time + settle_.newFile;
    if (!scanning)
        due = std::max(due, env_.now() + settle_.modified);
    queuePendingChange({path, PendingChange::Add, due, {}, {}});
}

void FolderWatching::queueFoundFolder(const std::u16string& folder, bool scanning)
{
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<std::u16string> todo{folder};
    size_t walked = 0;
    // The limit of a million folders bounds the walk where links make the same folders reachable
    // again and again; what is left then is not visited.
    while (!todo.empty() && walked < 1000000) {
        const std::u16string current = std::move(todo.back());
        todo.pop_back();
        ++walked;
        const auto names = env_.listFolder(current);
        // A folder that cannot be listed is passed over, and the walk goes on with the others.
        if (!names)
            continue;
        std::vector<std::u16string> sorted = *names;
        std::sort(sorted.begin(), sorted.end());
        // Subfolders are collected apart and appended in reverse: for a and b the stack gets b,
        // then a, so a is taken next and its whole subtree comes before b.
        std::vector<std::u16string> folders;
        for (const std::u16string& name : sorted) {
            if (name == u"." || name == u".." || name.starts_with(u"._"))
                continue;
            const std::u16string path = joinWide(current, name);
            if (env_.isFolder(path))
                folders.push_back(path);
            else
                queueFoundFile(current, name, path, scanning);
        }
        // Walked in name order, depth first.
        todo.insert(todo.end(), folders.rbegin(), folders.rend());
    }
}

// ---- The pending-change queue ----

void FolderWatching::queuePendingChange(PendingChange change)
{
    bool startScanner = false;
    {
        std::lock_guard lock(queueMutex_);
        // Compared with the last entry alone, which catches the bursts of equal events one write
        // can cause. An equal change further up is queued again, so its order after the changes
        // between is kept.
        if (!queue_.empty() && queue_.back() == change)
            return;
        queue_.push_back(std::move(change));
        pendingCount_.store(queue_.size());
        // The running mark is set under the same lock that guards the push, so two callers cannot
        // both decide to start a scanner. Without threads no scanner starts, and the queue waits
        // for a direct call of checkPendingChanges.
        if (!scannerRunning_ && threaded_ && !stopping_.load()) {
            scannerRunning_ = true;
            startScanner = true;
        }
    }
    host_.setPendingChanges(true);
    if (!startScanner)
        return;
    postDirect(WatchCode::ChangeScannerStarted);
    // The last scanner set scannerRunning_ false just before it ended: joining is short.
    if (scanner_.joinable())
        scanner_.join();
    scanner_ = std::thread([this] { scannerLoop(); });
}

std::vector<PendingChange> FolderWatching::pendingChanges() const
{
    std::lock_guard lock(queueMutex_);
    return {queue_.begin(), queue_.end()};
}

// Works through the queue from the front and returns the milliseconds to wait, or 0 when the queue
// is empty. A front change that is not ready holds back those behind it, even if they are due, so
// that a file's addition is reported before its later rename.
int64_t FolderWatching::checkPendingChanges()
{
    // Messages are posted outside the queue's lock: the handshake may wait.
    for (;;) {
        std::optional<WatchMessage> message;
        int64_t sleep = 0;
        {
            std::unique_lock lock(queueMutex_);
            const int64_t now = env_.now();
            print(2, "Scanning pending at " + std::to_string(now) + "\n");
            if (queue_.empty())
                return 0;
            PendingChange& change = queue_.front();
            try {
                if (change.due > now) {
                    print(2, " not ready: " + std::to_string(change.due - now) +
                                 " (seconds) now=" + std::to_string(now) + "\n");
                    sleep = change.due - now;
                } else if (change.action == PendingChange::Add ||
                           change.action == PendingChange::Modify) {
                    const int64_t settleTime =
                        change.action == PendingChange::Add ? settle_.newFile : settle_.modified;
                    const std::optional<int64_t> time = env_.modifiedTime(change.path);
                    if (!time) {
                        // Gone before it settled.
                    } else if (now - *time < settleTime) {
                        // The file was written again after the change was queued, so its due time
                        // moves on. With a settle time of 5, a file of time 103 looked at at 105
                        // becomes due at 108, and the pass returns 3000 ms.
                        change.due = *time + settleTime;
                        sleep = change.due - now;
                    } else {
                        message = WatchMessage{change.action == PendingChange::Add
                                                   ? WatchCode::NewFile
                                                   : WatchCode::FileModified,
                                               change.path,
                                               {}};
                    }
                } else if (change.action == PendingChange::Remove) {
                    // A path that exists again by now gives no message, and the change is dropped.
                    // This also covers the sweep's removals, which are due at once.
                    if (!env_.modifiedTime(change.path))
                        message = WatchMessage{WatchCode::PathRemoved, change.path, {}};
                } else {
                    // A rename is passed on once it is due, without a look at the disk.
                    message = WatchMessage{change.messageCode, change.path, change.newPath};
                }
            } catch (...) {
                // A change that cannot be looked at is dropped; the rest go on.
                logTrappedException(u"");
                sleep = 0;
                message.reset();
            }
            if (sleep > 0) {
                // At least 50 ms between passes.
                return std::max<int64_t>(sleep * 1000, 50);
            }
            if (sleep < 0)
                return 50;
            // The change leaves the queue before its message is posted, so the lock is free during
            // the wait in postWatchMessage and events can be queued meanwhile. The reference to
            // the front entry ends here.
            queue_.pop_front();
            pendingCount_.store(queue_.size());
        }
        if (message)
            postWatchMessage(std::move(*message));
    }
}

void FolderWatching::sleepFor(int64_t ms)
{
    std::unique_lock lock(queueMutex_);
    // Ends early for stop() but not for a newly queued change: that one goes to the back and could
    // not overtake the front entry being waited for.
    queueWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void FolderWatching::scannerLoop()
{
    print(2, "Starting scanner thread\n");
    for (;;) {
        int64_t sleep = 0;
        try {
            sleep = checkPendingChanges();
        } catch (...) {
            logTrappedException(u"");
            // A pass that failed is tried again after a short wait; a 0 here would be read as an
            // empty queue.
            sleep = 50;
        }
        if (stopping_.load())
            break;
        if (sleep == 0) {
            std::lock_guard lock(queueMutex_);
            // A change queued since the pass keeps this scanner going: none is stranded.
            if (queue_.empty()) {
                scannerRunning_ = false;
                break;
            }
            continue;
        }
        print(2, " sleep: " + std::to_string(sleep) + "\n");
        sleepFor(sleep);
    }
    {
        // Needed for the way out through the stop flag, which skips the reset inside the loop.
        // With the mark left set, queuePendingChange would not start a scanner again.
        std::lock_guard lock(queueMutex_);
        scannerRunning_ = false;
    }
    if (!hasPendingChanges())
        host_.setPendingChanges(false);
    print(2, "Done scanning\n");
    postDirect(WatchCode::ScanFinished);
}

// ---- Messages ----

void FolderWatching::postWatchMessage(WatchMessage message)
{
    // An analysis start that is being prepared takes the library first.
    while (threaded_ && host_.analysisStartPending() && !host_.analysisRunning() &&
           !stopping_.load()) {
        // The state belongs to the host, so it is polled every 10 ms; a wake-up of the busy mark
        // merely cuts one round short.
        std::unique_lock lock(busyMutex_);
        busyCleared_.wait_for(lock, std::chrono::milliseconds(10));
    }
    {
        // Without threads the test is the UI thread: nobody else could clear the mark.
        std::unique_lock lock(busyMutex_);
        // One message at a time: the mark stays set until clearWatchMessageBusy. The wait is
        // bounded to 21 rounds of 50 ms, about 1.05 seconds, after which the message is posted
        // even though the mark is still set, so a receiver that does not clear it slows the
        // scanner but does not halt it.
        for (int i = 0; i < 21 && threaded_ && busy_.load() && !stopping_.load(); ++i)
            busyCleared_.wait_for(lock, std::chrono::milliseconds(50),
                                  [this] { return !busy_.load() || stopping_.load(); });
        busy_.store(true);
    }
    host_.post([this, message = std::move(message)] {
        if (observer)
            observer(message);
        host_.receiveWatchMessage(message);
    });
}

void FolderWatching::postDirect(WatchCode code)
{
    // For notices without a path. They neither wait for the busy mark nor set it, so they can pass
    // a message that is still waiting.
    host_.post([this, code] {
        WatchMessage message{code, std::nullopt, {}};
        if (observer)
            observer(message);
        host_.receiveWatchMessage(message);
    });
}

// The receiver's half of the handshake. The mark changes under the mutex the waiting side uses, so
// the wake-up cannot fall between its test and its wait.
void FolderWatching::clearWatchMessageBusy()
{
    {
        std::lock_guard lock(busyMutex_);
        busy_.store(false);
    }
    busyCleared_.notify_all();
}

// ---- The folder scan ----

bool FolderWatching::folderScanRunning() const
{
    return host_.folderScanRunning();
}

// Starts a scan, or deals with one already running: a quiet request adds its folders to the
// waiting list, another one is answered with a message. The test and the setting of the running
// mark share one lock, so two callers cannot both start.
void FolderWatching::startFolderScan(std::vector<std::u16string> paths, bool quiet)
{
    {
        std::lock_guard lock(scanMutex_);
        if (host_.folderScanRunning()) {
            if (quiet) {
                waitingScanPaths_.insert(waitingScanPaths_.end(), paths.begin(), paths.end());
                return;
            }
        } else {
            host_.setFolderScanRunning(true);
            scanFolderList_ = std::move(paths);
            // Emptied paths together with a set quiet flag mean that the scan was accepted; the
            // test after the lock sends other cases to the message, which is thus shown without
            // the lock held.
            paths.clear();
            quiet = true;
        }
    }
    if (!quiet || !paths.empty()) {
        host_.showMessage(kScanInProgress.text());
        return;
    }
    postDirect(WatchCode::ScanStarted);
    if (!threaded_) {
        doScanFolders();
        return;
    }
    // The previous scan thread has already lowered the running mark and has little left to do, so
    // this join is short. Assigning over a joinable std::thread would end the program.
    if (scanThread_.joinable())
        scanThread_.join();
    scanThread_ = std::thread([this] { doScanFolders(); });
}

void FolderWatching::doScanFolders()
{
    for (;;) {
        std::vector<std::u16string> paths;
        {
            std::lock_guard lock(scanMutex_);
            paths = scanFolderList_;
        }
        try {
            markAndSweep(paths);
        } catch (...) {
            logTrappedException(u"doScanFolders");
        }
        // The look at the waiting list and the lowering of the running mark happen under the lock
        // startFolderScan takes. A request therefore lands in the list before this look or finds
        // no scan running and starts its own; it cannot be left behind between the two.
        std::lock_guard lock(scanMutex_);
        // Folders that asked for a scan while this one ran are scanned now.
        if (waitingScanPaths_.empty() || stopping_.load()) {
            waitingScanPaths_.clear();
            host_.setFolderScanRunning(false);
            break;
        }
        scanFolderList_ = std::move(waitingScanPaths_);
        waitingScanPaths_.clear();
    }
    postDirect(WatchCode::ScanFinished);
}

// Clears the seen marks, walks the folders so that found files set them again, and queues a
// removal for what stayed unmarked. The analysis lock is released during the walk, because
// queueFoundFile takes it for each lookup and the walk may be long.
void FolderWatching::markAndSweep(const std::vector<std::u16string>& paths)
{
    Library* library = host_.watchedLibrary();
    if (!library)
        return;
    print(2, "Marking\n");
    {
        AnalysisLockGuard lock(library->analysisLock());
        for (size_t i = 0; i < library->songCount(); ++i)
            library->songAt(i)->flags &= ~SongFlag::kSeen;
        for (size_t i = 0; i < library->playlistCount(); ++i)
            library->playlistAt(i)->found = false;
    }
    print(2, "Scanning\n");
    for (const std::u16string& path : paths) {
        // Leaves before the sweep: after a broken-off walk, songs that were not reached would look
        // as if they were gone.
        if (stopping_.load())
            return;
        queueFoundFolder(path, true);
    }
    print(2, "Sweeping\n");
    std::vector<std::u16string> gone;
    {
        AnalysisLockGuard lock(library->analysisLock());
        try {
            // Limits the sweep to the folders of this scan. With "/m/a" scanned, an unmarked song
            // in "/m/b" was simply not looked for and must stay.
            auto scanned = [&](const std::u16string& path) {
                return std::any_of(paths.begin(), paths.end(), [&](const std::u16string& folder) {
                    return isInWatchedFolder(path, folder);
                });
            };
            for (size_t i = 0; i < library->songCount(); ++i) {
                const FileSong* song = library->songAt(i);
                if (!(song->flags & SongFlag::kSeen)) {
                    std::u16string path = song->fullPath();
                    if (scanned(path))
                        gone.push_back(std::move(path));
                }
            }
            const UserPlaylist* watchList = host_.watchList();
            for (size_t i = 0; i < library->playlistCount(); ++i) {
                const UserPlaylist* playlist = library->playlistAt(i);
                // Playlists without a path have no file that could be missing, and the host's
                // watch list is left out as well.
                if (playlist != watchList && !playlist->found && !playlist->path.empty() &&
                    scanned(playlist->path))
                    gone.push_back(playlist->path);
            }
        } catch (...) {
            logTrappedException(u"markAndSweep 2");
        }
    }
    if (!gone.empty()) {
        print(2, "Cleaning " + std::to_string(gone.size()) + "\n");
        // Queued after the analysis lock is released. Due time 0 makes them ready at once, but
        // checkPendingChanges still tests the path, so a file the walk passed over, such as one in
        // an unreadable listing, is kept if it can still be found.
        for (const std::u16string& path : gone)
            queuePendingChange({path, PendingChange::Remove, 0, {}, {}});
    }
    print(2, "Done with mark & sweep\n");
}

// Polls until queue, scanner, folder scan and busy mark are all at rest, and returns false on
// timeout. It does not sleep between rounds, so drain sets the pace. The time is tested after the
// state, so even a zero timeout makes one full round.
bool FolderWatching::waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& drain)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        bool idle = false;
        {
            std::lock_guard lock(queueMutex_);
            idle =
                queue_.empty() && !scannerRunning_ && !host_.folderScanRunning() && !busy_.load();
        }
        if (idle) {
            // Once more, for messages that were posted between the drain above and the test.
            drain();
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
}

} // namespace sonavix
