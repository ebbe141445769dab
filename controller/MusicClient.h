#pragma once

#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/History.h"
#include "controller/ListSource.h"
#include "controller/Preferences.h"
#include "controller/SongColumns.h"
#include "controller/SourceTree.h"
#include "library/GenreSetFilter.h"
#include "library/LibraryListener.h"
#include "players/SlimServer.h"
#include "server/Crateful.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace sonavix {

class ClientView;
class DataInput;
class DataOutput;
class DeviceThunk;
class Genre;
class Library;
struct MusicSource;
class PostedMessageQueue;
class ProfileMeasure;
class ProgressDialog;
class Song;
class SongFilter;
class UserPlaylist;
class BrowsePanes;
class GoneRecord;
class History;
class MainButtons;
class Mixes;
class Moods;
class Playlists;
class SongList;
class SourceTree;
class WatchedFiles;
struct MusicFolder;

// What openLibrary did.
enum class OpenResult {
    Loaded,   // the cache was read
    Created,  // a new, empty library (no cache, or an unreadable one)
    Declined, // the cache is of a newer version and the user kept it: the program ends
};

// The application controller between the library and the main window: it owns the main
// library and knows the shown one, holds the model of the views (rows, columns, selections,
// captions, the shown list source) and carries out the commands and the library's
// notifications. It reaches the window only through the seams (view, dialogs, progress dialog,
// posted messages); a program holds one, tests and tools make their own.
//
// Threads: the UI thread (the one that built the controller, or the one named with
// setUiThread) runs commands and drains the posted messages. The library reports from the
// thread that changes it: a removal reported by a worker updates the model at once under the
// view lock (the record dies when the call returns) and posts the window's refresh; every other
// notification from a worker is posted whole. The window's cell and count reads take the view
// lock. Lock order: the analysis lock, then the view lock; no worker waits for the UI thread.
class MusicClient : public LibraryListener, public RemoteControl {
public:
    explicit MusicClient(PostedMessageQueue& queue);
    ~MusicClient() override;
    MusicClient(const MusicClient&) = delete;
    MusicClient& operator=(const MusicClient&) = delete;

    // The seams to the window; each may stay unset (nothing is shown then, questions answer
    // No).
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

    // Start-up.
    OpenResult startUp() { return openLibrary(); }
    // After the library: the devices' libraries join the source tree, which is then built.
    void startDevices();
    OpenResult openLibrary();
    void setLibrary(Library* library);
    Library* mainLibrary() const { return mainLibrary_.get(); }
    Library* shownLibrary() const { return shownLibrary_; }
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
    RemoteControl* remoteControl() override { return this; }

    // RemoteControl; the web services call it on their own threads.
    void playSong(Song* song) override;
    int mixSize() override;
    int mixSizeUnit() override;
    int mixStyle() override;
    int mixVariety() override;
    void playRow(int row);

