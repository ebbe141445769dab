#include "controller/MusicClient.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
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

std::u16string dataPath(const std::string& name)
{
    std::string path = dataFilePath(name);
    if (path.empty())
        path = name;
    return utf8ToWide(path);
}

} // namespace

std::vector<std::u16string> splitLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::u16string> splitLinesPadded(std::u16string_view text, size_t n)
{
    std::vector<std::u16string> lines = splitLines(text);
    while (lines.size() < n)
        lines.emplace_back(u" ");
    return lines;
}

bool ListViewState::isSelected(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < selected.size() &&
           selected[static_cast<size_t>(row)];
}

void ListViewState::select(int row, bool on)
{
    if (row >= 0 && static_cast<size_t>(row) < selected.size())
        selected[static_cast<size_t>(row)] = on ? 1 : 0;
}

void ListViewState::reset(size_t rows)
{
    selected.assign(rows, 0);
    focused = -1;
    top = 0;
}

std::vector<int> ListViewState::selectedRows() const
{
    std::vector<int> rows;
    for (size_t i = 0; i < selected.size(); ++i) {
        if (selected[i])
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

MusicClient::MusicClient(PostedMessageQueue& queue)
    : queue_(queue), uiThread_(std::this_thread::get_id())
{
    cachePath_ = dataPath("default.vxlib");
    userFilePath_ = dataPath(wideToUtf8(userName()) + ".vxusr");
    moodsFolder_ = dataPath("Moods") + u"/";
    devicesFolder_ = dataPath("devices");
    setLogPathToDataFolder();
    serverClient_ = std::make_unique<ServerClient>(settings.server, settings.library);
    songServer_ = std::make_unique<SongServerClient>(*serverClient_);
    // the analysis jobs ask the song server through the program's client
    JobQueue::global().setServer(*songServer_);
    lendProgramSettings(settings);
}

MusicClient::~MusicClient()
{
    if (folderWatching_)
        folderWatching_->stop();
    joinAnalysisThreads();
    // The analysis workers write into the songs of the libraries this controller owns: they
    // end before the libraries go.
    JobQueue& jobs = JobQueue::global();
    jobs.stopProcessing();
    jobs.waitUntilIdle();
    takeBackProgramSettings(settings);
    jobs.forgetServer(*songServer_);
    if (shownLibrary_ && shownLibrary_->listener() == this)
        shownLibrary_->setListener(nullptr);
    if (mainLibrary_ && mainLibrary_->listener() == this)
        mainLibrary_->setListener(nullptr);
}

std::u16string MusicClient::userName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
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

void MusicClient::setUiThread()
{
    uiThread_.store(std::this_thread::get_id());
}

bool MusicClient::isUiThread() const
{
    return uiThread_.load() == std::this_thread::get_id();
}

void MusicClient::postOrRun(std::function<void()> call)
{
    if (isUiThread())
        call();
    else
        queue_.post(std::move(call));
}

OpenResult MusicClient::openLibrary()
{
    Library::LoadAnswer answer;
    std::unique_ptr<Library> library =
        Library::load(cachePath_, false, settings.library, 0, &answer);
    // The load seeds the generator with the time; a pinned seed wins.
    reseedRandomWithTime();
    OpenResult result = OpenResult::Loaded;
    if (!library) {
        if (answer.newerVersion && !askYesNo(texts::newerLibrary.text()))
            return OpenResult::Declined;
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
        std::lock_guard lock(viewMutex_);
        songRows_.clear();
        songState_.reset(0);
        listSource_.reset();
        artistSource_.reset();
        genreRows_.clear();
        artistRows_.clear();
        albumRows_.clear();
        // The genre pane always has its "All" row; the others have none while empty.
        paneStates_[0].reset(1);
        paneStates_[1].reset(0);
        paneStates_[2].reset(0);
        selectedArtists_.clear();
        selectedAlbums_.clear();
        shownPlaylist_ = nullptr;
        searchResults_ = {};
        shownLibrary_ = nullptr;
    }
    mainLibrary_ = std::move(library);
    setLibrary(mainLibrary_.get());
    // Moving the songs to the program's drive for the demo has no meaning without drive
    // letters.
    selectedGenreFilter_ = std::make_unique<GenreSetFilter>();
    mainLibrary_->applyFilter();
    updateListStatus();
    {
        std::lock_guard lock(viewMutex_);
        history_.clear();
        historyIndex_ = -1;
        enableCommand(MainButton::Back, false);
        enableCommand(MainButton::Forward, false);
    }
    // The first view is no history step; row 0 of the genre pane lists every artist.
    navigating = true;
    buildSourceTree();
    fillGenrePane(false);
    {
        std::lock_guard lock(viewMutex_);
        std::fill(paneStates_[0].selected.begin(), paneStates_[0].selected.end(), 0);
    }
    selectRecordRows(0, {0}, false);
    navigating = false;
}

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
    requestTreeRebuild();
}

void MusicClient::deviceDetached(DeviceThunk* device, ListenerContext)
{
    // The device's library dies when the device lets it go, right after this call: the steps
    // and the view let go of it now (pointers are compared only), the window follows later.
    bool shown = false;
    {
        std::lock_guard lock(viewMutex_);
        std::vector<const Library*> gone;
        if (device->engine())
            gone.push_back(device->engine());
        shown = shownLibrary_ && shownLibrary_ != mainLibrary_.get() &&
                (shownLibrary_->device == device || shownLibrary_ == device->engine());
        if (shown)
            gone.push_back(shownLibrary_);
        eraseHistoryWhere([&gone](HistoryEntry& entry) {
            bool dropped = false;
            for (const Library* library : gone)
                dropped = entry.forgetLibrary(library) || dropped;
            return dropped;
        });
        if (shown) {
            settleRemovedSongs();
            dropSongRows([](const Song*) { return true; });
            listSource_.reset();
            artistSource_.reset();
            genreRows_.clear();
            artistRows_.clear();
            albumRows_.clear();
            paneStates_[0].reset(1);
            paneStates_[1].reset(0);
            paneStates_[2].reset(0);
            selectedArtists_.clear();
            selectedAlbums_.clear();
            shownPlaylist_ = nullptr;
            setLibrary(mainLibrary_.get());
        }
    }
    postOrRun([this, shown] {
        if (shown) {
            // The library entry of the tree, every genre and the artists they list.
            selectTreeItem(libraryTreeItem_, true);
            fillGenrePane(false);
            selectRecordRows(0, {0}, false);
        }
        buildSourceTree();
    });
}

void MusicClient::genreAdded(Genre*, ListenerContext)
{
    postOrRun([this] {
        fillGenrePane(true);
        if (selectedGenreFilter_)
            selectedGenreFilter_->rebuild();
    });
}

bool MusicClient::dropSongRows(const std::function<bool(const Song*)>& gone)
{
    std::lock_guard lock(viewMutex_);
    std::vector<Song*> kept;
    std::vector<uint8_t> keptSelection;
    kept.reserve(songRows_.size());
    keptSelection.reserve(songRows_.size());
    bool dropped = false;
    for (size_t i = 0; i < songRows_.size(); ++i) {
        if (gone(songRows_[i])) {
            dropped = true;
            continue;
        }
        kept.push_back(songRows_[i]);
        keptSelection.push_back(i < songState_.selected.size() ? songState_.selected[i] : 0);
    }
    if (dropped) {
        songRows_ = std::move(kept);
        songState_.selected = std::move(keptSelection);
        if (songState_.focused >= static_cast<int>(songRows_.size()))
            songState_.focused = -1;
    }
    return dropped;
}

void MusicClient::afterRowsDropped()
{
    // The window learns of the new row count on its own thread.
    queue_.post([this] {
        int rows = 0;
        {
            std::lock_guard lock(viewMutex_);
            rows = static_cast<int>(songRows_.size());
        }
        if (view_)
            view_->listReset(ViewList::Songs, rows);
    });
}

void MusicClient::genreRemoved(Genre* genre, ListenerContext)
{
    bool dropped = false;
    {
        std::lock_guard lock(viewMutex_);
        settleRemovedSongs();
        if (listSource_)
            listSource_->genreRemoved(genre);
        for (const auto& entry : history_)
            entry->dropGenre(genre);
        // Only a song that is itself being removed still names a genre the library drops.
        dropped = dropSongRows([genre](const Song* song) { return song->genre == genre; });
        const auto found = std::find(genreRows_.begin(), genreRows_.end(), genre);
        if (found != genreRows_.end()) {
            const size_t row = static_cast<size_t>(found - genreRows_.begin()) + 1;
            genreRows_.erase(found);
            auto& selected = paneStates_[0].selected;
            bool wasSelected = false;
            if (row < selected.size()) {
                wasSelected = selected[row] != 0;
                selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(row));
            }
            if (!selected.empty() &&
                std::find(selected.begin(), selected.end(), 1) == selected.end())
                selected[0] = 1;
            if (wasSelected)
                rebuildSelectedGenreFilter();
        }
    }
    if (dropped)
        afterRowsDropped();
    queue_.post([this] {
        if (view_)
            view_->listReset(ViewList::Genres, static_cast<int>(genreRows_.size()) + 1);
    });
}

