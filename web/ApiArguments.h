#pragma once

#include "mix/ApiSongFilter.h"
#include "web/ApiService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// One library song that the test passes (any without one), drawn with the random unit; none
// when no song passes.
Song* drawRandomSong(const Library& library, const GenreSetFilter* test);

} // namespace sonavix
