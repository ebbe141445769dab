#pragma once

#include "mix/ApiSongFilter.h"
#include "mix/MixService.h"
#include "web/ApiService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;
struct MixSettings;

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
// The most songs a mix made for a network peer takes, whatever the size and unit it asks
// for: days of music, and on a large library still a fraction of a second's work.
inline constexpr size_t kMostNetworkMixSongs = 2000;
// The mix of the user's settings (12 tracks, style 20, variety 0 without them), over no
// filter, of at most kMostNetworkMixSongs songs.
MixRequest userMixRequest(const MixSettings* settings);
// The size unit of a "sizetype" word of a mix request: "tracks", "min" or "mbytes" (any
// case); none for another word.
std::optional<MixUnit> readSizeType(std::string_view word);
// The word of the unit; none for a unit that is none of the three.
std::optional<std::string_view> sizeTypeWord(MixUnit unit);

// What the seed texts of a mix name.
enum class SeedKind {
    kSongs,   // full paths
    kArtists, // names
    kAlbums,  // see SeedForms
};
// The seed kind of an argument name: "song", "artist" or "album" (any case); none for
// another name.
std::optional<SeedKind> readSeedKind(std::string_view name);
// How seed texts name their seeds.
struct SeedForms {
    // Album seeds are "album@@artist"; otherwise "artist@@album", or a song's full path
    // naming its album.
    bool albumFirst = false;
    // Song seeds mix as they are (mixSeeds) and a drawn seed stays in the mix; otherwise
    // four of more are drawn by a style of at least 100 (mixFromSongs).
    bool generalSongMix = false;
};
// A mix of the request's size, unit, style and variety from seed texts (songs: none named,
// one drawn at random among the songs the filter passes) over the filter of that name. False,
// adding nothing, when the filter name names neither a song filter nor a genre.
bool mixFromSeedTexts(Library& library, std::vector<Song*>& out,
                      const std::vector<std::string>& seeds, SeedKind kind, MixRequest request,
                      std::string_view filterName, const SeedForms& forms);
// One library song that the test passes (any without one), drawn with the random unit; none
// when no song passes.
Song* drawRandomSong(const Library& library, const GenreSetFilter* test);

} // namespace sonavix
