// Songs entering the library from the file system: folder scans, single files, and the
// song record filled from the file's tags.

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/NameDifferences.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "library/core/NameRules.h"
#include "library/text/Paths.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "scan/Scan.h"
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

// Saturates instead of wrapping: as uint8_t, a track number of 300 becomes 255 and -1 becomes 0.
// Plain casts would give 44 and 255.
template <class Number> Number clampTo(int64_t value)
{
    return static_cast<Number>(std::clamp<int64_t>(value, std::numeric_limits<Number>::min(),
                                                   std::numeric_limits<Number>::max()));
}

// One folder scan. Links are followed, but a folder is entered once: a link back to a
// folder above would otherwise lead round for ever.
class FolderScan {
public:
    // The library and the options are held by reference, so both must outlive the scan.
    FolderScan(Library& library, std::vector<Song*>* list, const ScanOptions& options,
               ListenerContext ctx)
        : library_(library), list_(list), options_(options), ctx_(ctx)
    {
    }

    // Device and inode together identify a folder whatever path led to it. The insert reports
    // false when the pair is already there, which is how a second visit is refused.
    bool enter(const struct stat& status)
    {
        return visited_.insert({status.st_dev, status.st_ino}).second;
    }

    // Goes through one folder and, by way of scanEntry, the folders below it. True when at least
    // one entry added something; an empty path or a folder that cannot be listed gives false. It
    // does not call enter itself, so the caller must have done so.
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
            // A refusal ends the loop of this folder only. Each folder above asks the listener
            // again after its own entry.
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
        // lstat shows whether the entry is a link. For a link, stat then overwrites status with
        // the target's data, so the checks below judge the target and enter records the target's
        // inode. A link whose target is gone fails here and is passed over.
        if (::lstat(narrow.c_str(), &status) != 0)
            return false;
        if (S_ISLNK(status.st_mode) && ::stat(narrow.c_str(), &status) != 0)
            return false;
        // The folder is recorded before the descent; recording it afterwards would let a link
        // inside it start the same folder again.
        if (S_ISDIR(status.st_mode))
            return enter(status) && scan(path);
        // Only regular files: opening a pipe or a device would wait for ever.
        if (!S_ISREG(status.st_mode) || name.size() <= 4)
            return false;
        if (isSongFile(name))
            return addFile(library_, folder, name, path, list_, true, ctx_, options_.tagSettings());
        // Either switch lets the playlist through, but the loader is told the value of
        // addPlaylists, so it can tell a forced look from a wanted library playlist.
        if (isPlaylistFile(name) && (options_.addPlaylists || options_.forcePlaylistImport))
            return library_.loadPlaylistFile(path, options_.addPlaylists, ctx_) != nullptr;
        return false;
    }

    Library& library_;
    std::vector<Song*>* list_;
    const ScanOptions& options_;
    ListenerContext ctx_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

} // namespace

bool addPath(Library& library, std::u16string_view path, std::vector<Song*>* list,
             const ScanOptions& options, ListenerContext ctx)
{
    // Folders are tested first, so a folder named like a song file is scanned and not opened as a
    // song.
    if (isDirectory(path))
        return scanFolder(library, stripTrailingBackslash(path), list, options, ctx);
    // Four characters hold no more than an extension such as ".mp3", with no name before it.
    if (path.size() <= 4)
        return false;
    const std::u16string whole(path);
    if (isSongFile(path)) {
        const size_t slash = path.rfind(u'/');
        if (slash == std::u16string_view::npos)
            return false;
        // The root keeps its slash: "/a.mp3" gives folder "/" and name "a.mp3", while "/m/a.mp3"
        // gives "/m" and "a.mp3". Cutting at position 0 would leave an empty folder.
        const std::u16string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
        return addFile(library, folder, path.substr(slash + 1), whole, list, true, ctx,
                       options.tagSettings());
    }
    // A playlist named directly is loaded with true, whatever options.addPlaylists says.
    if (isPlaylistFile(path))
        return library.loadPlaylistFile(whole, true, ctx) != nullptr;
    return false;
}

bool scanFolder(Library& library, std::u16string_view folder, std::vector<Song*>* list,
                const ScanOptions& options, ListenerContext ctx)
{
    struct stat status;
    if (folder.empty() || ::stat(wideToUtf8(folder).c_str(), &status) != 0)
        return false;
    FolderScan scan(library, list, options, ctx);
    // The starting folder is recorded too, so a link further down that leads back to it is not
    // followed.
    scan.enter(status);
    return scan.scan(folder);
}

