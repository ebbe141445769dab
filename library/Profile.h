#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace sonavix {

class Song;

// Every analysed song carries this many analysis values.
inline constexpr int kAnalysisValueCount = 35;

// The standardised mean of a group of songs (an artist, an album, a mood): per analysis
// component, (mean of the songs' values - library mean) / library deviation.
struct Profile {
    int32_t sampleCount = 0; // analysed songs it was made from, or the count its maker gave
    std::array<double, kAnalysisValueCount> value{};
};

// The library-wide mean and deviation of each analysis component, against which profiles are
// standardised.
struct LibraryStatistics {
    std::array<double, kAnalysisValueCount> means{};
    std::array<double, kAnalysisValueCount> deviations{};
};

// The profile of the analysed songs of the list; none when fewer than `minimum` (and never
// fewer than one) are analysed, or when every standardised value comes out exactly 0.
// Components with deviation 0 contribute 0.
std::unique_ptr<Profile> profileFromSongs(std::span<Song* const> songs, int minimum,
                                          const LibraryStatistics& statistics);

// Raw component means (35 values) standardised; none without means. The count is taken as
// given.
std::unique_ptr<Profile> standardizeMeans(const double* rawMeans, int32_t count,
                                          const LibraryStatistics& statistics);

} // namespace sonavix