void MusicClient::songRemoved(Song* song, ListenerContext)
{
    // The analysis lock comes before the view lock.
    unqueueSong(song);
    std::vector<UserPlaylist*> changed;
    {
        std::lock_guard lock(viewMutex_);
        // The song lists, their history copies and the search results let go of removed
        // songs in one pass per batch (a refresh removes thousands).
        removedSongs_.insert(song);
        if (shownLibrary_) {
            for (size_t i = 0; i < shownLibrary_->playlistCount(); ++i) {
                UserPlaylist* playlist = shownLibrary_->playlistAt(i);
                const bool wasModified = playlist->modified;
                playlist->removeSong(song);
                if (playlist->modified != wasModified)
                    changed.push_back(playlist);
            }
        }
    }
    if (!settlePosted_.exchange(true)) {
        queue_.post([this] {
            settlePosted_.store(false);
            settleRemovedSongs();
            updateCommandStates();
        });
    }
    if (!changed.empty() || shownPlaylist_) {
        queue_.post([this] {
            if (!treeGuard_)
                publishTree();
            refreshShownPlaylist();
        });
    }
    // Straight away, before the library deletes the record: the panel drops it under its
    // own lock and refills on its own thread, so no row is ever drawn from a dead record.
    if (dialogs_)
        dialogs_->removeSearchResult(song);
}

