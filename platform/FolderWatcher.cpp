/*
 * Turns raw inotify records into batches of FolderEvent while keeping the set of watches in step
 * with the folders they describe. The reader thread loops in run: it polls, parses one read under
 * the lock, gives up renames whose partner is overdue, and calls the sink after releasing the
 * lock. addTree and removeTree change the same maps from the caller's thread under that lock.
 * paths_ and wds_ mirror each other, so a change to one needs its counterpart in the other.
 */
#include "platform/FolderWatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// IN_ONLYDIR makes the kernel refuse anything but a folder, which covers a path that changes
// between the stat and the adding of the watch.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The root "/" already ends in a slash, so "/" and "a" give "/a", not "//a".
std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// "/music//" becomes "/music", while "/" stays as it is. Roots are stored in this form, so
// comparisons need no slash handling.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool isPathInFolder(std::string_view path, std::string_view folder)
{
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size())
        return true;
    // The path is longer than the folder here, so the index is valid. For the folder "/music",
    // "/music/a" has '/' at index 6 and matches; "/music2" has '2' there and does not. A folder
    // ending in '/', such as the root, has its separator already.
    return (!folder.empty() && folder.back() == '/') || path[folder.size()] == '/';
}

FolderWatcher::FolderWatcher()
{
    // Either descriptor may stay negative on failure; start then refuses. Non-blocking mode also
    // lets the draining loop in stop end once the counter is empty.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FolderWatcher::~FolderWatcher()
{
    // The reader polls both descriptors, so it must be joined before they are closed.
    stop();
    if (fd_ >= 0)
        ::close(fd_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

bool FolderWatcher::start(Sink sink)
{
    // A reader that ended by itself is still joinable, so stop has to be called before another
    // start.
    if (fd_ < 0 || stopFd_ < 0 || reader_.joinable())
        return false;
    // Set before the thread exists, so the reader sees it without taking the lock.
    sink_ = std::move(sink);
    reader_ = std::thread([this] { run(); });
    return true;
}

void FolderWatcher::stop()
{
    if (!reader_.joinable())
        return;
    // Raises the eventfd's counter, which wakes the poll even when it has no timeout. The sink
    // must not call stop, since the reader would then join itself.
    const uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    reader_.join();
    // Resets the counter; left raised, it would end the next reader at its first poll.
    uint64_t drained = 0;
    while (::read(stopFd_, &drained, sizeof drained) > 0) {
    }
}

size_t FolderWatcher::watchCount() const
{
    std::lock_guard lock(mutex_);
    return paths_.size();
}

bool FolderWatcher::watchOne(const std::string& folder, std::vector<FolderEvent>* refused)
{
    // For a folder that is already watched the kernel returns the existing descriptor instead of a
    // second one.
    const int wd = inotify_add_watch(fd_, folder.c_str(), kWatchMask);
    if (wd < 0) {
        // Other failures, such as a folder that has vanished meanwhile, are not reported as
        // events.
        if (errno == ENOSPC && refused)
            refused->push_back({FolderEvent::Kind::Unwatched, folder, true, 0});
        return false;
    }
    // The same folder under two names (a link followed twice) keeps one path: the latest.
    if (auto old = paths_.find(wd); old != paths_.end())
        wds_.erase(old->second);
    paths_[wd] = folder;
    wds_[folder] = wd;
    return true;
}

// Walks with an explicit stack instead of recursion, so deep trees do not use up the thread's
// stack. The result speaks for the top folder alone: a refusal further down still returns true.
// The caller holds the lock.
bool FolderWatcher::watchSubtree(const std::string& folder, std::vector<FolderEvent>* refused)
{
    std::vector<std::string> todo{folder};
    bool rootWatched = false;
    // Bounded by what is on disk; a folder met twice through a link is watched once (same wd).
    std::set<std::pair<dev_t, ino_t>> seen;
    while (!todo.empty()) {
        const std::string current = std::move(todo.back());
        todo.pop_back();
        struct stat st {};
        // stat follows links, so a linked folder is entered like a real one. With /music/a/loop
        // pointing to /music, the second visit finds the same device and inode in seen and stops
        // there.
        if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        // The watch comes before the listing: a subfolder made in between is then listed, reported
        // as an event, or both. In the opposite order it could be missed.
        const bool watched = watchOne(current, refused);
        if (current == folder)
            rootWatched = watched;
        if (!watched)
            continue;
        DIR* dir = ::opendir(current.c_str());
        if (!dir)
            continue;
        while (dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Some file systems do not fill in the type, and a link may lead to a folder; both go
            // on the stack for stat to decide.
            if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
                todo.push_back(joinPath(current, name));
        }
        ::closedir(dir);
    }
    return rootWatched;
}

void FolderWatcher::forgetSubtree(const std::string& folder, bool keepRooted)
{
    for (auto it = wds_.lower_bound(folder); it != wds_.end();) {
        if (!isPathInFolder(it->first, folder)) {
            // Sorted order can put strangers between a folder and its children: "/music-old" comes
            // between "/music" and "/music/a", because '-' sorts before '/'. Such names are
            // stepped over, and the loop ends only when the shared prefix does.
            if (it->first.compare(0, folder.size(), folder) != 0)
                break;
            ++it;
            continue;
        }
        const bool coveredElsewhere =
            keepRooted && std::any_of(roots_.begin(), roots_.end(),
                                      [&](auto& root) { return isPathInFolder(it->first, root); });
        if (coveredElsewhere) {
            ++it;
            continue;
        }
        // The kernel answers with an IN_IGNORED record for this descriptor; as its paths_ entry is
        // gone by then, parse skips it.
        inotify_rm_watch(fd_, it->second);
        paths_.erase(it->second);
        it = wds_.erase(it);
    }
}

bool FolderWatcher::addTree(const std::string& rootPath)
{
    const std::string root = withoutTrailingSlash(rootPath);
    if (fd_ < 0 || root.empty())
        return false;
    std::lock_guard lock(mutex_);
    const bool covered = std::any_of(roots_.begin(), roots_.end(),
                                     [&](const std::string& r) { return isPathInFolder(root, r); });
    // The watches are there already, but the root is still recorded, even as a duplicate, so that
    // it keeps its folders watched when the covering root is removed.
    if (covered) {
        roots_.push_back(root);
        return true;
    }
    std::vector<FolderEvent> refused;
    if (!watchSubtree(root, &refused)) {
        forgetSubtree(root, true);
        return false;
    }
    roots_.push_back(root);
    // Runs on the caller's thread with the lock held; the mutex is recursive, so the sink may call
    // back into this object.
    if (!refused.empty() && sink_)
        sink_(refused);
    return true;
}

void FolderWatcher::removeTree(const std::string& rootPath)
{
    const std::string root = withoutTrailingSlash(rootPath);
    std::lock_guard lock(mutex_);
    const auto found = std::find(roots_.begin(), roots_.end(), root);
    if (found == roots_.end())
        return;
    // Takes out one entry, before the watches are dropped, so that this root no longer counts as
    // cover. With the roots /music and /music/jazz, removing /music leaves the watches from
    // /music/jazz down.
    roots_.erase(found);
    forgetSubtree(root, true);
}

void FolderWatcher::expireMoves(bool all)
{
    // A folder renamed away whose new name never came left the trees: its watches would
    // report under a path that no longer exists.
    for (auto it = movedFolders_.begin(); it != movedFolders_.end();) {
        // A rename noted in read 7 survives the check of read 7 and is dropped in that of read 8,
        // after read 8 has been parsed, so its partner may arrive in either. A poll timeout drops
        // every waiting one.
        if (all || it->second.second < reads_) {
            // The roots are disregarded here: the old path may lie under one, yet the folder is no
            // longer there.
            forgetSubtree(it->second.first, false);
            it = movedFolders_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::parse(const char* data, size_t size, std::vector<FolderEvent>& batch)
{
    size_t offset = 0;
    while (size - offset >= sizeof(inotify_event)) {
        inotify_event header;
        std::memcpy(&header, data + offset, sizeof header);
        const size_t total = sizeof(inotify_event) + header.len;
        // Compares against what is left in the buffer rather than adding to the offset, so a
        // record that claims too long a name ends the parsing before its name is touched.
        if (header.len > size - offset - sizeof(inotify_event))
            break;
        const char* nameStart = data + offset + sizeof(inotify_event);
        // The kernel pads names with NULs: "a.mp3" takes 16 bytes after the 16-byte header, and
        // strnlen gives back 5.
        const std::string_view name(nameStart, strnlen(nameStart, header.len));
        offset += total;

        // Tested before the lookup, because an overflow record belongs to no watch and would be
        // skipped there.
        if (header.mask & IN_Q_OVERFLOW) {
            // What was lost cannot be told; waiting renames are given up without a removal
            // and a scan repairs the library.
            movedFolders_.clear();
            batch.push_back({FolderEvent::Kind::Overflow, {}, false, 0});
            continue;
        }
        const auto folder = paths_.find(header.wd);
        // Records may still be queued for a watch that has been dropped since.
        if (folder == paths_.end())
            continue;
        if (header.mask & IN_IGNORED) {
            // The name is needed as the key for wds_, so the paths_ entry that holds it goes
            // second.
            wds_.erase(folder->second);
            paths_.erase(folder);
            continue;
        }
        if (header.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
            continue; // the parent folder reports the change
        if (name.empty())
            continue;
        const std::string path = joinPath(folder->second, name);
        const bool isFolder = (header.mask & IN_ISDIR) != 0;
        FolderEvent event{FolderEvent::Kind::Modified, path, isFolder, header.cookie};
        if (header.mask & IN_CREATE) {
            event.kind = FolderEvent::Kind::Created;
            // Refusals enter the batch ahead of the folder's own Created event, which is appended
            // at the end of the loop. What the folder already holds gets watches but no events
            // from here.
            if (isFolder)
                watchSubtree(path, &batch);
        } else if (header.mask & IN_DELETE) {
            event.kind = FolderEvent::Kind::Deleted;
        } else if (header.mask & IN_MOVED_FROM) {
            event.kind = FolderEvent::Kind::MovedFrom;
            if (isFolder)
                movedFolders_[header.cookie] = {path, reads_};
        } else if (header.mask & IN_MOVED_TO) {
            event.kind = FolderEvent::Kind::MovedTo;
            if (isFolder) {
                const auto moved = movedFolders_.find(header.cookie);
                if (moved != movedFolders_.end()) {
                    // Renamed inside the trees: the watches stay, under the new path.
                    const std::string old = moved->second.first;
                    movedFolders_.erase(moved);
                    // With /m/a renamed to /m/b, "/m/a/x" becomes "/m/b" plus "/x". The wds_ entry
                    // is erased through the old path, so that has to happen before paths_ is
                    // overwritten.
                    std::vector<std::pair<int, std::string>> renamed;
                    for (const auto& [wd, p] : paths_)
                        if (isPathInFolder(p, old))
                            renamed.emplace_back(wd, path + p.substr(old.size()));
                    for (const auto& [wd, p] : renamed) {
                        wds_.erase(paths_[wd]);
                        paths_[wd] = p;
                        wds_[p] = wd;
                    }
                } else {
                    // No waiting old name carries this cookie, so the folder is treated as coming
                    // from outside the trees and is walked like a new one.
                    watchSubtree(path, &batch);
                }
            }
        } else if (!(header.mask & (IN_MODIFY | IN_ATTRIB))) {
            continue;
        }
        batch.push_back(std::move(event));
    }
}

void FolderWatcher::run()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, waitingMove_ ? 100 : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the events are read, so a stop wins over changes that are still queued.
        if (fds[1].revents)
            return;
        std::vector<FolderEvent> batch;
        {
            std::lock_guard lock(mutex_);
            // Counts timeouts as well as reads, and before parsing, so that renames noted in this
            // round carry its number.
            ++reads_;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got > 0)
                    parse(buffer, static_cast<size_t>(got), batch);
            }
            expireMoves(ready == 0);
            // Looks at this batch alone, and counts a MovedFrom even if its partner came with it;
            // the price is one short poll, after which an empty batch clears the flag.
            waitingMove_ = std::any_of(batch.begin(), batch.end(), [](const FolderEvent& e) {
                return e.kind == FolderEvent::Kind::MovedFrom;
            });
        }
        // Called outside the lock, so that a slow sink does not hold up addTree, removeTree or
        // watchCount on other threads.
        if (sink_ && (!batch.empty() || ready == 0))
            sink_(batch);
    }
}

} // namespace sonavix
