#pragma once

#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/FolderWatching.h"
#include "controller/History.h"
#include "controller/ListSource.h"
#include "controller/MainButton.h"
#include "controller/Preferences.h"
#include "controller/ProgramSettings.h"
#include "controller/SongColumns.h"
#include "controller/SourceTree.h"
#include "library/GenreSetFilter.h"
#include "library/LibraryListener.h"
#include "mix/DuplicateFinder.h"
#include "mix/MixSettings.h"
#include "players/SlimServer.h"
#include "server/Crateful.h"
#include "web/ServicesServer.h"
#include "web/SongPlayer.h"

#include <array>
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
class ServerClient;
class Song;
class SongServerClient;
class SongFilter;
class UserPlaylist;
struct MusicFolder;

// The controller's mirror of one list of the window: which rows are selected, the focused and
// the top row, and the guard that is set while the controller itself changes the selection
// (so that the window's change handler does not take it for the user's).
struct ListViewState {
    std::vector<uint8_t> selected;
    int focused = -1;
    int top = 0;
    bool guard = false;

    bool isSelected(int row) const;
    void select(int row, bool on);
    // n rows, none selected or focused.
    void reset(size_t rows);
    std::vector<int> selectedRows() const;
};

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
class MusicClient : public LibraryListener, public SongPlayer {
public:
    explicit MusicClient(PostedMessageQueue& queue);
    ~MusicClient() override;
    MusicClient(const MusicClient&) = delete;
    MusicClient& operator=(const MusicClient&) = delete;

    // The settings of the subsystems below the controller: the program's own (start-up, the
    // preferences and the options dialog write them), or this controller's alone in a tool or
    // a test. Made first, so that every other member may be handed them.
    ProgramSettings settings;
    // The music servers as this controller reaches them, with its server settings.
    ServerClient& serverClient() const { return *serverClient_; }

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
    // The services server with its settings; it serves the main library once start-up has
    // opened it.
    ServicesServer& servicesServer() { return servicesServer_; }
    const ServicesServer& servicesServer() const { return servicesServer_; }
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

    // SongPlayer; the web pages call it on their own threads.
    void playSong(Song* song) override;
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

    // Asks the window to rebuild the source tree, posted when not on the UI thread.
    void requestTreeRebuild();

    // The status line and the captions.
    void updateListStatus();
    void setStatusText(std::u16string_view text);
    void setListCaption(std::u16string_view title, std::u16string_view summary);
    const std::u16string& statusText() const { return statusText_; }
    const std::u16string& listTitle() const { return listTitle_; }
    const std::u16string& listSummary() const { return listSummary_; }

    // Writing the analysis data of songs into their files, behind the progress dialog.
    void startStoreData(const std::vector<Song*>& songs);
    std::u16string storeLocation(const Song& song) const;
    bool showOptions();
    void dumpLibrary() const;
    // "Genres: %d", "Artists: %d" and "Albums: %d" of the shown library, to standard output.
    void dumpStatistics() const;
    static bool compareRecordNames(std::u16string_view a, std::u16string_view b);
    static bool compareSongsByTitleThenArtist(const Song* a, const Song* b);

