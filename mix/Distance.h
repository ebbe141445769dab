#pragma once

#include "library/Profile.h"

#include <array>

namespace sonavix {

class Song;

// A song distance above this is too far: distance sums stop growing once they pass it, and
// mix candidates at or above it are dropped.
inline constexpr double kDistanceCutoff = 1.6e10;
// What a song measure answers for a song that must not be chosen at all.
inline constexpr double kExcludedDistance = kDistanceCutoff + 1.0;
// What a profile measure answers for a profile that must not be chosen.
inline constexpr double kExcludedProfileDistance = -1.0;

// Components 0 to 32 carry a weight in song distances; 33 and 34 take no part in them.
inline constexpr int kWeightedComponentCount = 33;
extern const std::array<double, kWeightedComponentCount> analysisWeights;

// Sum over components 0 to 32 of ((a - b) x weight)^2. Returns the partial sum as soon as it
// passes kDistanceCutoff, so far songs are cheap. Symmetric; allocates nothing.
double weightedDistance(const Song& a, const Song& b);

} // namespace sonavix
