#include "library/Library.h"

#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/core/Print.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace sonavix {

namespace {

constexpr std::u16string_view kArchiveFileName = u"archive.vxlib";

bool isConfirmed(const Song* song)
{
    return song && (song->flags & SongFlag::kConfirmed) != 0;
}

// The first confirmed candidate; else the last analysed one; else the first one.
Song* bestSong(const std::vector<Song*>& candidates)
{
    Song* choice = nullptr;
    for (Song* candidate : candidates) {
        if (isConfirmed(candidate))
            return candidate;
        if (!choice || candidate->isAnalysed())
            choice = candidate;
    }
    return choice;
}

bool fileExists(const std::u16string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(wideToUtf8(path)), error);
}

// Finds the owned record that holds the pointer; end when absent.
template <class Record, class Pointer>
auto findOwned(std::vector<std::unique_ptr<Record>>& list, const Pointer* record)
{
    return std::find_if(list.begin(), list.end(), [record](const std::unique_ptr<Record>& owned) {
        return owned.get() == record;
    });
}

// Takes the record out of the list, keeping the order of the others; none when absent.
template <class Record, class Pointer>
std::unique_ptr<Record> takeOwned(std::vector<std::unique_ptr<Record>>& list, const Pointer* record)
{
    const auto found = findOwned(list, record);
    if (found == list.end())
        return nullptr;
    std::unique_ptr<Record> owned = std::move(*found);
    list.erase(found);
    return owned;
}

// Takes the song out of its album while the listener keeps its readers out: other songs of
// the album stay on show while the album's lists change.
void leaveAlbum(Song& song, LibraryListener* listener)
{
    struct Links {
        LibraryListener* listener;
        explicit Links(LibraryListener* l) : listener(l)
        {
            if (listener)
                listener->linksChanging();
        }
        ~Links()
        {
            if (listener)
                listener->linksChanged();
        }
        Links(const Links&) = delete;
        Links& operator=(const Links&) = delete;
    } links(listener);
    song.setAlbum(nullptr);
}

} // namespace