    // The song list.
    int songRowCount() const;
    Song* songAtRow(int row) const;
    std::vector<Song*> songRows() const;
    // The text of one cell; empty for a row or column outside the list.
    std::u16string getField(int row, int column) const;
    // Builds the columns, each width / count pixels wide. The window gives each browse pane one
    // left-aligned column of kPaneColumnWidth pixels without a title.
    static constexpr int kPaneColumnWidth = 75;
    void insertSongListColumns(int width);
    void rebuildSongListColumns(int oldCount);
    void setColumnKinds(std::vector<int> kinds);
    const std::vector<int>& columnKinds() const { return columnKinds_; }
    const std::vector<int>& columnWidths() const { return columnWidths_; }
    int columnCount() const { return static_cast<int>(columnKinds_.size()); }
    bool columnIsRightAligned(int column) const;
    std::u16string columnTitle(int column) const;
    bool columnsIncludeFile() const;
    void resetSongListItems();
    void setSongList(const std::vector<Song*>& songs, std::u16string_view title);
    std::u16string formatDuration(const std::vector<Song*>& songs) const;
    void onHeaderClick(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    void redrawSongList();
    // The selection of the song list, as the window or a command sets it.
    void selectSongRows(const std::vector<int>& rows);
    std::vector<int> selectedSongRows() const;
    std::vector<Song*> collectSelectedSongs() const;

    // Column widths.
    void fitSongListColumns(bool force);
    void measureColumnTitles();
    void restoreColumnWidths();
    void setSavedColumnWidths(std::vector<int> widths) { savedColumnWidths_ = std::move(widths); }
    bool isColumnWidthRejected(int column, int width) const;
    // The window reports a width the user dragged a header to.
    void setColumnWidth(int column, int width);
    const ColumnLimits& columnLimits() const { return columnLimits_; }

    // The list source and the panes' model that the sources read.
    ListSource* listSource() const { return listSource_.get(); }
    void setListSource(std::unique_ptr<ListSource> source);
    // Makes the source the shown one (owned from then on), shows its songs and records a
    // history step.
    void showListSource(std::unique_ptr<ListSource> source, bool resetSort = true);
    // A fixed list of songs under a name; the artist and album selections are cleared.
    void showNamedList(std::vector<Song*> songs, bool listFlag, std::u16string name,
                       bool duplicatesFlag);
    // Collects the shown source again (after the library changed), without a history step.
    void refreshListSource();

    // The browse panes: 0 genres, 1 artists, 2 albums. Row 0 is "All".
    void fillGenrePane(bool keepSelection);
    void fillArtistPane();
    void fillAlbumPane();
    int paneRowCount(int pane) const;
    std::u16string paneRowText(int pane, int row) const;
    int paneColumnWidth(int pane) const { return paneWidths_[pane]; }
    // The window's reaction to a changed selection in a pane.
    void onGenrePaneChanged(bool withCtrl, bool withShift);
    void onArtistPaneChanged(bool withCtrl, bool withShift);
    void onAlbumPaneChanged(bool withCtrl, bool withShift);
    void onPaneChanged(int pane, bool withCtrl, bool withShift);
    // A click on a row as a list view takes it (Ctrl toggles, Shift extends from the focused
    // row), then the pane's handler.
    void clickPaneRow(int pane, int row, bool withCtrl, bool withShift);
    void applyGenreSelection();
    void applyArtistSelection(bool show, bool refillAlbums);
    void applyAlbumSelection(bool refillAlbums);

    // The navigation history.
    static constexpr size_t kHistoryLimit = 40;
    void pushHistory();
    void goBack();
    void goForward();
    int historyIndex() const { return historyIndex_; }
    size_t historySize() const { return history_.size(); }
    const HistoryEntry& historyEntry(size_t index) const { return *history_[index]; }
    // A deleted filter: the steps that showed it go.
    void forgetFilter(const SongFilter* filter);

    // Main buttons.
    void updateCommandStates();
    void updateRecommendCommand();
    bool isCommandEnabled(MainButton button) const;
    void enableCommand(MainButton button, bool enabled);
    // The recommendation source chosen in the preferences.
    int32_t recommendSourceId = 0;

    // The source tree.
    void buildSourceTree();
    void uniqueListName();
    void redrawWatchListNode();
    const std::vector<std::unique_ptr<SourceNode>>& sourceNodes() const { return sourceNodes_; }
    int selectedTreeItem() const { return selectedTreeItem_; }
    int libraryTreeItem() const { return libraryTreeItem_; }
    // Selects a tree entry (0: none); with guard the controller's own change is not taken for
    // the user's.
    void selectTreeItem(int item, bool guard);
    SourceNode* nodeOfItem(int item) const;
    SourceNode* findFilterNode(const SongFilter* filter) const;
    SourceNode* findPlaylistNode(const UserPlaylist* playlist) const;
    bool treeGuard() const { return treeGuard_; }
    // The playlist that collects the songs the folder watcher finds.
    void setWatchList(UserPlaylist* playlist) { watchList_ = playlist; }
    UserPlaylist* watchList() const { return watchList_; }
    bool folderScanRunning() const { return folderScanRunning_.load(); }
    void setFolderScanRunning(bool running) { folderScanRunning_.store(running); }
    bool hasPendingChanges() const { return pendingChanges_.load(); }
    void setPendingChanges(bool pending) { pendingChanges_.store(pending); }
    bool refreshRunning() const { return refreshRunning_.load(); }
    void setRefreshRunning(bool running) { refreshRunning_.store(running); }
    void replayDeferredWatchMessages();
    void setSongImage(Song* song) { songImage_ = song; }
    Song* songImage() const { return songImage_; }
    // The library's active filter; none shows the whole library.
    void showFilter(SongFilter* filter);
    // Which persons the artist pane lists (artistViewMode).
    void setFilterMode(int mode);
    void refreshAfterFilterChange();
    void refreshShownPlaylist();

    // Selection.
    void collectSelectedGenres(std::vector<Genre*>& out) const;
    void collectSelectedArtists(std::vector<Artist*>& out) const;
    void collectSelectedAlbums(std::vector<Album*>& out) const;
    std::vector<Song*> collectSelectedSongs(const std::function<bool(const Song*)>& keep) const;
    bool selectionNeedsAnalysis() const;
    bool anyListedSongAnalysed() const;
    void showArtist(Artist* artist);
    void showAlbum(Album* album);
    void showArtistGenres(Artist* artist);
    bool isArtistUnselected(const Artist* artist) const;
    bool isAlbumUnselected(const Album* album) const;
    void showWholeLibrary(bool keepTree = false);
    void restoreView(const HistoryEntry& entry, bool keepTree = false);
    static constexpr size_t kSimilarCount = 50;
    void showSimilarArtists(Artist* artist);
    void showSimilarAlbums(Album* album);
    void showSimilarArtistsInPanel(ProfileMeasure& measure);
    void showSimilarAlbumsInPanel(ProfileMeasure& measure);
    void searchSelectedArtists();
    void searchSelectedAlbums();
    const SearchResults& searchResults() const { return searchResults_; }
    const std::vector<Genre*>& genreRows() const { return genreRows_; }
    const std::vector<Artist*>& artistRows() const { return artistRows_; }
    const std::vector<Album*>& albumRows() const { return albumRows_; }
    void setArtistRows(std::vector<Artist*> artists);
    // Pane row 0 is "All"; row n + 1 shows element n.
    const ListViewState& paneState(int pane) const { return paneStates_[pane]; }
    void selectPaneRows(int pane, const std::vector<int>& rows);
    bool isArtistRowSelected(const Artist* artist) const;
    bool isAllArtistsSelected() const;
    GenreSetFilter* selectedGenreFilter() const { return selectedGenreFilter_.get(); }
    const std::vector<Artist*>& selectedArtists() const { return selectedArtists_; }
    const std::vector<Album*>& selectedAlbums() const { return selectedAlbums_; }
    // The albums of the artists that the genre filter and the view mode let through, in album
    // order, each once.
    void collectAlbumsOfArtists(const std::vector<Artist*>& artists,
                                std::vector<Album*>& out) const;
    UserPlaylist* shownPlaylist() const { return shownPlaylist_; }
    void setShownPlaylist(UserPlaylist* playlist) { shownPlaylist_ = playlist; }

    // The search panel's results as the controller last showed them.
    void showSearchResults(const SearchResults& results);

    // Mix settings, saved in the preferences file and read by the web services.
    MixSettings mix;
    bool showDroppedSongs = true;
    bool navigating = false;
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
    void postSourceTreeRebuild();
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
    Song* importFile(const std::u16string& path, LibraryListener* listener);
    Song* importSong(Song& song, LibraryListener* listener);

    // Playlists and filters of the source tree.
    UserPlaylist* newPlaylist();
    bool savePlaylistFile(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    void showPlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    void deletePlaylist(UserPlaylist* playlist, const std::shared_ptr<DeviceThunk>& device);
    // Asks, then removes the filter from the shown library: rules of other filters that name it
    // are emptied and the history forgets it.
    void deleteFilter(SongFilter* filter);
    // Selects the remembered tree entry when the playlist is the shown one.
    bool selectPlaylistNode(const UserPlaylist* playlist);
    void addDroppedPaths(const std::vector<std::u16string>& paths, bool collect);
    void addSongsToPlaylist(const std::vector<std::u16string>& paths, UserPlaylist* playlist);
    // The least form of adding songs from paths: the paths, whether the added songs are
    // collected into the view, and what was added.
    std::vector<std::u16string> addSongPaths;
    bool addSongsCollect = false;
    std::vector<Song*> addedSongs;
    // The worker: adds the paths to the shown library under the analysis lock; added is set
    // when something new entered it.
    void doAddSongs(bool& added);

    // Browse pane search (pane 0 genres, 1 artists, 2 albums).
    void jumpByLetter(int pane, char16_t letter);
    bool findByText(int pane, std::u16string_view text, bool again, int direction);
    bool typeAheadBusy = false;
    bool offersSelectionEntry(const std::vector<Genre*>& genres) const;
    void selectGenresOfList(const std::vector<Genre*>& genres);
    void collectGenreSongs(Genre* genre, std::vector<Song*>& songs) const;
    static void dropDuplicatePrints(std::vector<Song*>& songs);

    // Store sources and the playlist morph.
    void startStoreInit(bool now);
    void initStore();
    std::string forwardCratefulPage(std::u16string_view page, const MusicSource* target) const;
    // The mix size the morph asks for.
    static int morphSize(int size, bool morphOption);
    void startMorphPlaylist();
    void joinStoreThread();
    // --- Mixes, playlists and moods ---
    // Mixes. The restrict flag chooses the genre pane's filter over one that takes every song
    // not excluded; filter and selectFilterNode come from the filter menu's mix.
    void makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode);
    void mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres);
    // Draws at most 4 seeds from songs and mixes under the title.
    void mixAlbumArtist(std::u16string_view title, const std::vector<Song*>& songs,
                        bool restrictToGenres);
    // Runs the engine over the library and shows the result (a mix source with showAsMix).
    void mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                      bool restrictToGenres, int style);
    // Makes a mix again from its seeds and the user's changes; a shown source is replaced in
    // place.
    void remix(MixListSource& source);
    // Reorders by the shape (one that is none of the shapes leaves the order).
    void shuffle(std::vector<Song*>& songs, MixShape shape);
    void shuffleList(MixShape shape);
    // The title of the mix being made by an album, artist or mood mix; empty otherwise.
    std::u16string pendingMixTitle;
    bool warnShortMix = true;
    // Cleared by every makeMix.
    bool mixOfferPending = true;

    // Playlists. readM3uPlaylist answers the shown library's songs that the file's lines name,
    // in file order; notAllFound tells that some line named none. With a playlist, the
    // playlist takes the songs as its entries.
    std::vector<Song*> readM3uPlaylist(const std::u16string& path, bool& notAllFound,
                                       UserPlaylist* playlist);
    void openPlaylist();
    void saveAsPlaylist();
    bool writePlaylist(const std::u16string& path, const std::vector<Song*>& songs);
    bool askAddSavedPlaylist = true;
    bool addSavedPlaylist = true;
    // The shown library's songs by path, made again once the library changed.
    std::shared_ptr<class SongPathIndex> songPathIndex_;

    // Moods, kept in moodsFolder().
    std::vector<std::u16string> listMoods() const;
    void loadMood(const std::u16string& name);
    void doMoodMix();
    void saveAsMood();
    // The seeds of the mood mix being started; owned (binary mood) or the library's songs.
    std::vector<Song*> moodSeeds;
    bool moodMixAsMix = false;
    bool moodSeedsOwned = false;
    // Empties moodSeeds, deleting owned seeds.
    void clearMoodSeeds();
    // --- end of mixes, playlists and moods ---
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
    // Whether the genre pane selects exactly these genres, in this order.
    bool isGenreSelection(const std::vector<Genre*>& genres) const;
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

    // Folder watching (controller/FolderWatchList.cpp). Scans the folders whose scan flag is set
    // for songs the library lacks (nothing for an empty list), through startFolderScan.
    void scanWatchFolders(const std::vector<MusicFolder>& folders);
    // Starts the folder scan over the paths; the folder watcher fills it in (unset: nothing
    // is scanned).
    std::function<void(std::vector<std::u16string> paths)> startFolderScan;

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
    // The duplicate search's setting ("-fp"), read by the web services too.
    DuplicateSettings duplicateSettings;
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
    // The source tree's selection moved to the node at this index of sourceNodes().
    void libraryListener(int index);
    // Shared by the list commands: the shown playlist takes the songs in this order (the list
    // shows them unsorted); a copy of the shown source over other songs, with its title and
    // flags (a mix stays a mix).
    void takePlaylistOrder(const std::vector<Song*>& songs);
    std::unique_ptr<SongListSource> copyShownSource(std::vector<Song*> songs);
    // A computed list (the library entry of the tree is selected first when a playlist is
    // shown), or the message when it is empty.
    void showComputedList(std::vector<Song*> songs, std::u16string title, bool duplicates,
                          std::u16string_view emptyMessage);
    // ---- Watched-file handling (controller/WatchMessages.cpp) ----
    // The folder watching of this controller, made on first use.
    FolderWatching& folderWatching();
    bool folderWatchingStarted() const { return folderWatching_ != nullptr; }
    void setFolderWatching(std::unique_ptr<FolderWatching> watching);
    // The folders of the program's watch list.
    std::vector<std::u16string> watchedFolderPaths() const;
    // The entry of folder watching's messages and of song status changes (code 10); a
    // message that arrives while one is handled is logged and handled all the same.
    void _processWatchMessage(const WatchMessage& message);
    // Handles the message, with the deferred ones first, when the analysis lock is free;
    // defers it otherwise.
    void processWatchMessage(const WatchMessage& message);
    bool hasDeferredWatchMessages() const { return !deferredWatchMessages_.empty(); }
    const std::vector<WatchMessage>& deferredWatchMessages() const
    {
        return deferredWatchMessages_;
    }
    void addWatchedFile(const std::u16string& path);
    // Code 1 a file or a folder, 2 a folder, 3 a file.
    void removeWatchedFile(const std::u16string& path, int code);
    // Code 4 a folder, 5 a file.
    void renameWatchedFile(const std::u16string& oldPath, const std::u16string& newPath, int code);
    void refreshWatchedFile(const std::u16string& path);
    // The playlist of the songs folder watching added in this run (never saved); made when
    // asked and absent.
    UserPlaylist* watchList(bool create);
    std::unique_ptr<FolderWatching> folderWatching_;
    std::vector<WatchMessage> deferredWatchMessages_;
    bool insideWatchMessage_ = false;
    bool watchViewRefreshPosted_ = false;
    bool watchViewRefreshDue_ = false;
    std::chrono::steady_clock::time_point lastWatchViewRefresh_{};
    void handleWatchMessage(const WatchMessage& message);
    // The views after added songs: once the messages queued now are handled, at most once a
    // second while more changes are pending, and when the change scanner ends.
    void refreshAfterWatchedAdds(bool force);

