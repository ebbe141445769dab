#pragma once

#include "mix/MixAccumulator.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sonavix {

class GenreSetFilter;
class Library;
class MixAccumulator;
class Song;
class SongMeasure;

// Offers the analysed songs of the library that the filter accepts (all without one) to the
// accumulator, nearest first by the plain song distance to the seed, until it answers false.
// Songs at or beyond the distance cut-off are never offered. The seed, when analysed and
// accepted, is offered first (at distance 0).
void mixNearSong(const Library& library, const GenreSetFilter* filter, const Song& seed,
                 MixAccumulator& accumulator);
// The same, ordered by the measure's distance; excluded songs are never offered.
void mixByMeasure(const Library& library, const GenreSetFilter* filter, SongMeasure& measure,
                  MixAccumulator& accumulator);

// One seed into one accumulator: by the style measure when style > 0 and the seed has a group
// profile to weigh by, by the plain song distance otherwise.
void mixOneSeed(const Library& library, const GenreSetFilter* filter, const Song& seed, int style,
                MixAccumulator& accumulator);
// Several seeds: each seed fills an accumulator with mix's unit and budget left and the given
// skip probability; their songs are pooled, shuffled and offered to mix until it refuses.
void mixPooledSeeds(const Library& library, const GenreSetFilter* filter,
                    std::span<Song* const> seeds, int style, double seedSkipProbability,
                    MixAccumulator& mix);

// Replaces every analysed song of the list by its nearest song that is neither in the list
// nor an earlier replacement (nor a copy of one by print or by artist and title). With
// style > 0 the distance is the style distance in the context of the list's profile (of at
// least 2 analysed songs), or with ownProfile (or without a list profile) of each song's own
// group profile. out becomes the replacements in order: at most one per analysed song.
void morphPlaylist(const Library& library, std::vector<Song*>& out, std::span<Song* const> songs,
                   int style, bool ownProfile, const GenreSetFilter* filter);

} // namespace sonavix
