#pragma once

#include "library/PatternSource.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;

// One playlist entry: the song's full path and the song it resolves to (none until resolved,
// or when the library lost the song). The entry does not own the song.
struct SongRef {
    std::u16string path;
    Song* song = nullptr;

    // The song already resolved; else, with a library, the library's song whose folder and
    // file name match the path (split at its last '/'), which is then kept.
    Song* resolve(const Library* library);
};

// A named, ordered list of songs that the user keeps: either made in the program or a
// playlist file found in the music folders. It remembers its playlist file and how that file
// is written, and notices when another program changed the file.
class UserPlaylist : public PatternSource {
public:
    static constexpr int kVersion = 5;

    UserPlaylist() = default;
    UserPlaylist(const UserPlaylist&) = default;
    UserPlaylist& operator=(const UserPlaylist&) = default;
    ~UserPlaylist() override;

    struct Attribute {
        int type = 0;
        int32_t value = 0;
        bool operator==(const Attribute&) const = default;
    };
    // The attribute type that devices keep with their playlists.
    static constexpr int kDeviceAttribute = 6;

    std::u16string name;   // empty for none
    std::u16string path;   // the playlist file; empty for a list kept only in the library
    int32_t fileTime = 0;  // the file's modification time when it was last read or written
    bool loaded = false;   // the entries are the playlist's content (else the file must be read)
    bool modified = false; // the entries changed since the file was read; not saved
    bool found = false;    // a folder scan met the playlist's file; not saved
    bool hidden = false;   // left out of the library cache; not saved
    bool extended = false; // the file has extended information lines
    bool relativePaths = false; // the file names songs relative to its own folder
    bool shortNames = false;    // the file names songs by short names

    const std::vector<SongRef>& entries() const { return entries_; }

    // The setters cut each text to what the library cache stores.
    void setName(std::u16string_view text) { name = fitToCacheField(text); }
    // The path, and as name its file name without the extension ("Road.Trip.m3u" gives
    // "Road.Trip").
    void setPath(std::u16string_view filePath);
    // Appends an entry with the path and no song (a playlist file's line, say).
    void addPath(std::u16string_view songPath);
    // Appends an entry with the song's full path and the song.
    void addSong(Song* song);
    // Marks the playlist modified and makes the songs its entries.
    void assignSongs(std::span<Song* const> songs);
    // Only while loaded: removes every entry of the song, marking the playlist modified when
    // one was removed.
    void removeSong(const Song* song);
    // Entries of the song keep their paths and forget the song (it is about to be deleted).
    void forgetSong(const Song* song);
    void clear() { entries_.clear(); }
    // Drops the entries until the file is read again.
    void unload();
    // Empties the list, then appends the song of each entry that resolves, in order.
    void songs(std::vector<Song*>& list, const Library* library);
    // Whether an entry, as already resolved, is the song.
    bool containsSong(const Song* song) const;

    const std::vector<Attribute>& attributes() const { return attributes_; }
    // The value of the first attribute of the type; 0 when absent.
    int32_t attribute(int type) const;
    // Value 0 removes the attribute; an existing one takes the value; otherwise one is
    // appended.
    void setAttribute(int type, int32_t value);
    void removeAttribute(int type);

    // Whether the entries in memory are the playlist's content. With checkFile, a loaded,
    // unmodified playlist whose file now has another modification time is not current.
    bool isCurrent(bool checkFile) const;
    // Set the flag; a change marks a loaded playlist modified when asked.
    void setExtended(bool value, bool markModified);
    void setRelativePaths(bool value, bool markModified);

    // The name for the pattern keys "name" and "n" (any case).
    std::u16string fieldText(std::string_view key, bool& fieldFound) const override;

    // Writes the playlist's file (extended or plain, relative or absolute paths as the flags
    // say) and takes its new modification time; the library, when given, is marked changed.
    // False when the file cannot be written; the old file then stays as it was.
    bool exportM3u(Library* library);
    // Reads the playlist's file into the entries, each line matched against the library's
    // songs; a line that matches none stays as an entry without song. The file's kind of
    // paths sets relativePaths. False without a path or when the file cannot be read.
    bool importM3u(Library* library);
    // The full path of a path line taken relative to the playlist file; relative tells
    // whether it was.
    std::u16string resolveLine(std::u16string_view line, bool& relative) const;
    // importM3u, or with matchSongs false every line an entry without song.
    bool readM3u(Library* library, bool matchSongs);

    // Reads versions 1 to 5; throws "Unsupported version (UserPlaylist)" for any other.
    void read(DataInput& in);
    void write(DataOutput& out) const;

private:
    std::vector<SongRef> entries_;
    std::vector<Attribute> attributes_;
};

} // namespace sonavix
