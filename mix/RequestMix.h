#pragma once

#include "mix/MixBuilder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class GenreSetFilter;
class Library;
class Song;

// Mixes made for a network client. They weigh style at least 100 and never pin their seeds
// (whatever the request says), so with a variety above 0 even a seed may be passed over.

// The seed mix of at most four seeds: of five or more, four chosen at random.
void mixForRequestSongs(const Library& library, std::span<Song* const> seeds,
                        std::vector<Song*>& out, const MixRequest& request);
// Seeds from the analysed songs of the albums (in album and track order) that the filter
// passes; out stays as it was when there are none.
void mixForRequestAlbums(const Library& library, std::span<Album* const> albums,
                         std::vector<Song*>& out, const MixRequest& request);
// The same from the artists' songs under the artist view mode.
void mixForRequestArtists(const Library& library, std::span<Artist* const> artists,
                          std::vector<Song*>& out, const MixRequest& request);

} // namespace sonavix
