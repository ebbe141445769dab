// Bringing the library up to date with the files on disk.

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "scan/Scan.h"

#include <sys/stat.h>

namespace sonavix {

namespace {

// The song's file was found under another path: the song takes it, and with albums by
// folder moves to the album of that name in the new folder.
void moveSong(Library& library, Song& song, std::u16string_view path, ListenerContext ctx)
{
    // A path without a slash names no folder, so the song is left as it was.
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return;
    const std::u16string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    const PooledText& pooledFolder = library.internString(folder);
    Album* oldAlbum = song.album();
    // Worked out before the new path is set, since song.folder() answers with the new folder
    // afterwards.
    const bool leaves = library.albumsByFolder && oldAlbum && pooledFolder.view() != song.folder();
    if (leaves)
        song.setAlbum(nullptr);
    song.setPooledPath(&pooledFolder, &library.internString(path.substr(slash + 1)));
    if (!leaves)
        return;
    // Must follow setPooledPath: the album's name is passed unchanged, so only the song can tell
    // getAlbum the new folder.
    song.setAlbum(library.getAlbum(oldAlbum->name, &song, ctx));
    if (song.artist) {
        song.artist->addAlbum(song.album());
        song.artist->pruneAlbums();
    }
    // Comes last because the old album's name was still needed above; an album that other songs
    // use stays.
    if (oldAlbum->songs().empty())
        library.removeAlbum(oldAlbum, ctx);
}

} // namespace

bool refreshSong(Library& library, Song& song, std::vector<Song*>* removals, bool force,
                 const ScanOptions& options, ListenerContext ctx)
{
    std::u16string path = song.fullPath();
    struct stat status;
    if (::stat(wideToUtf8(path).c_str(), &status) != 0) {
        LibraryListener* listener = library.listener();
        // The listener may put the new place into path. The second stat checks it and fills
        // status, which the time comparison and the size below use.
        if (listener && listener->locateMissingFile(path, ctx) &&
            ::stat(wideToUtf8(path).c_str(), &status) == 0) {
            moveSong(library, song, path, ctx);
        } else if (!options.removeMissingSongs) {
            return false;
        } else if (removals) {
            // The song stays in the library for now; the caller removes what the list collects.
            removals->push_back(&song);
            return false;
        } else {
            return library.removeSong(&song, ctx);
        }
    }
    if (!force && static_cast<int64_t>(status.st_mtime) == song.lastModified)
        return false;
    library.touch(false);
    song.lastModified = static_cast<int64_t>(status.st_mtime);
    song.size = static_cast<int64_t>(status.st_size);
    // With no media file given, applyTags opens the one at path, which is already the new place
    // for a moved song.
    return applyTags(library, path, song, nullptr, ctx, options.tagSettings());
}

bool refresh(Library& library, bool force, const ScanOptions& options, ListenerContext ctx)
{
    bool changed = false;
    // Removal waits until the loop is over, because taking songs out during it would shift the
    // positions songAt counts by and songs would be skipped.
    std::vector<Song*> removals;
    for (size_t i = 0; i < library.songCount(); ++i) {
        // refreshSong stands left of the ||, so it runs for every song reached even once changed
        // is true.
        changed =
            refreshSong(library, *library.songAt(i), &removals, force, options, ctx) || changed;
        // Stopping ends the pass over the songs only; the removals collected so far and the
        // playlists still follow.
        if (library.listener() && !library.listener()->progress(true, ctx))
            break;
    }
    for (Song* song : removals)
        changed = library.removeSong(song, ctx) || changed;

    // Collected first for the same reason as the songs: playlistAt also goes by position.
    std::vector<UserPlaylist*> vanished;
    for (size_t i = 0; i < library.playlistCount(); ++i) {
        UserPlaylist& playlist = *library.playlistAt(i);
        if (playlist.path.empty())
            continue;
        struct stat status;
        if (::stat(wideToUtf8(playlist.path).c_str(), &status) != 0) {
            if (options.removeMissingSongs)
                vanished.push_back(&playlist);
            continue;
        }
        // The user's unsaved changes win over the file's.
        if (static_cast<int32_t>(status.st_mtime) == playlist.fileTime || playlist.modified)
            continue;
        library.touch(false);
        // Stored with the same 32-bit cast the comparison above uses, so an unchanged file matches
        // next time.
        playlist.fileTime = static_cast<int32_t>(status.st_mtime);
        playlist.unload();
        library.loadPlaylistContents(playlist);
        changed = true;
    }
    for (UserPlaylist* playlist : vanished)
        changed = library.removePlaylist(playlist, ctx) || changed;
    return changed;
}

} // namespace sonavix
