#pragma once

#include "controller/FolderWatching.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class AnalysisLock;
class GoneRecord;
class Library;
class MusicClient;
class UserPlaylist;
struct MusicFolder;

// What a removal message of folder watching names.
enum class RemovedPath {
    FileOrFolder, // whichever the library holds under the path
    Folder,
    File,
};

// What a rename message of folder watching names.
enum class RenamedPath { Folder, File };

// The controller's side of folder watching: it owns the folder watching of its controller and
// carries out its messages on the UI thread, under the analysis lock: new, removed, renamed and
// modified files change the main library, and the songs added in this run gather in the watch
// list.
class WatchedFiles : public FolderWatchingHost {
public:
    explicit WatchedFiles(MusicClient& client);
    ~WatchedFiles() override;
    WatchedFiles(const WatchedFiles&) = delete;
    WatchedFiles& operator=(const WatchedFiles&) = delete;

    // The folder watching of this controller, made on first use.
    FolderWatching& folderWatching();
    bool folderWatchingStarted() const { return folderWatching_ != nullptr; }
    void setFolderWatching(std::unique_ptr<FolderWatching> watching);
    // Stops the folder watching when it was made.
    void stop();

    // Scans the folders whose scan flag is set for songs the library lacks (nothing for an
    // empty list), through the folder scan starter.
    void scanWatchFolders(const std::vector<MusicFolder>& folders);
    // Starts the folder scan over the paths in place of folder watching (tests); none scans
    // through folder watching.
    void setFolderScanStarter(std::function<void(std::vector<std::u16string> paths)> starter)
    {
        folderScanStarter_ = std::move(starter);
    }

    // FolderWatchingHost.
    void post(std::function<void()> call) override;
    // The entry of folder watching's messages and of song status changes; a message that
    // arrives while one is handled is logged and handled all the same.
    void receiveWatchMessage(const WatchMessage& message) override;
    Library* watchedLibrary() const override;
    UserPlaylist* watchList() const override { return watchList_; }
    // The folders of the program's watch list.
    std::vector<std::u16string> watchedFolderPaths() const override;
    bool analysisStartPending() const override;
    bool analysisRunning() const override;
    FolderWatchList& folderWatches() override;
    void showMessage(std::u16string_view text) override;
    bool folderScanRunning() const override { return folderScanRunning_.load(); }
    void setFolderScanRunning(bool running) override { folderScanRunning_.store(running); }
    void setPendingChanges(bool pending) override { pendingChanges_.store(pending); }
    bool hasPendingChanges() const { return pendingChanges_.load(); }

    // Handles the message, with the deferred ones first, when the analysis lock is free;
    // defers it otherwise.
    void processWatchMessage(const WatchMessage& message);
    // The deferred messages, when no message is being handled.
    void replayDeferredWatchMessages();
    bool hasDeferredWatchMessages() const { return !deferredWatchMessages_.empty(); }
    const std::vector<WatchMessage>& deferredWatchMessages() const
    {
        return deferredWatchMessages_;
    }

    // The changes of the messages.
    void addSettledFile(const std::u16string& path);
    void removeWatchedFile(const std::u16string& path, RemovedPath what);
    void renameWatchedFile(const std::u16string& oldPath, const std::u16string& newPath,
                           RenamedPath what);
    void refreshWatchedFile(const std::u16string& path);

    // The playlist of the songs folder watching added in this run (never saved); made when
    // asked and absent.
    UserPlaylist* watchList(bool create);
    void setWatchList(UserPlaylist* playlist) { watchList_ = playlist; }
    // The removal pass (view lock held): a gone watch list is forgotten.
    void forget(const GoneRecord& gone);

private:
    // The watched library's analysis lock; the controller's while there is no library.
    AnalysisLock& watchedLock() const;
    void handleWatchMessage(const WatchMessage& message);
    // The views after added songs: once the messages queued now are handled, at most once a
    // second while more changes are pending, and when the change scanner ends.
    void refreshAfterWatchedAdds(bool force);

    MusicClient& client_;
    std::unique_ptr<FolderWatching> folderWatching_;
    std::function<void(std::vector<std::u16string> paths)> folderScanStarter_;
    std::vector<WatchMessage> deferredWatchMessages_;
    bool insideWatchMessage_ = false;
    bool watchViewRefreshPosted_ = false;
    bool watchViewRefreshDue_ = false;
    std::chrono::steady_clock::time_point lastWatchViewRefresh_{};
    UserPlaylist* watchList_ = nullptr;
    std::atomic<bool> folderScanRunning_{false};
    std::atomic<bool> pendingChanges_{false};
};

} // namespace sonavix
