#include "library/Profile.h"

#include "library/Song.h"

namespace sonavix {

std::unique_ptr<Profile> profileFromSongs(std::span<Song* const> songs, int minimum,
                                          const LibraryStatistics& statistics)
{
    std::array<double, kAnalysisValueCount> sums{};
    int analysed = 0;
    for (const Song* song : songs) {
        if (!song->isAnalysed())
            continue;
        ++analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song->values[c];
    }
    if (analysed < minimum || analysed == 0)
        return nullptr;
    auto profile = std::make_unique<Profile>();
    bool allZero = true;
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const double deviation = statistics.deviations[c];
        if (deviation != 0.0)
            profile->value[c] = (sums[c] / analysed - statistics.means[c]) / deviation;
        if (profile->value[c] != 0.0)
            allZero = false;
    }
    if (allZero)
        return nullptr;
    profile->sampleCount = analysed;
    return profile;
}

std::unique_ptr<Profile> standardizeMeans(const double* rawMeans, int32_t count,
                                          const LibraryStatistics& statistics)
{
    if (!rawMeans)
        return nullptr;
    auto profile = std::make_unique<Profile>();
    profile->sampleCount = count;
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const double deviation = statistics.deviations[c];
        if (deviation != 0.0)
            profile->value[c] = (rawMeans[c] - statistics.means[c]) / deviation;
    }
    return profile;
}

} // namespace sonavix
