#pragma once

#include "library/Library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // same recording, by the same artist, on the same album, its title the same, in other
    // case or with an accent more); -1 for one in 500 songs.
    int nearDuplicates = -1;
    bool prints = true;
    // Prints whose key bytes are all 0 (no sounding note found), the rest of the print as any
    // other's.
    double zeroKeyShare = 0.0;
    // Songs whose lyrics (made-up verses) were counted into their statistics and the
    // library's lyrics index.
    double lyricsShare = 0.02;
    // The typical length of those lyrics in words (real songs have a few hundred).
    int lyricsWords = 12;
    int playlists = 4;
    int filters = 4;
};

// What a synthetic library was made with, for tests that check what is found in it.
struct SyntheticLibraryPlan {
    // Each near-duplicate with the song it copies (both with prints or both without).
    std::vector<std::pair<FileSong*, FileSong*>> nearDuplicates;
};

// A library that looks like a real collection: artists with very unequal song counts,
// albums of one artist and compilations, genres by artist, analysis values clustered per
// album around the typical means and deviations, prints whose key bytes are note numbers as
// the print generator finds them, a few near-duplicates, some unanalysed songs, role and
// rating attributes, lyrics, playlists and filters. The same options give the same library.
std::unique_ptr<Library> makeSyntheticLibrary(const SyntheticLibraryOptions& options = {},
                                              SyntheticLibraryPlan* plan = nullptr);

} // namespace sonavix::synthetic
