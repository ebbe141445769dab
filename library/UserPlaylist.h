#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Song;

// One playlist entry: the song's full path and the song it resolves to (none until resolved,
// or when the library lost the song).
struct SongRef {
    std::u16string path;
    Song* song = nullptr;
};

// A named, ordered list of songs that the user keeps, possibly backed by a playlist file.
class UserPlaylist {
public:
    std::u16string name; // empty for none
    std::u16string path; // the playlist file; empty for a list kept only in the library
    bool hidden = false; // left out of the library cache

    const std::vector<SongRef>& entries() const { return entries_; }
    // Appends an entry with the path and no song.
    void addPath(std::u16string_view songPath);
    // Appends an entry with the song's full path and the song.
    void addSong(Song* song);
    // Entries of the song keep their paths and forget the song (it is about to be deleted).
    void forgetSong(const Song* song);

private:
    std::vector<SongRef> entries_;
};

} // namespace sonavix
