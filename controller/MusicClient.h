#pragma once

#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/ProgramParts.h"
#include "controller/ProgressKind.h"
#include "library/AnalysisLock.h"
#include "library/LibraryListener.h"
#include "web/ServicesServer.h"
#include "web/SongPlayer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace sonavix {

class AddSongs;
class AnalysisStart;
class BrowsePanes;
class ClientDialogs;
class ClientView;
class DeviceOps;
class Duplicates;
class GoneRecord;
class History;
class Library;
class LibraryReport;
class LibrarySearch;
class LibraryUpkeep;
class MainButtons;
class Mixes;
class Moods;
class PlaySongs;
class Playlists;
class PostedMessageQueue;
class PreferencesFile;
class ProgressDialog;
class Recommendations;
class ServerClient;
class SongList;
class SongServerClient;
class SourceTree;
class SpecialLists;
class StoreSources;
class WatchedFiles;

// What openLibrary did.
enum class OpenResult {
    Loaded,   // the cache was read
    Created,  // a new, empty library (no cache, or an unreadable one)
    Declined, // the cache is of a newer version and the user kept it: the program ends
};

// The application controller between the library and the window: it owns the main library,
// knows the shown one, hears its notifications and owns the feature parts (songList(),
// panes(), mixes() ...), which keep the views' model, carry out the commands and reach each
// other through it. It reaches the window only through the seams below.
// Threads: the UI thread (the one that built the controller, or the one named with
// setUiThread) runs commands and drains the posted messages. The library reports from the
// thread that changes it: a removal reported by a worker updates the model at once under the
// view lock (the record dies when the call returns) and posts the window's refresh; every other
// notification from a worker is posted whole. The window's cell and count reads take the view
// lock. Lock order: the analysis lock, then the view lock; no worker waits for the UI thread.
class MusicClient : public LibraryListener, public SongPlayer {
    // First: the parts a controller made for itself go after everything that uses them.
    std::unique_ptr<ProgramParts> ownParts_;
    ProgramParts& parts_;

public:
    // A controller over the program's parts (the program root's).
    MusicClient(PostedMessageQueue& queue, ProgramParts& parts);
    // A controller with parts of its own (tools and tests).
    explicit MusicClient(PostedMessageQueue& queue);
    // stopWork, then the library lets go of this listener.
    ~MusicClient() override;
    MusicClient(const MusicClient&) = delete;
    MusicClient& operator=(const MusicClient&) = delete;

    // The settings of the subsystems below (the program's, or a tool's or test's own); the
    // parts made them first, so that every part may be handed them.
    ProgramSettings& settings;
    // What the command line and the start-up steps decided for this run (filled by start-up;
    // a tool's or test's own otherwise).
    ProgramOptions& options() { return options_; }
    const ProgramOptions& options() const { return options_; }
    // The user interface's languages: the chosen one, the loaded one's code and the offered.
    Languages& languages() { return languages_; }
    const Languages& languages() const { return languages_; }
    // The parts below the controller.
    ProgramParts& parts() const { return parts_; }
    JobQueue& jobs() const { return parts_.jobs; }
    Devices& programDevices() const { return parts_.devices; }
    FolderWatchList& folderWatches() const { return parts_.folderWatches; }
    Plugins& plugins() const { return parts_.plugins; }
    // Ends the work that reads the libraries, in order: the services server's requests, folder
    // watching, this controller's threads, then the analysis workers. Again: nothing more.
    void stopWork();
    // The music servers as this controller reaches them, with its server settings.
    ServerClient& serverClient() const { return *serverClient_; }

    // The seams to the window; each may stay unset (nothing is shown, questions answer No).
    void setView(ClientView* view) { view_ = view; }
    void setDialogs(ClientDialogs* dialogs) { dialogs_ = dialogs; }
    void setProgressDialog(ProgressDialog* progress) { progress_ = progress; }
    ClientView* view() const { return view_; }
    ClientDialogs* dialogs() const { return dialogs_; }
    ProgressDialog* progressDialog() const { return progress_; }
    PostedMessageQueue& queue() const { return queue_; }
    // The calling thread becomes the UI thread.
    void setUiThread();
    bool isUiThread() const;
    // Runs the call at once on the UI thread, else posts it.
    void postOrRun(std::function<void()> call);
    // The lock of the view state; the window takes it around reads of the model.
    std::recursive_mutex& viewMutex() const { return viewMutex_; }

