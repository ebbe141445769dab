#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sonavix {

// One change in a watched tree as the system reported it. Paths are the file system's names
// (UTF-8 bytes as they are), absolute, without a trailing '/'.
struct FolderEvent {
    enum class Kind {
        Created,   // a file or folder appeared
        Deleted,   // a file or folder went
        Modified,  // the content or the attributes changed
        MovedFrom, // the old name of a rename; its partner carries the same cookie
        MovedTo,   // the new name of a rename
        Overflow,  // events were lost: only a scan of the watched trees can tell what changed
        Unwatched, // a folder could not be watched (path): only a scan tells what it holds
    };
    Kind kind = Kind::Created;
    std::string path;
    bool isFolder = false;
    uint32_t cookie = 0;
    bool operator==(const FolderEvent&) const = default;
};

// What delivers the changes of watched trees: the system's notifications in the program,
// events written by hand in tests. The events of one read arrive together, in order, on the
// source's own thread; a read without events (after 100 ms while the old name of a rename
// waits for its partner) arrives as an empty batch, so that a waiting name can be given up.
class FolderEventSource {
public:
    using Sink = std::function<void(const std::vector<FolderEvent>& batch)>;
    virtual ~FolderEventSource() = default;
    // Starts delivering to the sink; false when the source cannot work at all.
    virtual bool start(Sink sink) = 0;
    // Ends delivery; the sink is not called once this returns.
    virtual void stop() = 0;
    // Watches the folder and every folder below it; false when the folder itself cannot be
    // watched. A folder that already lies in a watched tree adds nothing but its root.
    virtual bool addTree(const std::string& root) = 0;
    // Drops the root; the folders that no other root covers are no longer watched.
    virtual void removeTree(const std::string& root) = 0;
};

// True when path is the folder or lies below it ("equal, or begins with the folder and '/'").
bool isPathInFolder(std::string_view path, std::string_view folder);

// The inotify form: one instance for every tree, one watch per folder, one reader thread
// that polls the instance and an eventfd that stops it. New and moved-in folders get watches
// for their subtree before their event is delivered; a folder renamed inside a tree keeps its
// watches under the new path; a folder moved out loses them. A folder that the system refuses
// to watch (ENOSPC: no room for more watches) is reported as Unwatched.
class FolderWatcher final : public FolderEventSource {
public:
    FolderWatcher();
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool start(Sink sink) override;
    void stop() override;
    bool addTree(const std::string& root) override;
    void removeTree(const std::string& root) override;
    // The number of folders watched now.
    size_t watchCount() const;

private:
    void run();
    // Parses one read into events (bounds-checked); the lock is held.
    void parse(const char* data, size_t size, std::vector<FolderEvent>& batch);
    // Adds a watch to the folder and each folder below it; Unwatched events for those refused.
    bool watchSubtree(const std::string& folder, std::vector<FolderEvent>* refused);
    bool watchOne(const std::string& folder, std::vector<FolderEvent>* refused);
    // Drops the watches of the folder and below; with keepRooted those that a remaining root
    // still covers stay.
    void forgetSubtree(const std::string& folder, bool keepRooted);
    void expireMoves(bool all);

    int fd_ = -1;
    int stopFd_ = -1;
    Sink sink_;
    std::thread reader_;
    mutable std::recursive_mutex mutex_;
    std::map<int, std::string> paths_; // wd -> folder
    std::map<std::string, int> wds_;   // folder -> wd
    std::vector<std::string> roots_;
    // Folders renamed away whose new name has not come yet: cookie -> (old path, read number).
    std::map<uint32_t, std::pair<std::string, uint64_t>> movedFolders_;
    uint64_t reads_ = 0;
    bool waitingMove_ = false;
};

} // namespace sonavix
