/*
 * Builds the controller's parts and ties them to the libraries, the window and the worker threads.
 * The parts are given a reference to this object and reach one another through it. A library that
 * is opened or newly made goes through adoptLibrary, which empties the views, replaces the owned
 * library and fills the views again. Library notifications can arrive on other threads, so several
 * hand their window work to the UI thread by postOrRun or the queue. On destruction stopWork comes
 * first, because services, watching, threads and jobs still use the libraries.
 */
#include "controller/MusicClient.h"

#include "controller/AddSongs.h"
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/DeviceOps.h"
#include "controller/Duplicates.h"
#include "controller/History.h"
#include "controller/LibraryReport.h"
#include "controller/LibrarySearch.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MainButtons.h"
#include "controller/Mixes.h"
#include "controller/Moods.h"
#include "controller/PlaySongs.h"
#include "controller/Playlists.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/ProgressDialog.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/SpecialLists.h"
#include "controller/StoreSources.h"
#include "controller/WatchedFiles.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"
#include "platform/DataFolder.h"
#include "platform/Random.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "scan/Scan.h"
#include "server/ServerClient.h"
#include "server/SongServer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace sonavix {

namespace {

// Without a data file path the bare name is used, which is relative to the working directory.
std::u16string dataPath(const std::string& name)
{
    std::string path = dataFilePath(name);
    if (path.empty())
        path = name;
    return utf8ToWide(path);
}

} // namespace

MusicClient::MusicClient(PostedMessageQueue& queue, ProgramParts& parts)
    : MusicClient(queue, &parts, nullptr)
{
}

MusicClient::MusicClient(PostedMessageQueue& queue)
    : MusicClient(queue, nullptr, std::make_unique<ProgramParts>())
{
}

// Either parts or own is given: borrowed parts stay with the caller, own ones are held by
// ownParts_. That member must be initialised before parts_, and parts_ before settings, as each is
// reached through the one before. The parts receive *this while later members are not yet built,
// so their constructors should only keep the reference, as MainButtons, Mixes and Moods do.
MusicClient::MusicClient(PostedMessageQueue& queue, ProgramParts* parts,
                         std::unique_ptr<ProgramParts> own)
    : ownParts_(std::move(own)), parts_(parts ? *parts : *ownParts_), settings(parts_.settings),
      queue_(queue), uiThread_(std::this_thread::get_id()),
      songList_(std::make_unique<SongList>(*this)), panes_(std::make_unique<BrowsePanes>(*this)),
      buttons_(std::make_unique<MainButtons>(*this)), history_(std::make_unique<History>(*this)),
      sourceTree_(std::make_unique<SourceTree>(*this)), mixes_(std::make_unique<Mixes>(*this)),
      moods_(std::make_unique<Moods>(*this)), playlists_(std::make_unique<Playlists>(*this)),
      analysis_(std::make_unique<AnalysisStart>(*this)),
      storeSources_(std::make_unique<StoreSources>(*this)),
      adding_(std::make_unique<AddSongs>(*this)), devices_(std::make_unique<DeviceOps>(*this)),
      duplicates_(std::make_unique<Duplicates>(*this)),
      specialLists_(std::make_unique<SpecialLists>(*this)),
      report_(std::make_unique<LibraryReport>(*this)),
      search_(std::make_unique<LibrarySearch>(*this)),
      upkeep_(std::make_unique<LibraryUpkeep>(*this)), playing_(std::make_unique<PlaySongs>(*this)),
      recommendations_(std::make_unique<Recommendations>(*this)),
      watching_(std::make_unique<WatchedFiles>(*this)),
      preferencesFile_(std::make_unique<PreferencesFile>(*this)),
      servicesServer_(settings.store, settings.tags)
{
    cachePath_ = dataPath("default.vxlib");
    userFilePath_ = dataPath(wideToUtf8(userName()) + ".vxusr");
    // The slash at the end is needed because Moods appends the file name directly: "Moods/" and
    // "Calm" and ".m3u".
    moodsFolder_ = dataPath("Moods") + u"/";
    devicesFolder_ = dataPath("devices");
    setLogPathToDataFolder();
    // The song server is built on this client by reference, so the client has to come first.
    serverClient_ = std::make_unique<ServerClient>(settings.server, settings.library);
    songServer_ = std::make_unique<SongServerClient>(*serverClient_);
    // the analysis jobs ask the song server through the program's client
    jobs().setServer(*songServer_);
}