void MusicClient::artistAdded(Artist*, ListenerContext) {}

void MusicClient::artistRemoved(Artist* artist, ListenerContext)
{
    unqueueArtist(artist);
    bool dropped = false;
    {
        std::lock_guard lock(viewMutex_);
        settleRemovedSongs();
        if (artistSource_)
            artistSource_->artistRemoved(artist);
        if (listSource_)
            listSource_->artistRemoved(artist);
        for (const auto& entry : history_)
            entry->dropArtist(artist);
        dropped =
            dropSongRows([artist](const Song* song) { return song->hasArtistInAnyRole(artist); });
        const auto found = std::find(artistRows_.begin(), artistRows_.end(), artist);
        if (found != artistRows_.end()) {
            const size_t row = static_cast<size_t>(found - artistRows_.begin()) + 1;
            artistRows_.erase(found);
            auto& selected = paneStates_[1].selected;
            if (row < selected.size())
                selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(row));
        }
        std::erase(selectedArtists_, artist);
        std::erase(searchResults_.artists, artist);
        if (searchResults_.contextArtist == artist)
            searchResults_ = {};
    }
    if (dropped)
        afterRowsDropped();
    queue_.post([this] {
        if (view_) {
            std::lock_guard lock(viewMutex_);
            view_->listReset(ViewList::Artists, static_cast<int>(artistRows_.size()) + 1);
        }
    });
    if (dialogs_)
        dialogs_->removeSearchResult(artist);
}

void MusicClient::albumAdded(Album*, ListenerContext) {}

void MusicClient::albumRemoved(Album* album, ListenerContext)
{
    bool dropped = false;
    {
        std::lock_guard lock(viewMutex_);
        settleRemovedSongs();
        if (listSource_)
            listSource_->albumRemoved(album);
        for (const auto& entry : history_)
            entry->dropAlbum(album);
        dropped = dropSongRows([album](const Song* song) { return song->album() == album; });
        const auto found = std::find(albumRows_.begin(), albumRows_.end(), album);
        if (found != albumRows_.end()) {
            const size_t row = static_cast<size_t>(found - albumRows_.begin()) + 1;
            albumRows_.erase(found);
            auto& selected = paneStates_[2].selected;
            if (row < selected.size())
                selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(row));
        }
        std::erase(selectedAlbums_, album);
        std::erase(searchResults_.albums, album);
        if (searchResults_.contextAlbum == album)
            searchResults_ = {};
    }
    if (dropped)
        afterRowsDropped();
    queue_.post([this] {
        if (view_) {
            std::lock_guard lock(viewMutex_);
            view_->listReset(ViewList::Albums, static_cast<int>(albumRows_.size()) + 1);
        }
    });
    if (dialogs_)
        dialogs_->removeSearchResult(album);
}

