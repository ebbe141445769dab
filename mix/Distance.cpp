#include "mix/Distance.h"

#include "library/Song.h"

namespace sonavix {

const std::array<double, kWeightedComponentCount> analysisWeights = {
    0.6155, 0.5708, 0.4791, 0.3225, 0.3674, 0.3134, 0.3801, 0.3614, 0.5196, 0.6381, 0.5665,
    0.6830, 0.7226, 0.6776, 0.4397, 0.4886, 0.6143, 0.4203, 0.5788, 0.5556, 0.6005, 0.3928,
    0.2577, 0.6888, 0.6579, 0.6644, 0.6962, 0.5278, 0.7118, 0.6121, 0.4777, 0.6962, 0.6981,
};

double weightedDistance(const Song& a, const Song& b)
{
    double sum = 0.0;
    for (int c = 0; c < kWeightedComponentCount; ++c) {
        const int d = a.values[c] - b.values[c];
        const double t = d * analysisWeights[c];
        sum += t * t;
        if (sum > kDistanceCutoff)
            return sum;
    }
    return sum;
}

} // namespace sonavix