void MusicClient::stopWork()
{
    // The services' requests read the libraries and tell this controller their progress:
    // they end before anything here goes.
    servicesServer_.stopAndWait();
    watching_->stop();
    joinAnalysisThreads();
    // The analysis workers write into the songs of the libraries this controller owns: they
    // end before the libraries go.
    jobs().stopProcessing();
    jobs().waitUntilIdle();
}

MusicClient::~MusicClient()
{
    stopWork();
    // Withdraws the reference given to the job queue in the constructor before songServer_ is
    // destroyed.
    jobs().forgetServer(*songServer_);
    // Another listener may have taken over the library since; only this controller's own
    // registration is removed.
    if (shownLibrary_ && shownLibrary_->listener() == this)
        shownLibrary_->setListener(nullptr);
    if (mainLibrary_ && mainLibrary_->listener() == this)
        mainLibrary_->setListener(nullptr);
}

// The name belongs to the effective user. A failed look-up, a missing entry or an empty name gives
// "default", so the user file always has a name.
std::u16string MusicClient::userName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // The entry's strings lie in the buffer, so the name is converted while the buffer is alive.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return utf8ToWide(found->pw_name);
    return u"default";
}

void MusicClient::useDemoUser()
{
    userFilePath_ = dataPath("demo.vxusr");
}

void MusicClient::setRecommendationLibraryPath(std::u16string path)
{
    recommendationLibraryPath_ = std::move(path);
}

// The thread that built the controller counts as the UI thread until this is called from another
// one.
void MusicClient::setUiThread()
{
    uiThread_.store(std::this_thread::get_id());
}

bool MusicClient::isUiThread() const
{
    return uiThread_.load() == std::this_thread::get_id();
}

// On the UI thread the call has finished when this returns; from another thread it may not have
// started. What the call captures must therefore not refer to the caller's locals.
void MusicClient::postOrRun(std::function<void()> call)
{
    if (isUiThread())
        call();
    else
        queue_.post(std::move(call));
}

// Loads the library from the cache path, or makes an empty one there, and adopts it. Declined
// returns before anything is adopted, so the library shown until then stays.
OpenResult MusicClient::openLibrary()
{
    Library::LoadAnswer answer;
    removeLeftSaving(wideToUtf8(cachePath_));
    std::unique_ptr<Library> library =
        Library::load(cachePath_, false, settings.library, 0, &answer, &programDevices().registry);
    // The load seeds the generator with the time; a pinned seed wins.
    reseedRandomWithTime();
    OpenResult result = OpenResult::Loaded;
    if (!library) {
        // Only a file of a newer version leads to a question; after any other failed load a new
        // library is made without asking.
        if (answer.newerVersion && !askYesNo(texts::newerLibrary.text()))
            return OpenResult::Declined;
        // The new library gets the path of the file that was not loaded, so saving it writes to
        // that place.
        library = std::make_unique<Library>(settings.library);
        library->setCachePath(cachePath_);
        library->updateStatistics();
        result = OpenResult::Created;
    }
    adoptLibrary(std::move(library));
    return result;
}

void MusicClient::adoptLibrary(std::unique_ptr<Library> library)
{
    if (mainLibrary_ && mainLibrary_->listener() == this)
        mainLibrary_->setListener(nullptr);
    {
        // The list and the panes may point into the old library, which the assignment below
        // destroys, so they are emptied first. shownLibrary_ is set to null here because
        // setLibrary would otherwise call the destroyed library to remove its listener.
        std::lock_guard lock(viewMutex_);
        songList_->clear();
        panes_->clear();
        shownLibrary_ = nullptr;
    }
    mainLibrary_ = std::move(library);
    setLibrary(mainLibrary_.get());
    // Moving the songs to the program's drive for the demo has no meaning without drive
    // letters.
    panes_->resetSelectedGenreFilter();
    mainLibrary_->applyFilter();
    songList_->updateListStatus();
    history().clear();
    // The first view is no history step; row 0 of the genre pane lists every artist.
    history().setNavigating(true);
    sourceTree().buildSourceTree();
    panes_->fillGenrePane(false);
    panes_->clearGenreSelection();
    panes_->selectRecordRows(BrowsePane::Genres, {0}, false);
    history().setNavigating(false);
}