namespace {

// Each library counts its changes from a start of its own, so that a count seen on one
// library is never met again on another that later takes its place in memory.
uint64_t nextChangeCountStart()
{
    static std::atomic<uint64_t> libraries{0};
    return (libraries.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

} // namespace

Library::Library(const LibrarySettings& settings)
    : settings_(&settings), analysisLock_(settings.analysisLock),
      changeCount_(nextChangeCountStart())
{
}

void Library::setSettings(const LibrarySettings& settings)
{
    settings_.store(&settings);
    for (const auto& artist : artists_)
        artist->setSettings(settings);
    if (archive_)
        archive_->setSettings(settings);
}

Library::~Library()
{
    // The songs go with the library: the lyrics index is emptied in one step, not song by
    // song.
    if (lyricsIndex_)
        lyricsIndex_->clear();
}

std::vector<Song*> Library::songList() const
{
    std::vector<Song*> list;
    list.reserve(songs_.size());
    for (const auto& song : songs_)
        list.push_back(song.get());
    return list;
}

const PooledText* Library::pooledSharedText(const SharedStringReadTable& table, size_t place)
{
    if (place == 0 || place > table.size())
        return nullptr;
    if (pooledShared_.size() < table.size())
        pooledShared_.resize(table.size(), nullptr);
    // A song may be read with another table than the last one (a device's library, a copy
    // read back): a place then names another text, so the cached copy must still match.
    const PooledText*& pooled = pooledShared_[place - 1];
    if (!pooled || pooled->view() != table[place - 1])
        pooled = &internString(table[place - 1]);
    return pooled;
}

int Library::indexOfSong(const Song* song) const
{
    for (size_t i = 0; i < songs_.size(); ++i) {
        if (songs_[i].get() == song)
            return static_cast<int>(i);
    }
    return -1;
}

bool Library::artistSortsBefore(const Artist& a, const Artist& b) const
{
    return exactNames_ ? compareArtists(a, b) : compareArtistSort(a, b);
}

int Library::indexOfArtist(const Artist* artist) const
{
    if (!artist)
        return -1;
    if (const Positions* positions = writePositions_.load()) {
        const auto found = positions->artists.find(artist);
        return found == positions->artists.end() ? -1 : found->second;
    }
    // The list is sorted: look near the artist's place first.
    for (size_t i = artistPosition(*artist);
         i < artists_.size() && !artistSortsBefore(*artist, *artists_[i]); ++i) {
        if (artists_[i].get() == artist)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < artists_.size(); ++i) {
        if (artists_[i].get() == artist)
            return static_cast<int>(i);
    }
    return -1;
}

int Library::indexOfAlbum(const Album* album) const
{
    if (!album)
        return -1;
    if (const Positions* positions = writePositions_.load()) {
        const auto found = positions->albums.find(album);
        return found == positions->albums.end() ? -1 : found->second;
    }
    const auto place =
        std::lower_bound(albums_.begin(), albums_.end(), album,
                         [](const std::unique_ptr<Album>& listed, const Album* wanted) {
                             return compareAlbums(*listed, *wanted);
                         });
    if (place != albums_.end() && place->get() == album)
        return static_cast<int>(place - albums_.begin());
    for (size_t i = 0; i < albums_.size(); ++i) {
        if (albums_[i].get() == album)
            return static_cast<int>(i);
    }
    return -1;
}

size_t Library::artistPosition(const Artist& probe) const
{
    const auto place =
        std::lower_bound(artists_.begin(), artists_.end(), probe,
                         [this](const std::unique_ptr<Artist>& listed, const Artist& wanted) {
                             return artistSortsBefore(*listed, wanted);
                         });
    return static_cast<size_t>(place - artists_.begin());
}

bool Library::artistMatches(const Artist& listed, const Artist& probe) const
{
    if (exactNames_)
        return listed.name == probe.name;
    return compareNames(listed.sortName(), probe.sortName()) == 0;
}

Artist* Library::findArtist(std::u16string_view name, ListenerContext) const
{
    const Artist probe{std::u16string(name)};
    const size_t position = artistPosition(probe);
    if (position < artists_.size() && artistMatches(*artists_[position], probe))
        return artists_[position].get();
    return nullptr;
}

Artist* Library::getArtist(std::u16string_view name, ListenerContext ctx)
{
    noteChange();
    name = fitToCacheField(name);
    auto artist = std::make_unique<Artist>(std::u16string(name), settings());
    artist->setHidden(activeFilter_ != nullptr ||
                      settings().artistViewMode.load() != ArtistView::Contributors);
    const size_t position = artistPosition(*artist);
    if (position < artists_.size() && artistMatches(*artists_[position], *artist))
        return artists_[position].get();
    Artist* added = artist.get();
    artists_.insert(artists_.begin() + static_cast<std::ptrdiff_t>(position), std::move(artist));
    if (!added->isHidden() && listener_)
        listener_->artistAdded(added, ctx);
    return added;
}

Album* Library::getAlbum(std::u16string_view name, const Song* song, ListenerContext ctx)
{
    noteChange();
    name = fitToCacheField(name);
    for (const auto& album : albums_) {
        if (!equalsCaseBlind(album->name, name) || album->songs().empty())
            continue;
        if (albumsByFolder && song && album->songs().front()->folder() != song->folder())
            continue;
        return album.get();
    }
    std::unique_ptr<Album> album = newAlbum();
    album->name = name;
    album->hidden = activeFilter_ != nullptr;
    const auto place = std::lower_bound(
        albums_.begin(), albums_.end(), album,
        [](const std::unique_ptr<Album>& listed, const std::unique_ptr<Album>& added) {
            return compareAlbums(*listed, *added);
        });
    Album* added = albums_.insert(place, std::move(album))->get();
    if (!added->hidden && listener_)
        listener_->albumAdded(added, ctx);
    return added;
}

Genre* Library::findGenre(std::u16string_view name) const
{
    for (const auto& genre : genres_) {
        if (equalsCaseBlind(genre->name, name))
            return genre.get();
    }
    return nullptr;
}

Genre* Library::getGenre(std::u16string_view name, ListenerContext ctx)
{
    noteChange();
    name = fitToCacheField(name);
    if (Genre* found = findGenre(name))
        return found;
    auto genre = std::make_unique<Genre>(std::u16string(name), genreCounter_++);
    genre->hidden = activeFilter_ != nullptr;
    Genre* added = genres_.emplace_back(std::move(genre)).get();
    if (!added->hidden && listener_)
        listener_->genreAdded(added, ctx);
    return added;
}

FileSong* Library::findSongByFile(std::u16string_view folder, std::u16string_view fileName) const
{
    const std::u16string_view wantedFolder = normalizeFolderPath(folder);
    for (const auto& song : songs_) {
        if (song->fileName() == fileName && normalizeFolderPath(song->folder()) == wantedFolder)
            return song.get();
    }
    return nullptr;
}

Song* Library::findSongByArtistAndTitle(std::u16string_view artistName, std::u16string_view title,
                                        int seconds, ListenerContext ctx)
{
    const Artist* artist = findArtist(artistName, ctx);
    if (!artist)
        return nullptr;
    std::vector<Song*> songs;
    artist->songs(songs);
    std::erase_if(songs, [title, seconds](const Song* song) {
        const int difference = song->seconds - seconds;
        return compareNames(song->title, title) != 0 || difference <= -10 || difference >= 10;
    });
    Song* best = bestSong(songs);
    if (isConfirmed(best))
        return best;
    loadArchive(ctx);
    if (archive_) {
        Song* archived = archive_->findSongByArtistAndTitle(artistName, title, seconds, ctx);
        if (archived && (!best || isConfirmed(archived)))
            best = archived;
    }
    return best;
}

Song* Library::findSongByPrint(const Song* skip, const Print& print, ListenerContext ctx)
{
    std::vector<Song*> songs;
    Print scratch;
    for (const auto& song : songs_) {
        if (song.get() == skip || !song->print || !song->print.keysMatch(print))
            continue;
        if (const Print* values = song->print.get(scratch);
            values && values->isClose(print, settings().printTolerance.load()))
            songs.push_back(song.get());
    }
    Song* best = bestSong(songs);
    if (isConfirmed(best))
        return best;
    loadArchive(ctx);
    if (archive_) {
        Song* archived = archive_->findSongByPrint(nullptr, print, ctx);
        if (archived && (!best || isConfirmed(archived)))
            best = archived;
    }
    return best;
}

UserPlaylist* Library::findPlaylistByPath(std::u16string_view path) const
{
    for (const auto& playlist : playlists_) {
        if (!playlist->path.empty() && playlist->path == path)
            return playlist.get();
    }
    return nullptr;
}

SongFilter* Library::findFilter(std::u16string_view name) const
{
    for (const auto& filter : filters_) {
        if (filter->name == name)
            return filter.get();
    }
    return nullptr;
}

void Library::filtersReferringTo(const SongFilter& filter, std::vector<std::u16string>& names) const
{
    for (const auto& other : filters_) {
        if (other.get() != &filter && other->refersTo(*this, filter.name))
            names.push_back(other->name);
    }
}

void Library::collectReferableFilters(const SongFilter& filter,
                                      std::vector<std::u16string>& names) const
{
    for (const auto& other : filters_) {
        if (other.get() != &filter && other->name != filter.name &&
            !other->refersTo(*this, filter.name))
            names.push_back(other->name);
    }
}

void Library::unanalyzableSongs(std::vector<Song*>& list) const
{
    for (const auto& song : songs_) {
        if ((song->flags & SongFlag::kUnanalyzable) && !song->isExcluded())
            list.push_back(song.get());
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Song* a, const Song* b) { return compareSongs(*a, *b); });
}

std::u16string Library::makeUniqueName(std::u16string_view proposed,
                                       std::u16string_view defaultName,
                                       const UserPlaylist* self) const
{
    std::u16string name = trimSpaces(proposed);
    if (name.empty())
        name = defaultName;
    fitToCacheField(name);
    if (self && self->name == name)
        return name;
    const std::u16string base = name;
    const auto taken = [this, self](const std::u16string& candidate) {
        return std::any_of(playlists_.begin(), playlists_.end(),
                           [self, &candidate](const std::unique_ptr<UserPlaylist>& playlist) {
                               return playlist.get() != self && playlist->name == candidate;
                           });
    };
    for (size_t n = 1; n <= playlists_.size() + 1; ++n) {
        if (n > 1) {
            const std::u16string suffix = formatText(u" %d", n);
            name = std::u16string(fitToCacheField(base, kCacheFieldBytes - suffix.size())) + suffix;
        }
        if (!taken(name))
            return name;
    }
    return name;
}

FileSong* Library::appendSong(std::unique_ptr<FileSong> song)
{
    noteChange();
    return songs_.emplace_back(std::move(song)).get();
}

UserPlaylist* Library::addPlaylist(std::unique_ptr<UserPlaylist> playlist)
{
    noteChange();
    return playlists_.emplace_back(std::move(playlist)).get();
}

SongFilter* Library::addFilter(std::unique_ptr<SongFilter> filter)
{
    noteChange();
    return filters_.emplace_back(std::move(filter)).get();
}

std::unique_ptr<SongFilter> Library::takeFilter(const SongFilter* filter)
{
    const auto found = std::find_if(filters_.begin(), filters_.end(), [filter](const auto& listed) {
        return listed.get() == filter;
    });
    if (found == filters_.end())
        return nullptr;
    std::unique_ptr<SongFilter> taken = std::move(*found);
    filters_.erase(found);
    noteChange();
    return taken;
}

void Library::dropArtistLinks(Song& song, const Artist* artist)
{
    if (song.artist == artist)
        song.artist = nullptr;
    for (const int type : {SongAttributeType::kComposer, SongAttributeType::kLyricist,
                           SongAttributeType::kOrchestra, SongAttributeType::kConductor}) {
        if (song.roleArtist(type) == artist)
            song.removeAttribute(type);
    }
}

bool Library::removeSong(Song* song, ListenerContext ctx)
{
    noteChange();
    std::unique_ptr<FileSong> owned;
    if (findOwned(songs_, song) != songs_.end()) {
        touch(false);
        owned = takeOwned(songs_, song);
        // The song keeps no link to a record deleted before the listener hears of the song.
        if (song->genre && removeGenreIfUnused(song->genre, ctx))
            song->genre = nullptr;
        if (Album* album = song->album()) {
            leaveAlbum(*song, listener_);
            if (album->songs().empty())
                removeAlbum(album, ctx);
        }
        std::vector<Artist*> artists;
        song->allArtists(artists);
        for (Artist* artist : artists) {
            if (artist->albums().empty() && removeArtist(artist, ctx))
                dropArtistLinks(*song, artist);
        }
        if (listener_)
            listener_->songRemoved(song, ctx);
        if (lyricsIndex_) {
            if (LyricsStats* stats = song->lyricsStats())
                stats->removeFromIndex(song, *lyricsIndex_);
        }
    }
    // Playlists forget the song while it still exists, so that no entry is compared with a
    // deleted record.
    for (const auto& playlist : playlists_)
        playlist->forgetSong(song);
    return owned != nullptr;
}

bool Library::removePlaylist(UserPlaylist* playlist, ListenerContext ctx)
{
    noteChange();
    std::unique_ptr<UserPlaylist> owned = takeOwned(playlists_, playlist);
    if (!owned)
        return false;
    if (!owned->hidden)
        touch(false);
    if (listener_)
        listener_->playlistRemoved(owned.get(), ctx);
    return true;
}

bool Library::removeAlbum(Album* album, ListenerContext ctx)
{
    noteChange();
    std::unique_ptr<Album> owned = takeOwned(albums_, album);
    if (!owned)
        return false;
    if (listener_)
        listener_->albumRemoved(owned.get(), ctx);
    return true;
}

bool Library::removeArtist(Artist* artist, ListenerContext ctx)
{
    noteChange();
    std::unique_ptr<Artist> owned = takeOwned(artists_, artist);
    if (!owned)
        return false;
    if (listener_)
        listener_->artistRemoved(owned.get(), ctx);
    return true;
}

bool Library::removeGenreIfUnused(Genre* genre, ListenerContext ctx)
{
    noteChange();
    const bool used = std::any_of(songs_.begin(), songs_.end(),
                                  [genre](const auto& song) { return song->genre == genre; });
    if (used)
        return false;
    std::unique_ptr<Genre> owned = takeOwned(genres_, genre);
    if (!owned)
        return false;
    if (listener_)
        listener_->genreRemoved(owned.get(), ctx);
    // Artists list the genres of their songs: none may keep a deleted one.
    for (const auto& artist : artists_)
        artist->forgetGenre(owned.get());
    return true;
}

Artist* Library::setSongArtistAndAlbum(Song& song, std::u16string_view artistName,
                                       std::u16string_view albumName, bool& changed,
                                       ListenerContext ctx)
{
    Artist* oldArtist = song.artist;
    Artist* newArtist = getArtist(artistName, ctx);
    if (newArtist != oldArtist) {
        song.artist = newArtist;
        changed = true;
    }
    Album* oldAlbum = song.album();
    Album* newAlbum = getAlbum(albumName, &song, ctx);
    if (newAlbum != oldAlbum) {
        song.setAlbum(newAlbum);
        changed = true;
    }
    if (!changed)
        return nullptr;
    song.artist->addAlbum(song.album());
    bool oldArtistRemoved = false;
    if (oldArtist) {
        oldArtist->pruneAlbums();
        if (oldArtist->albums().empty())
            oldArtistRemoved = removeArtist(oldArtist, ctx);
    }
    if (oldAlbum && oldAlbum != newAlbum && oldAlbum->songs().empty())
        removeAlbum(oldAlbum, ctx);
    return oldArtist != newArtist && !oldArtistRemoved ? oldArtist : nullptr;
}

bool Library::setSongGenre(Song& song, std::u16string_view name, ListenerContext ctx)
{
    Genre* newGenre = getGenre(name, ctx);
    if (newGenre == song.genre)
        return false;
    Genre* oldGenre = song.genre;
    song.genre = newGenre;
    if (oldGenre)
        removeGenreIfUnused(oldGenre, ctx);
    std::vector<Artist*> artists;
    song.allArtists(artists);
    for (Artist* artist : artists) {
        if (oldGenre)
            artist->rebuildGenres();
        else
            artist->noteSongGenre(song);
    }
    return true;
}

bool Library::setSongRole(Song& song, int type, std::u16string_view name, ListenerContext ctx)
{
    Artist* person = name.empty() ? nullptr : getArtist(name, ctx);
    Artist* previous = song.roleArtist(type);
    if (person == previous)
        return false;
    song.setRoleArtist(type, person);
    if (person && song.album())
        person->addAlbum(song.album());
    if (previous) {
        previous->pruneAlbums();
        previous->rebuildGenres();
        if (previous->albums().empty())
            removeArtist(previous, ctx);
    }
    return true;
}

bool Library::regroupSong(Song& song, const SongGrouping& names, ListenerContext ctx)
{
    noteChange();
    bool changed = false;
    Artist* leftArtist = setSongArtistAndAlbum(song, names.artist, names.album, changed, ctx);
    // Before the genre lists are rebuilt: they follow the order of the albums' songs.
    if (names.track != song.track) {
        song.track = names.track;
        if (song.album())
            song.album()->sortByTrack();
    }
    changed = setSongGenre(song, names.genre, ctx) || changed;
    // The artist the song left lists the genres of its remaining songs (after the genre
    // change, which it may still share as one of the song's roles).
    if (leftArtist)
        leftArtist->rebuildGenres();
    const std::pair<int, std::u16string_view> roles[] = {
        {SongAttributeType::kComposer, names.composer},
        {SongAttributeType::kLyricist, names.lyricist},
        {SongAttributeType::kConductor, names.conductor},
        {SongAttributeType::kOrchestra, names.orchestra},
    };
    for (const auto& [type, name] : roles)
        changed = setSongRole(song, type, name, ctx) || changed;
    return changed;
}

void Library::showAddedSong(Song& song, ListenerContext ctx)
{
    const ArtistView mode = settings().artistViewMode.load();
    if (!activeFilter_ && mode == ArtistView::Contributors)
        return;
    bool excluded = activeFilter_ && !activeFilter_->matches(*this, &song);
    const int roleType = roleAttributeType(mode);
    if (roleType && !song.findAttribute(roleType))
        excluded = true;
    setFlagBits(song, SongFlag::kExcluded, excluded);
    if (excluded)
        return;
    if (song.genre && song.genre->hidden) {
        song.genre->hidden = false;
        if (listener_)
            listener_->genreAdded(song.genre, ctx);
    }
    std::vector<Artist*> shown;
    if (mode == ArtistView::Contributors)
        song.allArtists(shown);
    else if (mode == ArtistView::Artist && song.artist)
        shown.push_back(song.artist);
    else if (roleType && song.roleArtist(roleType))
        shown.push_back(song.roleArtist(roleType));
    for (Artist* artist : shown) {
        if (!artist->isHidden())
            continue;
        artist->setHidden(false);
        if (listener_)
            listener_->artistAdded(artist, ctx);
    }
    if (Album* album = song.album(); album && album->hidden) {
        album->hidden = false;
        if (listener_)
            listener_->albumAdded(album, ctx);
    }
}

void Library::setFilter(SongFilter* filter)
{
    noteChange();
    activeFilter_ = filter;
    applyFilter();
}

void Library::applyFilter()
{
    noteChange();
    const SongFilter passAll;
    const SongFilter& filter = activeFilter_ ? *activeFilter_ : passAll;
    for (const auto& genre : genres_)
        genre->hidden = true;
    for (const auto& artist : artists_)
        artist->setHidden(true);
    for (const auto& album : albums_)
        album->hidden = true;

    const ArtistView mode = settings().artistViewMode.load();
    const int roleType = roleAttributeType(mode);
    for (const auto& song : songs_) {
        bool passes = filter.matches(*this, song.get());
        // Under a role view, a song without that role is left out as well.
        if (passes && roleType && !song->findAttribute(roleType))
            passes = false;
        setFlagBits(*song, SongFlag::kExcluded, !passes);
    }

    std::vector<Artist*> shown;
    for (const auto& song : songs_) {
        if (song->isExcluded())
            continue;
        if (song->genre)
            song->genre->hidden = false;
        shown.clear();
        if (mode == ArtistView::Contributors)
            song->allArtists(shown);
        else if (mode == ArtistView::Artist && song->artist)
            shown.push_back(song->artist);
        else if (roleType && song->roleArtist(roleType))
            shown.push_back(song->roleArtist(roleType));
        for (Artist* artist : shown)
            artist->setHidden(false);
        if (song->album())
            song->album()->hidden = false;
    }
    for (const auto& artist : artists_) {
        if (!artist->isHidden())
            artist->rebuildGenres();
    }
}

bool Library::hasSongsToAnalyse() const
{
    return std::any_of(songs_.begin(), songs_.end(),
                       [](const auto& song) { return song->canStillBeAnalysed(); });
}

void Library::touch(bool pendingAnalysis)
{
    noteChange();
    modifiedTime = static_cast<int64_t>(std::time(nullptr));
    dirty = true;
    analysisPending = analysisPending || pendingAnalysis;
}

int Library::notifySongStatus(Song* song, int status, ListenerContext ctx)
{
    return listener_ ? listener_->songStatus(song, status, ctx) : 0;
}

void Library::loadArchive(ListenerContext ctx)
{
    if (secondary || archive_ || !archiveWanted_ || cachePath_.empty())
        return;
    archiveWanted_ = false;
    const size_t slash = cachePath_.rfind(u'/');
    if (slash == std::u16string::npos)
        return;
    const std::u16string path = cachePath_.substr(0, slash + 1) + std::u16string(kArchiveFileName);
    if (!fileExists(path))
        return;
    const bool timing = settings().consoleTiming.load();
    const auto start = std::chrono::steady_clock::now();
    if (timing)
        writeLog(0, u"Loading archive");
    archive_ = readArchive(path, ctx);
    if (timing) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        char line[64];
        std::snprintf(line, sizeof line, "Elapsed time: %.3f", elapsed.count());
        writeLog(0, utf8ToWide(line));
    }
}

