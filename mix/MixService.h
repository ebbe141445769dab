#pragma once

#include "mix/MixAccumulator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class GenreSetFilter;
class Library;
class Song;
struct MixSettings;

// The mix service: the window's mixes and those the web services make for network clients
// come from here, so that each rule of a mix is written once. What the callers do differently
// they ask for in the request. Callers hold the analysis lock: the engine reads the group
// profiles that analysis workers replace.

// A mix grows from at most this many seeds; of more, that many are drawn at random.
inline constexpr size_t kMostSeeds = 4;
// Mixes from drawn seeds (of albums, of artists, of a network client's songs) weigh the
// seeds' style at least this much.
inline constexpr int kLeastDrawnSeedStyle = 100;

// What a mix is asked for.
struct MixRequest {
    // The songs it may take (all without a filter).
    const GenreSetFilter* filter = nullptr;
    // Weight of the seeds' style (0: plain distance).
    int style = 0;
    // How often songs are skipped at random (varietySkipProbability).
    int variety = 0;
    // The mix's size in unit.
    int32_t size = 0;
    MixUnit unit = MixUnit::kSongs;
    // The seeds are never skipped at random.
    bool pinSeeds = false;
    // The most songs the mix takes, whatever its unit (0: no cap).
    size_t mostSongs = 0;
    // Set from another thread to stop the mix where it is: what it took so far is the mix.
    const std::atomic<bool>* cancel = nullptr;
    // With several seeds, the songs pooled from the seeds' own mixes meet the random skip
    // once more as they enter the mix (the network clients' mixes); otherwise only each
    // seed's own mix skips songs (the window's mixes and remixes).
    bool skipPooledSongs = true;
};

// The request of the user's settings (size, unit, style, variety) over the filter.
MixRequest settingsMixRequest(const MixSettings& settings, const GenreSetFilter* filter);

// A mix that was made.
struct SeedMix {
    // In the order taken.
    std::vector<Song*> songs;
    // What the mix left of its budget is worth the short-mix warning (isShortMix).
    bool isShort = false;
};

// The seed mix: one seed mixes directly (by style when style > 0 and the seed has a group
// profile, by plain distance otherwise); several seeds (or none) each fill an accumulator of
// the mix's unit and budget with the variety's skip, whose songs are pooled, shuffled and
// offered to the mix until it refuses.
SeedMix mixSeeds(const Library& library, std::span<Song* const> seeds, const MixRequest& request);

// The seeds of a mix from more songs than it takes: kMostSeeds of five or more, drawn one
// after another without repeating (randomIndexBelow over those left), in the order drawn;
// all of them, in order, otherwise.
std::vector<Song*> drawSeeds(std::span<Song* const> candidates);
// Takes seeds out at random (randomIndexBelow over those left) until at most kMostSeeds
// remain, which keep their order; the songs taken out, in the order taken.
std::vector<Song*> dropExtraSeeds(std::vector<Song*>& seeds);
// The style of a mix from drawn seeds: at least kLeastDrawnSeedStyle.
int drawnSeedStyle(int style);

// The mix of seeds drawn from the songs (drawSeeds) by their style (drawnSeedStyle). out
// becomes the mix (empty without songs).
void mixFromSongs(const Library& library, std::span<Song* const> songs, std::vector<Song*>& out,
                  const MixRequest& request);
// The same from the analysed songs of the albums (in album and track order) that the filter
// passes; out stays as it was when there are none.
void mixFromAlbums(const Library& library, std::span<Album* const> albums, std::vector<Song*>& out,
                   const MixRequest& request);
// The same from the artists' songs under the artist view mode.
void mixFromArtists(const Library& library, std::span<Artist* const> artists,
                    std::vector<Song*>& out, const MixRequest& request);

// A mix as it is shown, for making it again.
struct ShownMix {
    std::span<Song* const> seeds;
    // What it lists now, in list order.
    std::span<Song* const> songs;
    // The user's changes: songs put in, songs taken out, and songs taken out with their
    // album.
    std::span<Song* const> included;
    std::span<Song* const> removed;
    std::span<Song* const> removedAlbumSongs;
};
// The shown mix made again by the request's style (the one the mix was made with): around
// each seed a set measure whose targets are that seed (one seed: the seeds) and the included
// songs, avoiding the removed songs and leaving out the removed album songs; a song the mix
// lists now is never skipped at random. With several seeds, what the mix lists now and the
// seeds' mixes found again is offered first, in list order, then the rest of their pool,
// shuffled. The new list, in the order taken.
std::vector<Song*> remixShownMix(const Library& library, const ShownMix& shown,
                                 const MixRequest& request);

// Whether what a mix left of its budget is worth the short-mix warning: a song, or more than
// 10 whole minutes or whole megabytes.
bool isShortMix(const MixAccumulator& mix);

// A random index below count (count > 0): the integer part of count x the random unit, the
// last index when the unit is exactly 1.
size_t randomIndexBelow(size_t count);
// One of the candidates drawn with randomIndexBelow; none when there are none.
Song* drawSong(std::span<Song* const> candidates);

} // namespace sonavix
