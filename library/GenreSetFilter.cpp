#include "library/GenreSetFilter.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

#include <algorithm>

namespace sonavix {

bool GenreSetFilter::isChosen(const Genre* genre) const
{
    return genre && genre->index >= 0 && static_cast<size_t>(genre->index) < chosen_.size() &&
           chosen_[static_cast<size_t>(genre->index)] == 1;
}

bool GenreSetFilter::accepts(const Song& song) const
{
    if (song.isExcluded())
        return false;
    return chosen_.empty() || isChosen(song.genre);
}

bool GenreSetFilter::acceptsAlbum(const Album& album) const
{
    if (album.hidden)
        return false;
    if (chosen_.empty())
        return true;
    const auto& songs = album.songs();
    return std::any_of(songs.begin(), songs.end(),
                       [this](const Song* song) { return isChosen(song->genre); });
}

bool GenreSetFilter::acceptsArtist(const Artist& artist) const
{
    if (artist.isHidden())
        return false;
    if (chosen_.empty())
        return true;
    const auto& genres = artist.genres();
    return std::any_of(genres.begin(), genres.end(),
                       [this](const Genre* genre) { return isChosen(genre); });
}

void GenreSetFilter::assign(std::vector<Genre*> genres)
{
    genres_ = std::move(genres);
    rebuild();
}

void GenreSetFilter::rebuild()
{
    chosen_.clear();
    int highest = -1;
    for (const Genre* genre : genres_)
        highest = std::max(highest, genre->index);
    if (highest < 0)
        return;
    chosen_.assign(static_cast<size_t>(highest) + 1, 0);
    for (const Genre* genre : genres_) {
        if (genre->index >= 0)
            chosen_[static_cast<size_t>(genre->index)] = 1;
    }
}

} // namespace sonavix