void MusicClient::playlistAdded(UserPlaylist*, ListenerContext)
{
    if (!scanRunning.load() && !folderScanRunning() && !deviceRefreshRunning.load())
        requestTreeRebuild();
}

void MusicClient::playlistRemoved(UserPlaylist* playlist, ListenerContext)
{
    bool wasShown = false;
    {
        std::lock_guard lock(viewMutex_);
        if (shownPlaylist_ == playlist) {
            shownPlaylist_ = nullptr;
            wasShown = true;
        }
        if (watchList_ == playlist)
            watchList_ = nullptr;
    }
    eraseHistoryWhere([playlist](HistoryEntry& entry) { return entry.forgetPlaylist(playlist); });
    requestTreeRebuild();
    if (wasShown)
        postOrRun([this] {
            setLibrary(mainLibrary_.get());
            selectTreeItem(libraryTreeItem_, true);
        });
}

std::u16string MusicClient::progressText(int kind, int count, int total) const
{
    const std::u16string n = formatInteger(count);
    const std::u16string of = formatInteger(total);
    switch (kind) {
    case 1:
        return formatText(texts::scanningSong.text(), n, of);
    case 2:
        return count == 1 ? texts::foundOneSong.text() : formatText(texts::foundSongs.text(), n);
    case 3:
        return formatText(texts::refreshingSong.text(), n, of);
    default:
        return formatText(texts::processingSong.text(), n, of);
    }
}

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
    if (song)
        path = song->fullPath();
    queue_.post([this, path = std::move(path)] {
        _processWatchMessage({kWatchSongStatusChanged, path, {}});
    });
    if (status == 5)
        analysisStartPending.store(false);
    return 0;
}

void MusicClient::showMessage(std::u16string_view text, ListenerContext)
{
    showMessage(text);
}

void MusicClient::genresReindexed()
{
    postOrRun([this] {
        if (selectedGenreFilter_)
            selectedGenreFilter_->rebuild();
    });
}

