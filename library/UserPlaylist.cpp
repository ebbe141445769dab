#include "library/UserPlaylist.h"

#include "library/Song.h"

namespace sonavix {

void UserPlaylist::addPath(std::u16string_view songPath)
{
    entries_.push_back({std::u16string(songPath), nullptr});
}

void UserPlaylist::addSong(Song* song)
{
    entries_.push_back({song->fullPath(), song});
}

void UserPlaylist::forgetSong(const Song* song)
{
    for (SongRef& entry : entries_) {
        if (entry.song == song)
            entry.song = nullptr;
    }
}

} // namespace sonavix
