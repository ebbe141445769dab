#pragma once

#include "controller/ListSource.h"
#include "library/GenreSetFilter.h"
#include "mix/MixAccumulator.h"

#include <cstddef>
#include <unordered_set>

namespace sonavix {

// A mix accumulator for making a mix again: a song the mix lists now is never skipped at
// random.
class RemixAccumulator : public MixAccumulator {
public:
    RemixAccumulator(int32_t amount, int32_t unit, const MixListSource& source);
    bool isPinned(const Song& song) const override;

private:
    std::unordered_set<const Song*> listed_;
};

// Takes every song, excluded ones too: the song menu gathers all songs of an artist or an
// album through it.
class AcceptAllSongFilter : public GenreSetFilter {
public:
    bool accepts(const Song&) const override { return true; }
};

// Whether what a mix left of its budget is worth the short-mix warning: a song, or more than
// 10 whole minutes or whole megabytes.
bool isShortMix(const MixAccumulator& mix);

// A random index below count (count > 0): the integer part of count x the random unit, the last
// index when the unit is exactly 1.
size_t randomIndexBelow(size_t count);

} // namespace sonavix
