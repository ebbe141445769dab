#include "library/Library.h"

#include <cmath>

namespace sonavix {

namespace {

// Below these a library's own statistics say little, and the built-in ones are used.
constexpr size_t kMinimumAnalysedSongs = 100;
constexpr size_t kMinimumGroups = 2;

} // namespace

void Library::updateStatistics()
{
    std::array<double, kAnalysisValueCount> sums{};
    size_t analysed = 0;
    for (const auto& song : songs_) {
        if (!song->isAnalysed())
            continue;
        ++analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song->values[c];
    }
    LibraryStatistics computed;
    if (analysed > 0) {
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.means[c] = sums[c] / static_cast<double>(analysed);
    }
    if (analysed >= 2) {
        std::array<double, kAnalysisValueCount> squares{};
        for (const auto& song : songs_) {
            if (!song->isAnalysed())
                continue;
            for (int c = 0; c < kAnalysisValueCount; ++c) {
                const double d = song->values[c] - computed.means[c];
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
