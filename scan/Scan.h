#pragma once

// Songs from the file system: the one place that adds files and folders to a library, reads
// a song's tags into its record, brings songs up to date with their files, and moves analysis
// payloads between songs and their files' tags. The folder watcher, the analysis jobs, the
// controller and the devices call these; none of them keeps a lock of its own (callers hold
// what the library needs, as for any other change to it).
//
// The operations are free functions of namespace sonavix, named as they were when the library
// object carried them, and every one that changes the library takes it first. Scans and additions
// mark every song they meet with SongFlag::kSeen; songs they add get kAddedWithoutValues until they
// have values. A song list, when given, receives the songs added (and, with addExisting, those
// met). ctx goes to the library's listener unchanged.

#include "library/LibraryListener.h"
#include "tags/TagSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
struct LibrarySettings;
class MediaFile;
class Song;
class SongTags;

// What a scan or refresh does beyond reading songs. Callers pass the switches they keep
// (the preferences, the device code); the defaults are those of a fresh start.
struct ScanOptions {
    // Folder scans make library playlists of the playlist files they meet.
    bool addPlaylists = false;
    // Folder scans look at playlist files even when addPlaylists is off (a device's disk),
    // without making library playlists of them.
    bool forcePlaylistImport = false;
    // A refresh removes the songs and playlists whose files are missing.
    bool removeMissingSongs = true;
    // How the song files' tags are read; the defaults when none are given.
    const TagSettings* tags = nullptr;

    const TagSettings& tagSettings() const { return tags ? *tags : TagSettings::defaults(); }
};

// The options as the library's and the tag settings hold them now.
ScanOptions scanOptions(const LibrarySettings& library, const TagSettings& tags);

// A folder is scanned; a song file is added; a playlist file becomes a library playlist.
// True when something new entered the library.
bool addPath(Library& library, std::u16string_view path, std::vector<Song*>* list,
             const ScanOptions& options, ListenerContext ctx = 0);

// Every song file and (with addPlaylists or forcePlaylistImport) playlist file below the
// folder, links followed except to a folder met before; names starting with "._" are passed
// over. The listener hears progress after each entry and may stop the scan.
bool scanFolder(Library& library, std::u16string_view folder, std::vector<Song*>* list,
                const ScanOptions& options, ListenerContext ctx = 0);

// True when a new song was added; a song already present is only marked seen.
bool addFile(Library& library, std::u16string_view folder, std::u16string_view fileName,
             const std::u16string& path, std::vector<Song*>* list, bool addExisting,
             ListenerContext ctx = 0, const TagSettings& tags = TagSettings::defaults());

// Fills the song from the file's tags (opening the file with the tag settings when no media
// file is given): true when the artist, album, year, genre, a role or the analysis values
// changed.
bool applyTags(Library& library, const std::u16string& path, Song& song, MediaFile* file,
               ListenerContext ctx = 0, const TagSettings& tags = TagSettings::defaults());

// Looks every song's file up: missing files leave (unless removeMissingSongs is off), changed
// ones (all with force) are read again; then the playlists whose files changed or vanished.
// True when anything changed.
bool refresh(Library& library, bool force, const ScanOptions& options, ListenerContext ctx = 0);

// True when the song changed or was removed; with a removal list, a song whose file is
// missing is appended to it instead of being removed.
bool refreshSong(Library& library, Song& song, std::vector<Song*>* removals, bool force,
                 const ScanOptions& options, ListenerContext ctx = 0);

// Writes the song's analysis and print payloads into its file's tags when they differ from
// what the file holds; the result of writeAnalysisTags, true when the file cannot be opened.
bool updateSongTags(Library& library, Song& song,
                    const TagSettings& tags = TagSettings::defaults());

// Takes the identifier, and the values when the song has none yet, from the file's analysis
// payload; true when the song took values. Flag kHasAnalysisTag tells whether the file had a
// valid payload. A song with values keeps its identifier when the payload carries none (0).
bool applyAnalysisPayload(Song& song, const SongTags& file);
// A song with values takes the file's print (which confirms it); true when it did.
bool applyPrintPayload(Song& song, const SongTags& file);

} // namespace sonavix
