// Songs entering the library from the file system: folder scans, single files, and the
// song record filled from the file's tags.

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/NameDifferences.h"
#include "library/ProcessSettings.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "library/core/NameRules.h"
#include "library/text/Paths.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "tags/WMAReader.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace sonavix {

namespace {

template <class Number> Number clampTo(int64_t value)
{
    return static_cast<Number>(std::clamp<int64_t>(value, std::numeric_limits<Number>::min(),
                                                   std::numeric_limits<Number>::max()));
}

bool isPlaylistFile(std::u16string_view path)
{
    return hasSuffix(path, ".m3u");
}

// One folder scan. Links are followed, but a folder is entered once: a link back to a
// folder above would otherwise lead round for ever.
class FolderScan {
public:
    FolderScan(Library& library, std::vector<Song*>* list, ListenerContext ctx)
        : library_(library), list_(list), ctx_(ctx)
    {
    }

    bool enter(const struct stat& status)
    {
        return visited_.insert({status.st_dev, status.st_ino}).second;
    }

    bool scan(std::u16string_view folder)
    {
        std::vector<std::string> names;
        if (folder.empty() || !listFolder(wideToUtf8(folder), names))
            return false;
        bool result = false;
        for (const std::string& narrowName : names) {
            if (narrowName == "." || narrowName == ".." || narrowName.starts_with("._"))
                continue;
            const bool added = scanEntry(folder, utf8ToWide(narrowName));
            result = result || added;
            LibraryListener* listener = library_.listener();
            if (listener && !listener->progress(added, ctx_))
                break;
        }
        return result;
    }

private:
    bool scanEntry(std::u16string_view folder, const std::u16string& name)
    {
        const std::u16string path = joinPath(folder, name);
        const std::string narrow = wideToUtf8(path);
        struct stat status;
        if (::lstat(narrow.c_str(), &status) != 0)
            return false;
        if (S_ISLNK(status.st_mode) && ::stat(narrow.c_str(), &status) != 0)
            return false;
        if (S_ISDIR(status.st_mode))
            return enter(status) && scan(path);
        // Only regular files: opening a pipe or a device would wait for ever.
        if (!S_ISREG(status.st_mode) || name.size() <= 4)
            return false;
        if (isSongFile(name))
            return library_.addFile(folder, name, path, list_, true, ctx_);
        if (isPlaylistFile(name) && (addM3uPlaylists || forcePlaylistImport)) {
            return library_.loadPlaylistFile(path, addM3uPlaylists, ctx_) != nullptr;
        }
        return false;
    }

