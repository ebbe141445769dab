#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace sonavix {

class DataInput;
class DataOutput;
class Song;

// Every analysed song carries this many analysis values.
inline constexpr int kAnalysisValueCount = 35;

// The standardised mean of a group of songs (an artist, an album, a mood): per analysis
// component, (mean of the songs' values - library mean) / library deviation.
struct Profile {
    int32_t sampleCount = 0; // analysed songs it was made from, or the count its maker gave
    std::array<double, kAnalysisValueCount> value{};

    // The stream form: version byte 1, the count, the 35 values as doubles (285 bytes).
    static constexpr int kVersion = 1;
    static constexpr size_t kStreamSize = 1 + 4 + kAnalysisValueCount * 8;

    void assign(int32_t count, const std::array<double, kAnalysisValueCount>& values);
    // The sum over all 35 components of the squared differences.
    double squaredDistance(const Profile& other) const;
    void writeVersioned(DataOutput& out) const;
    // Fails the stream with "Unsupported version" when the version byte is not 1 and reads
    // the profile in any case; the caller decides by the stream's failed flag.
    static std::unique_ptr<Profile> readVersioned(DataInput& in);
};

// The library-wide mean and deviation of each analysis component, against which profiles are
// standardised.
struct LibraryStatistics {
    std::array<double, kAnalysisValueCount> means{};
    std::array<double, kAnalysisValueCount> deviations{};
};

// The statistics a library uses while it is too small to have its own (fewer than 100
// analysed songs, 2 artists or 2 albums): the typical mean and deviation of each component.
extern const std::array<double, kAnalysisValueCount> defaultAnalysisMeans;
extern const std::array<double, kAnalysisValueCount> defaultAnalysisDeviations;

// The profile of the analysed songs of the list; none when fewer than `minimum` (and never
// fewer than one) are analysed, or when every standardised value comes out exactly 0.
// Components with deviation 0 contribute 0.
std::unique_ptr<Profile> profileFromSongs(std::span<Song* const> songs, int minimum,
                                          const LibraryStatistics& statistics);

// Adds each component of the analysed songs of the list to sums; answers how many there were.
int sumAnalysedValues(std::span<Song* const> songs, std::array<double, kAnalysisValueCount>& sums);

// profileFromSongs for songs already added up: sums over the analysed of them.
std::unique_ptr<Profile> profileFromSums(const std::array<double, kAnalysisValueCount>& sums,
                                         int analysed, int minimum,
                                         const LibraryStatistics& statistics);

// Raw component means (35 values) standardised; none without means. The count is taken as
// given.
std::unique_ptr<Profile> standardizeMeans(const double* rawMeans, int32_t count,
                                          const LibraryStatistics& statistics);

// The per-component mean of the analysed songs, truncated toward zero; false (out unchanged)
// when fewer than `minimum` (and never fewer than one) are analysed.
bool meanAnalysis(std::array<int16_t, kAnalysisValueCount>& out, std::span<Song* const> songs,
                  int minimum);

} // namespace sonavix
