#include "mix/ApiSongFilter.h"

#include "library/Library.h"

#include <algorithm>

namespace sonavix {

bool ApiSongFilter::accepts(const Song& song) const
{
    if (genre_ && song.genre != genre_)
        return false;
    return !songFilter_ || songFilter_->matches(*library_, &song);
}

bool ApiSongFilter::acceptsAnyOf(const Album& album) const
{
    const auto& songs = album.songs();
    return std::any_of(songs.begin(), songs.end(),
                       [this](const Song* song) { return accepts(*song); });
}

bool ApiSongFilter::acceptsAnyArtistSong(const Artist& artist) const
{
    std::vector<Song*> songs;
    artist.songs(songs);
    return std::any_of(songs.begin(), songs.end(),
                       [this](const Song* song) { return accepts(*song); });
}

} // namespace sonavix