// Without a shown library the lock of the settings is returned, so callers such as shuffle can
// lock in either case.
AnalysisLock& MusicClient::analysisLock() const
{
    return shownLibrary_ ? shownLibrary_->analysisLock() : *settings.library.analysisLock;
}

// Null is allowed and leaves nothing shown; the server client is told of that too. The library
// shown before must still be alive, as its listener is removed here.
void MusicClient::setLibrary(Library* library)
{
    if (shownLibrary_)
        shownLibrary_->setListener(nullptr);
    shownLibrary_ = library;
    if (library) {
        // A device's library, or one a tool or test built, follows this controller's views.
        library->setSettings(settings.library);
        library->setListener(this);
    }
    serverClient_->setServerLibrary(library);
}

// Library notifications.

void MusicClient::deviceAttached(DeviceThunk*, ListenerContext)
{
    sourceTree().requestTreeRebuild();
}

void MusicClient::genreAdded(Genre*, ListenerContext)
{
    postOrRun([this] {
        // The pane is filled before the selected filter is rebuilt, so the filter follows the new
        // set of genres.
        panes_->fillGenrePane(true);
        if (GenreSetFilter* filter = panes_->selectedGenreFilter())
            filter->rebuild();
    });
}

void MusicClient::artistAdded(Artist*, ListenerContext) {}

void MusicClient::albumAdded(Album*, ListenerContext) {}

void MusicClient::playlistAdded(UserPlaylist*, ListenerContext)
{
    // A folder scan or device refresh can add many playlists, and a rebuild is not requested for
    // each of them while it runs.
    if (!watching().folderScanRunning() && !devices().deviceRefreshRunning())
        sourceTree().requestTreeRebuild();
}

std::u16string MusicClient::progressText(ProgressKind kind, int count, int total) const
{
    const std::u16string n = formatInteger(count);
    const std::u16string of = formatInteger(total);
    switch (kind) {
    case ProgressKind::Scanning:
        return formatText(texts::scanningSong.text(), n, of);
    case ProgressKind::FoundSongs:
        // Just the count 1 has a text of its own; 0 and 2 go through the form with a number.
        return count == 1 ? texts::foundOneSong.text() : formatText(texts::foundSongs.text(), n);
    case ProgressKind::Refreshing:
        return formatText(texts::refreshingSong.text(), n, of);
    default:
        return formatText(texts::processingSong.text(), n, of);
    }
}

// True tells the library to go on, false to stop. With no progress shown the work goes on. A call
// without advance only asks whether a stop was requested and leaves the count alone.
bool MusicClient::progress(bool advance, ListenerContext)
{
    if (!progress_ || !progress_->isShown())
        return true;
    if (!advance)
        return !progress_->stopRequested();
    const int count = progress_->advance();
    progress_->setLine(progressText(progress_->kind(), count, progress_->total()), 0, false);
    return !progress_->stopRequested();
}

int MusicClient::songStatus(Song* song, int status, ListenerContext)
{
    std::optional<std::u16string> path;
    // The path is copied now, since the song may have changed or gone by the time the message
    // runs. A null song sends a message without a path.
    if (song)
        path = song->fullPath();
    // Posted even from the UI thread, so the watch message is not handled in the middle of the
    // library's notification.
    queue_.post([this, path = std::move(path)] {
        watching_->receiveWatchMessage({WatchCode::SongStatusChanged, path, {}});
    });
    // Done at once on the calling thread, without waiting for the posted message.
    if (status == 5)
        analysis().setAnalysisStartPending(false);
    return 0;
}

void MusicClient::showMessage(std::u16string_view text, ListenerContext)
{
    showMessage(text);
}

