#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavix {

class Song;

// The orders a mix can be put into: the mix shape the user chooses ("Random", "Sawtooth",
// "Smooth", "Jagged"). The numbers are the ones the preferences file stores; a value read from
// there, or a reorder command's number, may be none of these.
enum class MixShape : int32_t {
    kRandom = 0,
    kEnergy = 1,        // "Sawtooth": high and low energy alternating
    kNearestChain = 2,  // "Smooth": each song close to the one before
    kFarthestChain = 3, // "Jagged": each song far from the one before
};

// Reorders the list in place by the shape; no song is added or removed. Fewer than 2 songs
// stay as they are, 2 songs are shuffled whatever order was asked, and a shape that is none
// of the above changes nothing.
void orderMix(std::vector<Song*>& songs, MixShape shape);

// Sorts by energy (the sum of analysis values 12, 23, 25 and 32), shuffles the lower and the
// upper half each, and alternates them starting with the upper half.
void orderByEnergy(std::vector<Song*>& songs);

// A chain in which each song is as near to (or, with nearest false, as far from) the song
// before as can be found: a random start, a greedy chain, then up to 200 passes that move
// badly placed songs. The result is never a worse chain than the greedy one. At least 2
// songs.
void orderByChain(std::vector<Song*>& songs, bool nearest);

// The position where the song at k fits best into the chain around it, as if it were taken
// out and put back (the earliest of equal places); k itself when it is best where it is.
// At least 2 songs.
size_t findBestPlace(const std::vector<Song*>& songs, size_t k, bool nearest);

} // namespace sonavix
