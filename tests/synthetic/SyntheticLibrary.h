#pragma once

#include "library/Library.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sonavix::synthetic {

// A small, fast, seedable generator whose sequence is the same on every machine.
class SyntheticRandom {
public:
    explicit SyntheticRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next();
    // 0 <= value < bound (bound > 0).
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
    // 0.0 <= value < 1.0.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // A standard normal value.
    double normal();

private:
    uint64_t state_;
};

// What makeSyntheticLibrary builds. Counts are exact: the library holds that many songs,
// artists and albums (as long as there are at least as many songs as albums and as
// artists), all of them alive after a save and a load.
struct SyntheticLibraryOptions {
    uint64_t seed = 1;
    int songs = 2000;
    int artists = 150;
    int albums = 180;
    int genres = 16;
    // Albums whose songs come from many artists.
    double compilationShare = 0.05;
    // Songs still to be analysed or unanalyzable: no values, no print.
    double unanalysedShare = 0.03;
    // Songs that repeat another song's print and values almost exactly (another file of the
    // same recording); -1 for one in 500 songs.
    int nearDuplicates = -1;
    bool prints = true;
    // Songs with lyrics statistics and entries in the library's lyrics index.
    double lyricsShare = 0.02;
    int playlists = 4;
    int filters = 4;
};

// A library that looks like a real collection: artists with very unequal song counts,
// albums of one artist and compilations, genres by artist, analysis values clustered per
// album around the typical means and deviations, prints with realistic key bytes, a few
// near-duplicates, some unanalysed songs, role and rating attributes, playlists and filters.
// The same options give the same library.
std::unique_ptr<Library> makeSyntheticLibrary(const SyntheticLibraryOptions& options = {});

} // namespace sonavix::synthetic