std::unique_ptr<Library> Library::readArchive(const std::u16string& path, ListenerContext ctx)
{
    return load(path, true, settings(), ctx, nullptr, deviceKinds_);
}

void Library::unloadArchive()
{
    archive_.reset();
    archiveWanted_ = true;
}

std::unique_ptr<Profile> Library::profileOf(std::span<Song* const> songs, int minimum) const
{
    return profileFromSongs(songs, minimum, statistics_);
}

std::unique_ptr<Profile> Library::standardizeMeans(const double* rawMeans, int32_t count) const
{
    return sonavix::standardizeMeans(rawMeans, count, statistics_);
}

std::u16string_view normalizeFolderPath(std::u16string_view path)
{
    if (!path.empty() && path.back() == u'/')
        path.remove_suffix(1);
    return path;
}

bool compareSongs(const Song& a, const Song& b)
{
    const auto artistName = [](const Song& song) {
        return song.artist ? song.artist->sortName() : std::u16string_view();
    };
    const auto albumName = [](const Song& song) {
        return song.album() ? song.album()->sortName() : std::u16string_view();
    };
    int order = compareNames(artistName(a), artistName(b));
    if (order == 0)
        order = compareNames(albumName(a), albumName(b));
    if (order == 0)
        order = compareNames(a.sortTitle(), b.sortTitle());
    if (order == 0)
        order = compareNames(a.folder(), b.folder());
    return order < 0;
}

void setFlagBits(Song& song, uint32_t bits, bool on)
{
    song.flags = on ? (song.flags | bits) : (song.flags & ~bits);
}

} // namespace sonavix