private:
    void postOrRun(std::function<void()> call);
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
    // Removed songs wait in a set until one pass takes them out of the song list, the shown
    // source, the history and the search results; every reader of those lists settles first.
    // Addresses are only compared, so a dead record is never read.
    void settleRemovedSongs() const;
    void settleRemovedSongsLocked();
    void notifyPane(int pane, int scrollTo);
    // Steps shared by the three panes: row 0's text, the row count and the column width.
    void fillPane(int pane);
    void keepAllExclusive(int pane, bool withCtrl, bool withShift);
    void selectRecordRows(int pane, const std::vector<int>& rows, bool guard);
    void refillAlbumRowsKeepingSelection();
    std::unique_ptr<HistoryEntry> recordView() const;
    void eraseHistoryWhere(const std::function<bool(HistoryEntry&)>& gone);
    void rebuildSelectedGenreFilter();
    // Drops every row whose song the predicate names, under the view lock; true when some
    // row went. The window learns of it by a posted refresh.
    bool dropSongRows(const std::function<bool(const Song*)>& gone);
    void afterRowsDropped();
    void notifySongListReset();
    void applyColumnWidths(const std::vector<int>& widths);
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
    std::u16string listTitle_;
    std::u16string listSummary_;
    std::u16string statusText_;

    std::vector<Genre*> genreRows_;
    std::vector<Artist*> artistRows_;
    std::vector<Album*> albumRows_;
    ListViewState paneStates_[3];
    std::vector<Song*> songRows_;
    ListViewState songState_;
    UserPlaylist* shownPlaylist_ = nullptr;
    std::vector<int> columnKinds_{4, 3, 2, 1};
    std::vector<int> columnWidths_;
    std::vector<int> savedColumnWidths_;
    ColumnLimits columnLimits_;
    int lastFitWidth_ = -1;
    bool applyingWidths_ = false;
    std::unique_ptr<ListSource> listSource_;
    std::unique_ptr<ArtistListSource> artistSource_;
    std::vector<Artist*> selectedArtists_;
    std::vector<Album*> selectedAlbums_;
    SearchResults searchResults_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    std::unique_ptr<Library> mainLibrary_;
    Library* shownLibrary_ = nullptr;
    std::unique_ptr<GenreSetFilter> selectedGenreFilter_;
    std::vector<Song*> storeList_;

    int paneWidths_[3] = {};
    std::vector<std::unique_ptr<HistoryEntry>> history_;
    int historyIndex_ = -1;
    std::array<bool, kMainButtonCount> commandEnabled_{};
    std::vector<std::unique_ptr<SourceNode>> sourceNodes_;
    void publishTree();
    int nextTreeItem_ = 1;
    int selectedTreeItem_ = 0;
    int libraryTreeItem_ = 0;
    bool treeGuard_ = false;
    std::atomic<bool> treeRebuildRequested_{false};
    UserPlaylist* watchList_ = nullptr;
    std::atomic<bool> folderScanRunning_{false};
    std::atomic<bool> pendingChanges_{false};
    std::atomic<bool> refreshRunning_{false};
    Song* songImage_ = nullptr;
    mutable std::unordered_set<const Song*> removedSongs_;
    std::atomic<bool> settlePosted_{false};
    // Controller operations.
    void analysisPromptThread(bool selectedOnly, bool quiet, bool ask);
    void doRefresh(bool& changed);
    void refreshDevice(DeviceThunk& device);
    void publishToDevice(PublishJob& job);
    bool saveDevicePlaylist(DeviceThunk& device, UserPlaylist& playlist);
    void doMorphPlaylist();
    // Clears a pane's selection quietly, then selects and focuses the row (none for row 0)
    // as the user's choice.
    void selectOnlyPaneRow(int pane, int row);
    // After a library changed: statistics, the filter and, when it is shown, the views.
    void afterLibraryChanged(Library& library);
    // Reads a playlist's entries when they are not current; false when some are missing.
    bool ensurePlaylistLoaded(UserPlaylist& playlist);
    void addSongsToPlaylistEntries(UserPlaylist& playlist, const std::vector<Song*>& songs);
    void startThread(std::function<void()> body);
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    std::atomic<int> runningThreads_{0};
    std::vector<Song*> refreshSongList_;
    bool refreshRereadAll_ = false;
    ServicesServer servicesServer_;
    std::unique_ptr<ServerClient> serverClient_;
    // What the analysis jobs ask the song server through.
    std::unique_ptr<SongServerClient> songServer_;
};

// A File cell's text for `room` pixels: whole when it fits, else its start and end around
// "..." with as few units dropped as a bisection finds (pairs of surrogates stay whole).
std::u16string cutFileCell(const std::u16string& text, int room, const ClientView& view);

// The text split at every line feed; the text after the last one (maybe empty) is the last
// line. The padded form adds lines of one blank until there are n.
std::vector<std::u16string> splitLines(std::u16string_view text);
std::vector<std::u16string> splitLinesPadded(std::u16string_view text, size_t n);

// The sort value of a song's status: -1 a recommended song, 0 analysed and confirmed, 1
// analysed, 2 waiting, 3 short of resources, 4 unanalysable.
int songStatusOrder(const Song& song);

} // namespace sonavix