// Looks for a known song first, then checks the file, reads its tags into a new record and only
// then hands that record to the library. Until appendSong the local pointer owns the song, so an
// early return or an exception frees it.
bool addFile(Library& library, std::u16string_view folder, std::u16string_view fileName,
             const std::u16string& path, std::vector<Song*>* list, bool addExisting,
             ListenerContext ctx, const TagSettings& tags)
{
    std::unique_ptr<FileSong> song;
    try {
        // Marking the known song matters even though nothing is added: it shows that a scan met
        // the file. The result stays false because the song is not new.
        if (FileSong* known = library.findSongByFile(folder, fileName)) {
            known->flags |= SongFlag::kSeen;
            if (list && addExisting)
                list->push_back(known);
            return false;
        }
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        // A file that its format's reader cannot read (a text file named ".mp3") is no song:
        // passed over silently, as files that cannot be opened are.
        const std::unique_ptr<MediaFile> file = createMediaFile(path, false, tags);
        if (!file || !file->isReadable())
            return false;
        song = std::make_unique<FileSong>();
        song->dateAdded = static_cast<int64_t>(std::time(nullptr));
        song->lastModified = static_cast<int64_t>(status.st_mtime);
        song->size = static_cast<int64_t>(status.st_size);
        // The song receives the addresses of the library's interned strings, so those must stay
        // valid as long as the song uses them. The path is set before applyTags, which takes the
        // default title from the file name.
        song->setPooledPath(&library.internString(folder), &library.internString(fileName));
        song->flags |= SongFlag::kAddedWithoutValues | SongFlag::kSeen;
        applyTags(library, path, *song, file.get(), ctx, tags);
        library.touch(true);
        FileSong* added = library.appendSong(std::move(song));
        library.showAddedSong(*added, ctx);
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

// Works in a fixed order: title, grouping, year, technical values, payloads, twin, lyrics,
// picture. Later steps rely on earlier ones, as the twin search needs the new title, artist and
// length. A new title, length, bit rate, lyrics or picture is stored but does not by itself make
// the result true.
bool applyTags(Library& library, const std::u16string& path, Song& song, MediaFile* file,
               ListenerContext ctx, const TagSettings& tags)
{
    // Keeps a file opened here alive until the return; a file passed in stays the caller's.
    std::unique_ptr<MediaFile> owned;
    if (!file) {
        owned = createMediaFile(path, false, tags);
        if (!owned)
            return false;
        file = owned.get();
    }
    // identity: what names the song (title, artist) changed.
    bool identity = false;

    std::u16string title = trimSpaces(file->getTitle());
    // The song's own file name comes first; the last part of the path serves only when the song
    // has none yet.
    if (title.empty()) {
        const size_t slash = path.rfind(u'/');
        title = defaultSongTitle(song.fileName().empty() && slash != std::u16string::npos
                                     ? std::u16string_view(path).substr(slash + 1)
                                     : song.fileName());
    }
    // Fitting comes before the comparison. Otherwise a title that had to be fitted would differ
    // from the stored one at every reading and set identity each time.
    fitToCacheField(title);
    if (song.title != title) {
        song.title = std::move(title);
        identity = true;
    }

    const std::u16string artist = trimmedOrDefault(file->getArtist(), kVariousArtistsName);
    const std::u16string album = trimmedOrDefault(file->getAlbum(), kMiscellaneousName);
    const std::u16string genre = trimmedOrDefault(file->getGenre(), kMiscellaneousName);
    const std::u16string composer = trimSpaces(file->getComposer());
    const std::u16string lyricist = trimSpaces(file->getLyricist());
    const std::u16string conductor = trimSpaces(file->getConductor());
    const std::u16string orchestra = trimSpaces(file->getOrchestra());
    // Remembered before regroupSong, which may give the song another artist.
    const Artist* formerArtist = song.artist;
    // changed: the song's grouping or values (artist, album, year, genre, roles, values).
    bool changed = library.regroupSong(song,
                                       {.artist = artist,
                                        .album = album,
                                        .track = clampTo<uint8_t>(file->getTrackNumber()),
                                        .genre = genre,
                                        .composer = composer,
                                        .lyricist = lyricist,
                                        .conductor = conductor,
                                        .orchestra = orchestra},
                                       ctx);
    if (song.artist != formerArtist)
        identity = true;

    // Two-digit years of the last century; 99 and above stay as they are.
    int32_t year = file->getYear();
    if (year >= 1 && year <= 98)
        year += 1900;
    // Both sides of the comparison are clamped values: a year of 40000 is stored as 32767 and does
    // not count as changed at the next reading.
    if (clampTo<int16_t>(year) != song.year) {
        song.year = clampTo<int16_t>(year);
        changed = true;
    }

    // A negative duration becomes 0, and lengths above 32767 seconds stay at that limit.
    song.seconds = clampTo<int16_t>(std::max(file->getDuration(), 0));
    // The division drops the remainder: 320000 gives 320 and 127999 gives 127.
    song.kbps = clampTo<int16_t>(file->getBitrate() / 1000);
    setFlagBits(song, SongFlag::kVariableBitRate, file->isVariableBitrate());

    // Every reading of the file tells whether it carries a payload and takes its identifier;
    // only a song without values takes the payload's values (and then its print).
    if (applyAnalysisPayload(song, *file)) {
        changed = true;
        // A print the song already holds is kept. This must follow applyAnalysisPayload, because
        // applyPrintPayload refuses a song without values.
        if (!song.print)
            applyPrintPayload(song, *file);
    }

    // A song named like an analysed song of the same artist and length is taken to be the
    // same recording.
    if (identity && !song.isAnalysed()) {
        // Searched only after a change of title or artist, so rereading an unchanged song costs no
        // lookup. A song without an artist is looked up under the empty name.
        const Song* twin = library.findSongByArtistAndTitle(song.artist ? song.artist->name : u"",
                                                            song.title, song.seconds, ctx);
        // The search may return the song itself when it is already in the library.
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
    // The song is taken out of the index before its lyrics attribute is removed. Without an index,
    // only the flag above follows the file.
    if (LyricsIndex* index = library.lyricsIndex(); index && !hasLyrics) {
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
