#pragma once

#include "mix/MixAccumulator.h"
#include "mix/MixOrder.h"

#include <atomic>

namespace sonavix {

// The user's mix settings: the options dialog and the preferences file set them, the
// window's mixes and shuffles read them, and so do the web services, on their own threads.
struct MixSettings {
    // The order a shuffle puts a list into.
    std::atomic<MixShape> shape{MixShape::kNearestChain};
    // The mix's size, in sizeUnit.
    std::atomic<int> size{12};
    std::atomic<MixUnit> sizeUnit{MixUnit::kSongs};
    // The weight of the seeds' style, 0 to 200.
    std::atomic<int> style{10};
    // How often songs are skipped at random, 0 to 9 (varietySkipProbability).
    std::atomic<int> variety{0};
    // The window's mixes take only songs of the genres selected in the genre pane.
    std::atomic<bool> restrictToGenres{false};
};

} // namespace sonavix
