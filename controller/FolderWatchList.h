#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class FolderEventSource;

// The watch of one music folder. The folder watcher arms it and keeps what it needs to see
// the folder's changes; the list below owns it.
struct FolderWatch {
    std::u16string path;
    virtual ~FolderWatch() = default;
};

// The watches of the music folders whose "Monitor" flag is set: one list for the whole run
// (the program root owns it), changed by start-up, by adding music folders and by the
// options' OK. UI thread only.
// Paths compare exactly: Linux names are case-sensitive.
class FolderWatchList {
public:
    virtual ~FolderWatchList();

    // A watch for each path, kept when it could be armed; a folder that cannot be watched is
    // left out.
    virtual void addFolders(const std::vector<std::u16string>& paths);
    // Stops one watch of the list and drops it.
    virtual void stopFolder(FolderWatch& watch);
    // Stops and drops the first watch of exactly that path; nothing when there is none.
    virtual void removeFolder(std::u16string_view path);
    // Stops every watch; the list is empty afterwards.
    virtual void stopAll();
    // removeFolder for each path of the first list, then addFolders with the second.
    virtual void replaceFolders(const std::vector<std::u16string>& stop,
                                const std::vector<std::u16string>& start);

    // The watched paths in the order they were added.
    std::vector<std::u16string> paths() const;

    // Where watches are armed; none (the default) keeps each watch a record of its path.
    // The source must outlive the list's use of it: detach it (none) before it goes.
    void setEventSource(FolderEventSource* source) { source_ = source; }
    FolderEventSource* eventSource() const { return source_; }
    // Where "Started watching: PATH" and "Stopped watching: PATH" go; none (the default)
    // says nothing.
    void setWatchLog(std::function<void(const std::string& line)> log) { log_ = std::move(log); }

protected:
    // Makes the watch of a path and arms it over the event source; none when the folder
    // cannot be watched.
    virtual std::unique_ptr<FolderWatch> startWatch(const std::u16string& path);

private:
    void addWatches(const std::vector<std::u16string>& paths);

    std::vector<std::unique_ptr<FolderWatch>> watches_;
    FolderEventSource* source_ = nullptr;
    std::function<void(const std::string& line)> log_;
};

} // namespace sonavix
