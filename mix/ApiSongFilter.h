#pragma once

#include "library/GenreSetFilter.h"

namespace sonavix {

class Album;
class Artist;
class Genre;
class Library;
class Song;
class SongFilter;

// The song test of a network client's request: songs of one genre, or that a saved filter
// passes, or both; without either every song passes. Unlike the genre-set test it does not
// consult the active filter of the user's window. Nothing it refers to is owned.
class ApiSongFilter : public GenreSetFilter {
public:
    ApiSongFilter(const Library& library, const SongFilter* songFilter, const Genre* genre)
        : library_(&library), songFilter_(songFilter), genre_(genre)
    {
    }

    bool accepts(const Song& song) const override;
    // Whether some song of the album passes.
    bool acceptsAnyOf(const Album& album) const;
    // Whether some song of the artist's song list (under the artist view mode) passes.
    bool acceptsAnyArtistSong(const Artist& artist) const;

private:
    const Library* library_;
    const SongFilter* songFilter_;
    const Genre* genre_;
};

} // namespace sonavix