void MusicClient::refreshView(int, bool flag)
{
    if (flag)
        return;
    postOrRun([this] {
        updateListStatus();
        redrawSongList();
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

void MusicClient::requestTreeRebuild()
{
    buildSourceTree();
}

// The web pages' player: playSong is in controller/PlaySongs.cpp.

void MusicClient::startDevices()
{
    DeviceThunk::loadAll();
    DeviceThunk::scanAll(this);
    buildSourceTree();
}

void MusicClient::playRow(int row)
{
    if (Song* song = songAtRow(row))
        playSong(song);
}

std::u16string MusicClient::storeLocation(const Song& song) const
{
    if (song.flags & SongFlag::kRecommended)
        return recommendedSongLocation(song);
    return {};
}

// Messages and questions.

void MusicClient::showMessage(std::u16string_view text)
{
    showMessageWithCheckbox(text, {}, nullptr);
}

void MusicClient::showMessageWithCheckbox(std::u16string_view text, std::u16string_view checkText,
                                          bool* flag)
{
    // A message ends a running progress run first (from any thread).
    if (progress_ && progress_->isOpen())
        progress_->close(0);
    postOrRun([this, message = std::u16string(text), check = std::u16string(checkText), flag] {
        if (dialogs_)
            dialogs_->showMessage(message, check, flag);
    });
}

bool MusicClient::askYesNo(std::u16string_view question)
{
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

void MusicClient::updateListStatus()
{
    Library* library = shownLibrary_;
    if (!library)
        return;
    int total = 0, ready = 0, verify = 0, pending = 0;
    {
        AnalysisLockGuard guard;
        const size_t count = library->songCount();
        for (size_t i = 0; i < count; ++i) {
            // The records lie apart in memory: ask for the coming ones early.
            if (i + 16 < count)
                __builtin_prefetch(library->songAt(i + 16));
            const Song& song = *library->songAt(i);
            if (song.flags & SongFlag::kExcluded)
                continue;
            ++total;
            const bool analysed = (song.flags & SongFlag::kAnalysed) != 0;
            if (analysed) {
                ++ready;
                if (!(song.flags & SongFlag::kConfirmed))
                    ++verify;
            }
            if (!(song.flags & (SongFlag::kUnanalyzable | SongFlag::kConfirmed)))
                ++pending;
        }
    }
    std::u16string text = texts::statusSongs.text();
    if (library == mainLibrary_.get() || !library->device)
        text += formatText(u": %s (", formatInteger(total));
    else
        text += formatText(u" (%s): %s (", library->device->name, formatInteger(total));
    text += formatText(texts::statusReady.text(), formatInteger(ready));
    if (isProcessing()) {
        text += u") -- " + texts::statusAnalysis.text() + u" " + formatQueueStatus();
    } else if (pending == 0) {
        text += u")";
    } else if (verify == 0) {
        text += u", " + formatText(texts::statusToAnalyze.text(), formatInteger(pending)) + u")";
    } else if (verify == pending) {
        text += u", " + formatText(texts::statusToVerify.text(), formatInteger(pending)) + u")";
    } else {
        text += u", " + formatText(texts::statusToBoth.text(), formatInteger(pending)) + u")";
    }
    setStatusText(text);
}

void MusicClient::setStatusText(std::u16string_view text)
{
    if (statusText_ == text)
        return;
    statusText_ = text;
    if (view_)
        view_->statusChanged(statusText_);
}

void MusicClient::setListCaption(std::u16string_view title, std::u16string_view summary)
{
    if (listTitle_ == title && listSummary_ == summary)
        return;
    listTitle_ = title;
    listSummary_ = summary;
    if (view_)
        view_->captionChanged(listTitle_, listSummary_);
}

// Storing analysis data in the song files.

void MusicClient::startStoreData(const std::vector<Song*>& songs)
{
    storeList_.clear();
    for (Song* song : songs) {
        if (song->isAnalysed() || (song->flags & SongFlag::kHasPrint))
            storeList_.push_back(song);
    }
    if (!progress_ ||
        !progress_->begin({texts::savingChanges.text()}, 6, static_cast<int>(storeList_.size())))
        return;
    std::thread worker([this] { doStoreData(); });
    progress_->runModal();
    // The worker has closed the run; what it still does (its messages are posted) is short,
    // and the controller must outlive it.
    worker.join();
    storeList_.clear();
}

void MusicClient::doStoreData()
{
    std::vector<std::u16string> failed;
    try {
        reseedRandomWithTime();
        const int count = static_cast<int>(storeList_.size());
        for (int i = 0; i < count; ++i) {
            progress_->setLine(
                formatText(texts::savingChangesOf.text(), formatInteger(i), formatInteger(count)),
                0, false);
            if (progress_->stopRequested())
                break;
            Song& song = *storeList_[static_cast<size_t>(i)];
            if (!updateSongTags(*shownLibrary_, song, settings.tags))
                failed.push_back(song.fullPath());
        }
    } catch (...) {
        logTrappedException(u"doStoreData");
    }
    progress_->close(0);
    showFailedPaths(texts::errorWritingDisk.text(), failed);
}

void MusicClient::dumpLibrary() const
{
    if (!shownLibrary_)
        return;
    std::map<int32_t, int> seen;
    for (size_t i = 0; i < shownLibrary_->artistCount(); ++i) {
        const Artist& artist = *shownLibrary_->artistAt(i);
        if (artist.serverId == 0) {
            std::printf("No artist: %s\n", wideToUtf8(artist.name).c_str());
            continue;
        }
        if (++seen[artist.serverId] != 2)
            continue;
        std::printf("Duplicate id: %d\n", artist.serverId);
        for (size_t j = 0; j < shownLibrary_->artistCount(); ++j) {
            const Artist& other = *shownLibrary_->artistAt(j);
            if (other.serverId == artist.serverId)
                std::printf("  %s\n", wideToUtf8(other.name).c_str());
        }
    }
}

void MusicClient::dumpStatistics() const
{
    if (!shownLibrary_)
        return;
    std::printf("Genres: %zu\n", shownLibrary_->genreCount());
    std::printf("Artists: %zu\n", shownLibrary_->artistCount());
    std::printf("Albums: %zu\n", shownLibrary_->albumCount());
}

bool MusicClient::compareRecordNames(std::u16string_view a, std::u16string_view b)
{
    return compareNames(a, b) < 0;
}

bool MusicClient::compareSongsByTitleThenArtist(const Song* a, const Song* b)
{
    const int byTitle = compareNames(a->sortTitle(), b->sortTitle());
    if (byTitle != 0)
        return byTitle < 0;
    return a->artist && b->artist && compareNames(a->artist->sortName(), b->artist->sortName()) < 0;
}

} // namespace sonavix