    // Paths in the data folder.
    const std::u16string& cachePath() const { return cachePath_; }
    const std::u16string& userFilePath() const { return userFilePath_; }
    const std::u16string& moodsFolder() const { return moodsFolder_; }
    const std::u16string& devicesFolder() const { return devicesFolder_; }
    void setLibraryPath(std::u16string path) { cachePath_ = std::move(path); }
    void setPreferencesPath(std::u16string path) { userFilePath_ = std::move(path); }
    void setRecommendationLibraryPath(std::u16string path);
    const std::u16string& recommendationLibraryPath() const { return recommendationLibraryPath_; }
    // The demo user's preferences file in place of the user's.
    void useDemoUser();
    // The user name of the preferences file: the account's name, "default" when it has none.
    static std::u16string userName();

    OpenResult startUp() { return openLibrary(); }
    // After the library: the devices' libraries join the source tree, which is then built.
    void startDevices();
    // The services server and its settings (it serves the main library once opened).
    ServicesServer& servicesServer() { return servicesServer_; }
    const ServicesServer& servicesServer() const { return servicesServer_; }
    OpenResult openLibrary();
    void setLibrary(Library* library);
    Library* mainLibrary() const { return mainLibrary_.get(); }
    Library* shownLibrary() const { return shownLibrary_; }
    // The analysis lock of the shown library; the program's libraries' one while none is shown,
    // so that work on what the user sees always has one to take.
    AnalysisLock& analysisLock() const;
    // Takes a library as the main one (tests and tools that build their library in memory).
    void adoptLibrary(std::unique_ptr<Library> library);

    // LibraryListener.
    void deviceAttached(DeviceThunk* device, ListenerContext ctx) override;
    void deviceDetached(DeviceThunk* device, ListenerContext ctx) override;
    void genreAdded(Genre* genre, ListenerContext ctx) override;
    void genreRemoved(Genre* genre, ListenerContext ctx) override;
    void songRemoved(Song* song, ListenerContext ctx) override;
    void artistAdded(Artist* artist, ListenerContext ctx) override;
    void artistRemoved(Artist* artist, ListenerContext ctx) override;
    void albumAdded(Album* album, ListenerContext ctx) override;
    void albumRemoved(Album* album, ListenerContext ctx) override;
    void playlistAdded(UserPlaylist* playlist, ListenerContext ctx) override;
    void playlistRemoved(UserPlaylist* playlist, ListenerContext ctx) override;
    bool progress(bool advance, ListenerContext ctx) override;
    int songStatus(Song* song, int status, ListenerContext ctx) override;
    void showMessage(std::u16string_view text, ListenerContext ctx) override;
    void genresReindexed() override;
    void refreshView(int what, bool flag) override;
    bool locateMissingFile(std::u16string& path, ListenerContext ctx) override;
    bool isCancelled(ListenerContext ctx) override;
    // The view lock, held while a removal changes the links that cells are drawn from.
    void linksChanging() override;
    void linksChanged() override;

    // SongPlayer; the web pages call it on their own threads.
    void playSong(Song* song) override;