void MusicClient::genresReindexed()
{
    postOrRun([this] {
        if (GenreSetFilter* filter = panes_->selectedGenreFilter())
            filter->rebuild();
    });
}

void MusicClient::refreshView(int, bool flag)
{
    if (flag)
        return;
    postOrRun([this] {
        songList().updateListStatus();
        songList().redrawSongList();
    });
}

bool MusicClient::locateMissingFile(std::u16string&, ListenerContext)
{
    return false;
}

bool MusicClient::isCancelled(ListenerContext)
{
    return progress_ && progress_->stopRequested();
}

// The web pages' player.

void MusicClient::playSong(Song* song)
{
    playing().playSong(song);
}

void MusicClient::startDevices()
{
    programDevices().registry.loadAll();
    programDevices().registry.scanAll(this);
    // Built last, so that the tree can take in what the registry has loaded and scanned.
    sourceTree().buildSourceTree();
}

// Messages and questions.

void MusicClient::showMessage(std::u16string_view text)
{
    showMessageWithCheckbox(text, {}, nullptr);
}

// The flag is kept as a bare pointer until the dialog has been shown, which may be after this
// returns. It must point to something long-lived, such as a member, or be null for a message
// without a check box.
void MusicClient::showMessageWithCheckbox(std::u16string_view text, std::u16string_view checkText,
                                          bool* flag)
{
    // A message ends a running progress run first (from any thread).
    if (progress_ && progress_->isOpen())
        progress_->close(0);
    // The texts are copied into strings because the views may refer to memory that is gone when
    // the call runs.
    postOrRun([this, message = std::u16string(text), check = std::u16string(checkText), flag] {
        if (dialogs_)
            dialogs_->showMessage(message, check, flag);
    });
}

bool MusicClient::askYesNo(std::u16string_view question)
{
    // Without dialogs the answer is no, so a question nobody can see never gives consent;
    // askQuestion answers cancel for the same case.
    return dialogs_ && dialogs_->askYesNo(question);
}

bool MusicClient::askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText,
                                    bool& flag)
{
    return dialogs_ && dialogs_->askYesNoWithCheck(question, checkText, flag);
}

int MusicClient::askQuestion(std::u16string_view question)
{
    return dialogs_ ? dialogs_->askQuestion(question) : kAnswerCancel;
}

bool MusicClient::askWithCheckbox(int questionId, int checkboxId, bool& flag)
{
    return askYesNoWithCheck(loadString(questionId), loadString(checkboxId), flag);
}

bool MusicClient::askYesNoById(int textId)
{
    return askYesNo(loadString(textId));
}

bool MusicClient::showOptions()
{
    return dialogs_ && dialogs_->showOptions();
}

// The status line.

// Storing analysis data in the song files.

bool MusicClient::compareRecordNames(std::u16string_view a, std::u16string_view b)
{
    // Equal names give false, as a sort's less-than must.
    return compareNames(a, b) < 0;
}

bool MusicClient::compareSongsByTitleThenArtist(const Song* a, const Song* b)
{
    const int byTitle = compareNames(a->sortTitle(), b->sortTitle());
    if (byTitle != 0)
        return byTitle < 0;
    return a->artist && b->artist && compareNames(a->artist->sortName(), b->artist->sortName()) < 0;
}

// The body must catch its own exceptions, because one that leaves a std::thread ends the program.
void MusicClient::startThread(std::function<void()> body)
{
    std::lock_guard lock(threadsMutex_);
    // Counted before the thread exists. If the thread did this itself, joinAnalysisThreads could
    // read 0 and stop draining while the thread was about to need the UI thread.
    runningThreads_.fetch_add(1);
    threads_.emplace_back([this, body = std::move(body)] {
        body();
        runningThreads_.fetch_sub(1);
    });
}

void MusicClient::joinAnalysisThreads()
{
    // A thread may wait for an answer from the UI thread: that one keeps running the posted
    // messages meanwhile.
    while (isUiThread() && runningThreads_.load() > 0) {
        queue_.drain();
        // The pause of 1 ms keeps the wait from using a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        // Swapped out under the mutex and joined without it, so a running thread that calls
        // startThread is not blocked by the thread waiting for it.
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

} // namespace sonavix