    Library& library_;
    std::vector<Song*>* list_;
    ListenerContext ctx_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

// Shows the records of a new song as applying the filter would, telling the listener of
// every record that appears.
void showNewSong(Library& library, Song& song, ListenerContext ctx)
{
    const SongFilter* filter = library.activeFilter();
    const int mode = artistViewMode.load();
    if (!filter && mode == -1)
        return;
    bool excluded = filter && !filter->matches(library, &song);
    const int roleType = roleAttributeType(mode);
    if (roleType && !song.findAttribute(roleType))
        excluded = true;
    setFlagBits(song, SongFlag::kExcluded, excluded);
    if (excluded)
        return;
    LibraryListener* listener = library.listener();
    if (song.genre && song.genre->hidden) {
        song.genre->hidden = false;
        if (listener)
            listener->genreAdded(song.genre, ctx);
    }
    std::vector<Artist*> shown;
    if (mode == -1)
        song.allArtists(shown);
    else if (mode == kFieldArtist && song.artist)
        shown.push_back(song.artist);
    else if (roleType && song.roleArtist(roleType))
        shown.push_back(song.roleArtist(roleType));
    for (Artist* artist : shown) {
        if (!artist->isHidden())
            continue;
        artist->setHidden(false);
        if (listener)
            listener->artistAdded(artist, ctx);
    }
    if (Album* album = song.album(); album && album->hidden) {
        album->hidden = false;
        if (listener)
            listener->albumAdded(album, ctx);
    }
}

} // namespace

bool Library::addPath(std::u16string_view path, std::vector<Song*>* list, ListenerContext ctx)
{
    if (isDirectory(path))
        return scanFolder(stripTrailingBackslash(path), list, ctx);
    if (path.size() <= 4)
        return false;
    const std::u16string whole(path);
    if (isSongFile(path)) {
        const size_t slash = path.rfind(u'/');
        if (slash == std::u16string_view::npos)
            return false;
        const std::u16string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
        return addFile(folder, path.substr(slash + 1), whole, list, true, ctx);
    }
    if (isPlaylistFile(path))
        return loadPlaylistFile(whole, true, ctx) != nullptr;
    return false;
}

bool Library::scanFolder(std::u16string_view folder, std::vector<Song*>* list, ListenerContext ctx)
{
    struct stat status;
    if (folder.empty() || ::stat(wideToUtf8(folder).c_str(), &status) != 0)
        return false;
    FolderScan scan(*this, list, ctx);
    scan.enter(status);
    return scan.scan(folder);
}

bool Library::addFile(std::u16string_view folder, std::u16string_view fileName,
                      const std::u16string& path, std::vector<Song*>* list, bool addExisting,
                      ListenerContext ctx)
{
    std::unique_ptr<FileSong> song;
    try {
        if (FileSong* known = findSongByFile(folder, fileName)) {
            known->flags |= SongFlag::kSeen;
            if (list && addExisting)
                list->push_back(known);
            return false;
        }
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        song = std::make_unique<FileSong>();
        song->dateAdded = static_cast<int64_t>(std::time(nullptr));
        song->lastModified = static_cast<int64_t>(status.st_mtime);
        song->size = static_cast<int64_t>(status.st_size);
        song->setPooledPath(&internString(folder), &internString(fileName));
        song->flags |= SongFlag::kAddedWithoutValues | SongFlag::kSeen;
        applyTags(path, *song, nullptr, ctx);
        touch(true);
        FileSong* added = appendSong(std::move(song));
        showNewSong(*this, *added, ctx);
        if (list)
            list->push_back(added);
        return true;
    } catch (...) {
        // A song that never entered the library leaves no album pointing at it.
        if (song)
            song->setAlbum(nullptr);
        writeLog(std::time(nullptr), u"Exception adding " + joinPath(folder, fileName));
        return false;
    }
}

bool Library::applyTags(const std::u16string& path, Song& song, MediaFile* file,
                        ListenerContext ctx)
{
    std::unique_ptr<MediaFile> owned;
    if (!file) {
        owned = createMediaFile(path, false);
        if (!owned)
            return false;
        file = owned.get();
    }
    // changed: the song's grouping or values (artist, album, year, genre, roles, values);
    // identity: what names the song (title, artist).
    bool changed = false;
    bool identity = false;

    std::u16string title = trimSpaces(file->getTitle());
    if (title.empty()) {
        const size_t slash = path.rfind(u'/');
        title = defaultSongTitle(song.fileName().empty() && slash != std::u16string::npos
                                     ? std::u16string_view(path).substr(slash + 1)
                                     : song.fileName());
    }
    if (song.title != title) {
        song.title = std::move(title);
        identity = true;
    }

    Artist* oldArtist = song.artist;
    Artist* newArtist = getArtist(trimmedOrDefault(file->getArtist(), kVariousArtistsName), ctx);
    if (newArtist != oldArtist) {
        song.artist = newArtist;
        changed = identity = true;
    }

    Album* oldAlbum = song.album();
    Album* newAlbum = getAlbum(trimmedOrDefault(file->getAlbum(), kMiscellaneousName), &song, ctx);
    if (newAlbum != oldAlbum) {
        song.setAlbum(newAlbum);
        changed = true;
    }

    bool oldArtistRemoved = false;
    if (changed) {
        song.artist->addAlbum(song.album());
        if (oldArtist) {
            oldArtist->pruneAlbums();
            if (oldArtist->albums().empty())
                oldArtistRemoved = removeArtist(oldArtist, ctx);
        }
        if (oldAlbum && oldAlbum != newAlbum && oldAlbum->songs().empty())
            removeAlbum(oldAlbum, ctx);
    }

    // Two-digit years of the last century; 99 and above stay as they are.
    int32_t year = file->getYear();
    if (year >= 1 && year <= 98)
        year += 1900;
    if (clampTo<int16_t>(year) != song.year) {
        song.year = clampTo<int16_t>(year);
        changed = true;
    }

    if (const auto track = clampTo<uint8_t>(file->getTrackNumber()); track != song.track) {
        song.track = track;
        if (song.album())
            song.album()->sortByTrack();
    }

    Genre* newGenre = getGenre(trimmedOrDefault(file->getGenre(), kMiscellaneousName), ctx);
    if (newGenre != song.genre) {
        Genre* oldGenre = song.genre;
        song.genre = newGenre;
        changed = true;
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
    }
    if (oldArtist && oldArtist != newArtist && !oldArtistRemoved)
        oldArtist->rebuildGenres();

    song.seconds = clampTo<int16_t>(std::max(file->getDuration(), 0));
    song.kbps = clampTo<int16_t>(file->getBitrate() / 1000);
    setFlagBits(song, SongFlag::kVariableBitRate, file->isVariableBitrate());

    const std::pair<int, std::u16string> roles[] = {
        {SongAttributeType::kComposer, file->getComposer()},
        {SongAttributeType::kLyricist, file->getLyricist()},
        {SongAttributeType::kConductor, file->getConductor()},
        {SongAttributeType::kOrchestra, file->getOrchestra()},
    };
    for (const auto& [type, text] : roles) {
        const std::u16string name = trimSpaces(text);
        Artist* person = name.empty() ? nullptr : getArtist(name, ctx);
        Artist* previous = song.roleArtist(type);
        if (person == previous)
            continue;
        song.setRoleArtist(type, person);
        changed = true;
        if (person && song.album())
            person->addAlbum(song.album());
        if (previous) {
            previous->pruneAlbums();
            previous->rebuildGenres();
            if (previous->albums().empty())
                removeArtist(previous, ctx);
        }
    }

    if (!song.isAnalysed() && song.applyAnalysisPayload(*file)) {
        changed = true;
        if (!song.print)
            song.applyPrintPayload(*file);
    }

    // A song named like an analysed song of the same artist and length is taken to be the
    // same recording.
    if (identity && !song.isAnalysed()) {
        const Song* twin = findSongByArtistAndTitle(song.artist ? song.artist->name : u"",
                                                    song.title, song.seconds, ctx);
        if (twin && twin != &song && twin->isAnalysed()) {
            song.values = twin->values;
            song.flags &= ~SongFlag::kAddedWithoutValues;
            song.flags |= SongFlag::kAnalysed;
        }
    }
    if (!song.isAnalysed())
        song.flags |= SongFlag::kAddedWithoutValues;

    const bool hasLyrics = !file->getLyrics().empty();
    setFlagBits(song, SongFlag::kHasLyrics, hasLyrics);
    if (LyricsIndex* index = lyricsIndex(); index && !hasLyrics) {
        if (LyricsStats* stats = song.lyricsStats())
            stats->removeFromIndex(&song, *index);
        song.removeAttribute(SongAttributeType::kLyrics);
    } else if (index) {
        index->updateSong(song, file->getLyrics());
    }

    setFlagBits(song, SongFlag::kHasPicture, file->hasPicture());
    // Only Windows Media files can be protected.
    const auto* windowsMedia = dynamic_cast<const WMAReader*>(file);
    setFlagBits(song, SongFlag::kProtected, windowsMedia && windowsMedia->isProtected());
    return changed;
}

} // namespace sonavix
