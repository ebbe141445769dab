#pragma once

#include <cstdint>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class Song;

// The root of the song tests: passes the songs, albums and artists of a chosen set of genres
// (every genre when none is chosen). Excluded songs, hidden albums and hidden artists never
// pass. Other song tests derive from it and override accepts.
class GenreSetFilter {
public:
    GenreSetFilter() = default;
    explicit GenreSetFilter(std::vector<Genre*> genres) { assign(std::move(genres)); }
    virtual ~GenreSetFilter() = default;

    virtual bool accepts(const Song& song) const;
    bool acceptsAlbum(const Album& album) const;
    bool acceptsArtist(const Artist& artist) const;

    // Replaces the chosen genres.
    void assign(std::vector<Genre*> genres);
    // Follows the genres to their current indexes (after the library renumbered them).
    void rebuild();

    const std::vector<Genre*>& genres() const { return genres_; }

private:
    bool isChosen(const Genre* genre) const;

    std::vector<Genre*> genres_;
    // Indexed by genre index, 1 for a chosen genre; empty means every genre.
    std::vector<uint8_t> chosen_;
};

} // namespace sonavix