    // Messages and questions (UI thread; a worker's call is posted).
    void showMessage(std::u16string_view text);
    void showMessageWithCheckbox(std::u16string_view text, std::u16string_view checkText,
                                 bool* flag);
    bool askYesNo(std::u16string_view question);
    bool askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText, bool& flag);
    int askQuestion(std::u16string_view question);
    bool askWithCheckbox(int questionId, int checkboxId, bool& flag);
    bool askYesNoById(int textId);
    bool showOptions();

    // The order of record names and of songs by title, then artist, by the name rules.
    static bool compareRecordNames(std::u16string_view a, std::u16string_view b);
    static bool compareSongsByTitleThenArtist(const Song* a, const Song* b);

    // The feature parts (a const controller hands them out too: they are not its state).
    SongList& songList() const { return *songList_; }
    BrowsePanes& panes() const { return *panes_; }
    MainButtons& buttons() const { return *buttons_; }
    History& history() const { return *history_; }
    SourceTree& sourceTree() const { return *sourceTree_; }
    Mixes& mixes() const { return *mixes_; }
    Moods& moods() const { return *moods_; }
    Playlists& playlists() const { return *playlists_; }
    AnalysisStart& analysis() const { return *analysis_; }
    StoreSources& storeSources() const { return *storeSources_; }
    AddSongs& adding() const { return *adding_; }
    DeviceOps& devices() const { return *devices_; }
    Duplicates& duplicates() const { return *duplicates_; }
    SpecialLists& specialLists() const { return *specialLists_; }
    LibraryReport& report() const { return *report_; }
    LibrarySearch& search() const { return *search_; }
    LibraryUpkeep& upkeep() const { return *upkeep_; }
    PlaySongs& playing() const { return *playing_; }
    Recommendations& recommendations() const { return *recommendations_; }
    WatchedFiles& watching() const { return *watching_; }
    PreferencesFile& preferencesFile() const { return *preferencesFile_; }

    // A worker of this controller (analysis start and stop, music sources, recommendations);
    // joinAnalysisThreads waits for every one of them to end.
    void startThread(std::function<void()> body);
    void joinAnalysisThreads();

    // Removed songs wait in a set (addresses only compared, never read) until one pass takes
    // them out of every structure; every reader of those structures settles first.
    void settleRemovedSongs() const;
    // The removal pass, under the view lock from any thread: every structure lets go of the
    // record, then the refresh of the lists that changed is posted.
    void forgetRecord(const GoneRecord& gone);

private:
    // The pass under the view lock; whether the shown playlist went with it.
    bool forgetLocked(const GoneRecord& gone);
    void settleRemovedSongsLocked();
    std::u16string progressText(ProgressKind kind, int count, int total) const;

    PostedMessageQueue& queue_;
    // Before the parts, so that they go first.
    ProgramOptions options_;
    Languages languages_;
    ClientView* view_ = nullptr;
    ClientDialogs* dialogs_ = nullptr;
    ProgressDialog* progress_ = nullptr;
    std::atomic<std::thread::id> uiThread_;
    mutable std::recursive_mutex viewMutex_;

    std::u16string cachePath_;
    std::u16string userFilePath_;
    std::u16string moodsFolder_;
    std::u16string devicesFolder_;
    std::u16string recommendationLibraryPath_;

    std::unique_ptr<Library> mainLibrary_;
    Library* shownLibrary_ = nullptr;
    mutable std::unordered_set<const Song*> removedSongs_;
    std::atomic<bool> settlePosted_{false};
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    std::atomic<int> runningThreads_{0};

    std::unique_ptr<SongList> songList_;
    std::unique_ptr<BrowsePanes> panes_;
    std::unique_ptr<MainButtons> buttons_;
    std::unique_ptr<History> history_;
    std::unique_ptr<SourceTree> sourceTree_;
    std::unique_ptr<Mixes> mixes_;
    std::unique_ptr<Moods> moods_;
    std::unique_ptr<Playlists> playlists_;
    std::unique_ptr<AnalysisStart> analysis_;
    std::unique_ptr<StoreSources> storeSources_;
    std::unique_ptr<AddSongs> adding_;
    std::unique_ptr<DeviceOps> devices_;
    std::unique_ptr<Duplicates> duplicates_;
    std::unique_ptr<SpecialLists> specialLists_;
    std::unique_ptr<LibraryReport> report_;
    std::unique_ptr<LibrarySearch> search_;
    std::unique_ptr<LibraryUpkeep> upkeep_;
    std::unique_ptr<PlaySongs> playing_;
    std::unique_ptr<Recommendations> recommendations_;
    std::unique_ptr<WatchedFiles> watching_;
    std::unique_ptr<PreferencesFile> preferencesFile_;
    ServicesServer servicesServer_;
    std::unique_ptr<ServerClient> serverClient_;
    std::unique_ptr<SongServerClient> songServer_;

    MusicClient(PostedMessageQueue& queue, ProgramParts* parts, std::unique_ptr<ProgramParts> own);
};

} // namespace sonavix