    // Messages and questions (UI thread; a worker's call is posted).
    void showMessage(std::u16string_view text);
    void showMessageWithCheckbox(std::u16string_view text, std::u16string_view checkText,
                                 bool* flag);
    bool askYesNo(std::u16string_view question);
    bool askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText, bool& flag);
    int askQuestion(std::u16string_view question);
    bool askWithCheckbox(int questionId, int checkboxId, bool& flag);
    bool askYesNoById(int textId);

    // Writing the analysis data of songs into their files, behind the progress dialog.
    void startStoreData(const std::vector<Song*>& songs);
    std::u16string storeLocation(const Song& song) const;
    bool showOptions();
    void dumpLibrary() const;
    // "Genres: %d", "Artists: %d" and "Albums: %d" of the shown library, to standard output.
    void dumpStatistics() const;
    static bool compareRecordNames(std::u16string_view a, std::u16string_view b);
    static bool compareSongsByTitleThenArtist(const Song* a, const Song* b);

    // The recommendation source chosen in the preferences.
    int32_t recommendSourceId = 0;

    bool refreshRunning() const { return refreshRunning_.load(); }
    void setRefreshRunning(bool running) { refreshRunning_.store(running); }
    bool showDroppedSongs = true;
    // Set while a folder scan or a device refresh runs: added playlists do not rebuild the
    // tree then.
    std::atomic<bool> scanRunning{false};
    // Cleared when analysis ends.
    std::atomic<bool> analysisStartPending{false};

    // ---- Controller operations: analysis start, refresh, devices, store sources ----
    // Clears analysisStartPending and stops the shown library's processing on a thread of its
    // own; returns at once.
    void stopAnalysisAsync();
    // The connected device whose library is the given one; none for the main library or a
    // library that no connected device has.
    std::shared_ptr<DeviceThunk> findDevice(const Library* library) const;
    // Refreshes the songs (all of the shown library when empty) behind the progress dialog
    // and updates the views; true when something changed. A forced refresh re-reads every
    // file and removes no song whose file is missing.
    bool startRefresh(const std::vector<Song*>& songs, bool force);
    // The music sources: 0 not prepared, 1 supplied by the preferences file (start-up does not
    // prepare them), 2 prepared or being prepared.
    std::atomic<int> storeInitState{0};
    // Set while the preparation of the music sources runs.
    std::atomic<bool> storeInitRunning{false};

    // Analysis start. The prompt runs on a thread of its own (asking first when ask is set and
    // the last run did not end during analysis) and returns at once.
    void startAnalysisPrompt(bool selectedOnly, bool quiet, bool ask);
    void startAnalysis(bool selectedOnly, bool quiet);
    // Which songs an analysis start hands to the job queue: with selectedOnly those of the
    // given songs that can be analysed and are unconfirmed or still have values to send;
    // otherwise all of them.
    static std::vector<Song*> chooseAnalysisSongs(const std::vector<Song*>& songs,
                                                  bool selectedOnly);
    // Preferences the start-up and the prompt read.
    std::atomic<bool> askToStartProcessing{true};
    std::atomic<bool> analysisPendingAtExit{false};
    // "Check file modification time on refresh".
    std::atomic<bool> checkModificationTime{true};
    // Refreshes the shown source: the selected songs of the main library (all when none is
    // selected), or a device's library.
    void refreshShownSource(bool force);
    // Waits for the analysis start and stop threads of this controller to end.
    void joinAnalysisThreads();

    // Devices.
    void newDevice();
    // A chosen folder that begins a device's folder text, or that the device's folder text
    // begins, cannot be a device of its own.
    static bool deviceFolderRefused(std::u16string_view chosen, std::u16string_view deviceFolder);
    void rescanDevices();
    void startRefreshDevice(const std::shared_ptr<DeviceThunk>& device);
    std::atomic<bool> deviceRefreshRunning{false};
    // Publishing dropped files to a device (none: the main library's own folder), then adding
    // what arrived to the playlist when one is given.
    struct PublishJob {
        std::shared_ptr<DeviceThunk> device;
        std::vector<std::u16string> paths;
        std::vector<Song*> published;
        UserPlaylist* playlist = nullptr;
        std::vector<std::u16string> failed;
        std::vector<std::u16string> notAccepted;
    };
    void publishSongsToDevice(const std::shared_ptr<DeviceThunk>& device,
                              const std::vector<std::u16string>& paths, UserPlaylist* playlist);
    // The library-folder counterparts of a device's accept and publish operations.
    bool canImportFile(std::u16string_view path);
    bool canImportSong(const Song& song);
    bool saveDevicePlaylist(DeviceThunk& device, UserPlaylist& playlist);
    Song* importFile(const std::u16string& path, LibraryListener* listener);
    Song* importSong(Song& song, LibraryListener* listener);

    void addDroppedPaths(const std::vector<std::u16string>& paths, bool collect);
    // The least form of adding songs from paths: the paths, whether the added songs are
    // collected into the view, and what was added.
    std::vector<std::u16string> addSongPaths;
    bool addSongsCollect = false;
    std::vector<Song*> addedSongs;
    // The worker: adds the paths to the shown library under the analysis lock; added is set
    // when something new entered it.
    void doAddSongs(bool& added);

    // Store sources and the playlist morph.
    void startStoreInit(bool now);
    void initStore();
    std::string forwardCratefulPage(std::u16string_view page, const MusicSource* target) const;
    // The mix size the morph asks for.
    static int morphSize(int size, bool morphOption);
    void startMorphPlaylist();
    void joinStoreThread();
    // ---- Preferences file, saving the library, library search, library report ----
    // The user's settings that no other object keeps (the window's stored layout among them).
    Preferences preferences;
    // Reads the preferences file when it exists (all defaults stay otherwise); errors are
    // logged and the values read so far stay.
    void loadPreferences();
    // Reads a stream of version 1 to 45 and hands each value to its owner.
    void readPreferences(DataInput& in);
    // Writes the file through "<file>-saving", renamed over it once whole; false when it
    // could not be written (the old file stays as it was).
    bool savePreferencesSafely();
    bool savePreferences(const std::u16string& path);
    // The version-45 stream of the current settings.
    void writePreferences(DataOutput& out);
    // Saves the main library and every device library behind the progress dialog.
    void startSaveCache();
    void doSaveCache(Library* library);
    // The closing sequence of the program.
    void saveAllOnExit();
    // Removes songs from the shown library; unless keepFiles, their files are deleted too.
    void removeSongsFromLibrary(std::vector<Song*> songs, bool keepFiles);
    void showSongProperties(const Song& song);
    // The search panel: searches the shown library for its text (within the selected genres
    // with restrict) and hands it the results.
    void runSearch(bool restrict);
    // Shows the results selected in the panel, added to what the panes select (mode 0) or in
    // place of it (mode 1).
    void showSearchSelection();
    void showSearchSelectionOnly();
    void applySearchSelection(int mode);
    // The genres to select so that a result's artist is listed in the artist pane, appended
    // to genres once each.
    void collectResultGenres(std::vector<Genre*>& genres, const SearchResults& results,
                             size_t index) const;
    // The "Save Report" command, and the report itself; false when the file could not be
    // written.
    void saveReport();
    bool writeReport(const std::u16string& path);

    // ---- Playing songs, sending them to players, recommendations ----
    // The play commands: every listed song with all, else the selection (every listed song
    // when nothing is selected).
    void playSongs(bool all);
    std::vector<Song*> songsToPlay(bool all) const;
    // Writes the songs to the player playlist and opens it with the chosen player (slot 10
    // hands them to the music server on this computer first).
    void sendToPlayer(const std::vector<Song*>& songs);
    void playAudioTron(bool all);
    // "kqz1.m3u" in the data folder's private work folder; empty when there is none.
    static std::u16string playerPlaylistPath();
    // Play commands since start.
    int playCount = 0;
    // The music server on this computer that player slot 10 hands songs to.
    SlimServer slimServer;
    // The recommendation command over the music source; the worker, its seeds and requests.
    struct RecommendRun;
    void startRecommend(int32_t sourceId);
    void recommend(const MusicSource& source, const std::shared_ptr<RecommendRun>& run);
    bool buildRecommendation(const MusicSource& source, RecommendRun& run);
    void recommendAlbums(const MusicSource& source, RecommendRun& run, std::u16string_view key,
                         std::u16string_view description);
    void recommendSongs(const MusicSource& source, RecommendRun& run, std::u16string_view key,
                        std::u16string_view description);
    std::unique_ptr<Profile> songContextProfile(const Song& song) const;
    // Set while a recommendation runs; a second start is refused meanwhile.
    std::atomic<bool> recommendRunning{false};
    // The request to the recommendation server: getCrateful unless replaced (tests).
    std::function<CratefulAnswer(std::span<const CratefulSeed* const> seeds, int32_t source,
                                 int32_t page, bool wantSongs, int32_t style,
                                 const std::atomic<bool>* cancel)>
        cratefulRequest;
    // ---- Duplicates, special song lists, adding and removing songs, the tree's switch ----
    // The duplicate songs of the shown library behind the progress dialog, as the list
    // "Duplicate Songs" (or the message that there are none).
    void startListDuplicates();
    void doListDuplicates();
    // Clears the ignored-duplicate mark of every song of the shown library.
    void resetDuplicates();
    int countDuplicateSongs() const;
    void listUnanalyzable();
    // Every song of the shown library that is not excluded and that the filter lets through.
    void listCustom(const SongFilter& filter);
    // The "Add Songs" command: a folder is chosen, maybe offered as a music folder, and its
    // songs join the shown library.
    void addSongsFromFolder();
    // Runs doAddSongs over addSongPaths behind the progress dialog; true when songs were
    // added.
    bool runAddSongs(bool collect);
    // Songs just added join the shown playlist, or the shown songs as the list "Playlist".
    void showAddedSongs(const std::vector<Song*>& songs);
    // Takes songs out of the shown list (not out of the library): the first occurrence of
    // each.
    void removeSelectedFromList();
    void removeSongsFromList(const std::vector<Song*>& songs);
    // Asks, then removes the selected songs from the library (their files too when the box
    // was ticked).
    void deleteSelectedSongs();
    // A computed list (the library entry of the tree is selected first when a playlist is
    // shown), or the message when it is empty.
    void showComputedList(std::vector<Song*> songs, std::u16string title, bool duplicates,
                          std::u16string_view emptyMessage);
    // The feature parts. A const controller hands them out too: they are objects of their
    // own, not its state.
    SongList& songList() const { return *songList_; }
    BrowsePanes& panes() const { return *panes_; }
    MainButtons& buttons() const { return *buttons_; }
    History& history() const { return *history_; }
    SourceTree& sourceTree() const { return *sourceTree_; }
    Mixes& mixes() const { return *mixes_; }
    Moods& moods() const { return *moods_; }
    Playlists& playlists() const { return *playlists_; }
    WatchedFiles& watching() const { return *watching_; }

    // Runs the call at once on the UI thread, else posts it.
    void postOrRun(std::function<void()> call);
    // Removed songs wait in a set until one pass takes them out of every structure that holds
    // songs; every reader of those structures settles first. Addresses are only compared, so
    // a dead record is never read.
    void settleRemovedSongs() const;
    // The removal pass: every structure that may hold the record lets go of it, under the view
    // lock (any thread; the batch of removed songs settles first), then the window's refresh
    // of the lists that changed is posted.
    void forgetRecord(const GoneRecord& gone);

