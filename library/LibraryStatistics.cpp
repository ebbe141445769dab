#include "library/Library.h"

#include <array>
#include <cmath>
#include <vector>

namespace sonavix {

namespace {

// Below these a library's own statistics say little, and the built-in ones are used.
constexpr size_t kMinimumAnalysedSongs = 100;
constexpr size_t kMinimumGroups = 2;

} // namespace

void Library::updateStatistics()
{
    // The values of the analysed songs are gathered into one block on the first pass, so that
    // the second pass (the spread around the mean) reads them in order rather than visiting
    // every song record again.
    std::vector<std::array<int16_t, kAnalysisValueCount>> values;
    values.reserve(songs_.size());
    std::array<double, kAnalysisValueCount> sums{};
    for (size_t i = 0; i < songs_.size(); ++i) {
        if (i + 8 < songs_.size())
            __builtin_prefetch(&songs_[i + 8]->flags);
        const FileSong& song = *songs_[i];
        if (!song.isAnalysed())
            continue;
        values.push_back(song.values);
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song.values[c];
    }
    const size_t analysed = values.size();
    LibraryStatistics computed;
    if (analysed > 0) {
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.means[c] = sums[c] / static_cast<double>(analysed);
    }
    if (analysed >= 2) {
        std::array<double, kAnalysisValueCount> squares{};
        for (const auto& songValues : values) {
            for (int c = 0; c < kAnalysisValueCount; ++c) {
                const double d = songValues[c] - computed.means[c];
                squares[c] += d * d;
            }
        }
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.deviations[c] = std::sqrt(squares[c] / static_cast<double>(analysed - 1));
    }
    if (analysed < kMinimumAnalysedSongs || artists_.size() < kMinimumGroups ||
        albums_.size() < kMinimumGroups) {
        computed.means = defaultAnalysisMeans;
        computed.deviations = defaultAnalysisDeviations;
    }
    statistics_ = computed;
    for (const auto& artist : artists_)
        artist->recomputeProfile(*this, false);
    for (const auto& album : albums_)
        album->updateProfile(*this);
}

} // namespace sonavix
