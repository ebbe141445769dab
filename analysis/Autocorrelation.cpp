// Built with multiply-add contraction (see CMakeLists.txt): with exact products, a fused
// multiply-add rounds once where a multiply and an add round once too, at the same place.
#include "analysis/Autocorrelation.h"

#include "analysis/EngineMath.h"

#include <algorithm>

namespace sonavix {
namespace {

// Lags summed side by side in one pass over the frame: a multiple of every vector width, and
// enough independent sums to keep the vector units busy while staying in registers.
constexpr int kLagBlock = kAutocorrelationPadding;

// The zeros after the frame stand for the terms past its end: a zero term leaves a sum
// unchanged (a sum that starts at +0 never becomes -0).
SONAVIX_WIDE_KERNEL void LagBlocks(const double* __restrict x, int n, int p, double* __restrict r)
{
    for (int first = 0; first <= p; first += kLagBlock) {
        double sums[kLagBlock] = {};
        for (int i = 0; i + first < n; ++i) {
            const double xi = x[i];
            const double* __restrict y = x + i + first;
            for (int l = 0; l < kLagBlock; ++l)
                sums[l] += xi * y[l];
        }
        std::copy_n(sums, std::min(kLagBlock, p + 1 - first), r + first);
    }
}

} // namespace

void Autocorrelation(const double* x, int n, int p, double* r)
{
    LagBlocks(x, n, p, r);
}

} // namespace sonavix
