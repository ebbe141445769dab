#pragma once

#include "mix/ApiSongFilter.h"
#include "web/ApiService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;

// Helpers that the "/api" commands share.

// Whether the two texts are equal with ASCII letters compared case-blind.
bool sameWord(std::string_view a, std::string_view b);
// Whether some argument has that name.
bool hasArgument(const ApiArguments& arguments, std::string_view name);
// A number as atoi reads it (leading blanks, a sign, digits up to the first other
// character; 0 when there are none), held to the range of int.
int readNumber(std::string_view text);
// A song identity number: only a whole decimal number above 0 names one.
std::optional<int32_t> readSongId(std::string_view text);
// The first song that the music server gave that number; none for none.
Song* findSongById(const Library& library, int32_t id);
// The song that the arguments choose: an "id" that matches a song, or a "song" path (also
// one that names nothing); the last such argument decides.
Song* chooseSong(const Library& library, const ApiArguments& arguments);
// The text of an answer line taken from the library.
std::string narrow(std::u16string_view text);

// The song test of a request's filter name: a saved song filter of that name, else a genre
// (both looked up case-blind); none for an empty name. False when the name names neither.
bool makeRequestFilter(const Library& library, std::string_view filterName,
                       std::optional<ApiSongFilter>& filter);
// A mix's size (in unit: 0 tracks, 1 minutes, 2 megabytes), style and variety.
struct MixShape {
    int size = 0;
    int unit = 0;
    int style = 0;
    int variety = 0;
};
// How seed texts name their seeds.
struct SeedForms {
    // Album seeds are "album@@artist"; otherwise "artist@@album", or a song's full path
    // naming its album.
    bool albumFirst = false;
    // Song seeds make the general seed mix and a drawn seed stays in it; otherwise the
    // request mix of at most four seeds.
    bool generalSongMix = false;
};
// A mix from seed texts: kind 0 songs (full paths; none named: one drawn at random among the
// songs the filter passes), 1 artists (names), 2 albums. False, adding nothing, when the
// filter name names neither a song filter nor a genre.
bool mixFromSeedTexts(Library& library, std::vector<Song*>& out,
                      const std::vector<std::string>& seeds, int kind, const MixShape& shape,
                      std::string_view filterName, const SeedForms& forms);
// One library song that the test passes (any without one), drawn with the random unit; none
// when no song passes.
Song* drawRandomSong(const Library& library, const GenreSetFilter* test);

} // namespace sonavix