private:
    // The pass under the view lock; whether the shown playlist went with it.
    bool forgetLocked(const GoneRecord& gone);
    void settleRemovedSongsLocked();
    // Saving and upkeep: failed paths under a heading (the scrolling form from 10 paths on);
    // the device deletion behind the progress dialog, true when the device's library changed.
    void showFailedPaths(std::u16string_view heading, const std::vector<std::u16string>& paths);
    bool deleteDeviceSongs(DeviceThunk& device, const std::vector<Song*>& songs,
                           std::vector<std::u16string>& failed);
    // The shown library's songs by title, then artist, with their titles in one buffer in that
    // order; kept until the library changes.
    const std::vector<Song*>& songsByTitle();
    std::vector<Song*> titleOrder_;
    std::u16string titleText_;
    std::vector<uint32_t> titleStarts_;
    std::vector<uint8_t> titleExcluded_;
    const Library* titleOrderLibrary_ = nullptr;
    uint64_t titleOrderChange_ = 0;
    void doStoreData();
    std::u16string progressText(int kind, int count, int total) const;

    PostedMessageQueue& queue_;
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
    std::vector<Song*> storeList_;

    std::atomic<bool> refreshRunning_{false};
    mutable std::unordered_set<const Song*> removedSongs_;
    std::atomic<bool> settlePosted_{false};
    // Controller operations.
    void analysisPromptThread(bool selectedOnly, bool quiet, bool ask);
    void doRefresh(bool& changed);
    void refreshDevice(DeviceThunk& device);
    void publishToDevice(PublishJob& job);
    void doMorphPlaylist();
    // After a library changed: statistics, the filter and, when it is shown, the views.
    void afterLibraryChanged(Library& library);
    void startThread(std::function<void()> body);
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    std::atomic<int> runningThreads_{0};
    std::vector<Song*> refreshSongList_;
    bool refreshRereadAll_ = false;
    std::unique_ptr<SongList> songList_;
    std::unique_ptr<BrowsePanes> panes_;
    std::unique_ptr<MainButtons> buttons_;
    std::unique_ptr<History> history_;
    std::unique_ptr<SourceTree> sourceTree_;
    std::unique_ptr<Mixes> mixes_;
    std::unique_ptr<Moods> moods_;
    std::unique_ptr<Playlists> playlists_;
    std::unique_ptr<WatchedFiles> watching_;
};

// The text split at every line feed; the text after the last one (maybe empty) is the last
// line. The padded form adds lines of one blank until there are n.
std::vector<std::u16string> splitLines(std::u16string_view text);
std::vector<std::u16string> splitLinesPadded(std::u16string_view text, size_t n);

// Reseeds the random generator "with the time" for the controller's workers: the time, or the
// pinned seed when one is set (tests and --seed).
void reseedRandomWithTime();
void pinRandomSeed(std::optional<unsigned> seed);

// The sort value of a song's status: -1 a recommended song, 0 analysed and confirmed, 1
// analysed, 2 waiting, 3 short of resources, 4 unanalysable.
int songStatusOrder(const Song& song);

} // namespace sonavix
