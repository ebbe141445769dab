#pragma once

#include "platform/WideKernel.h"

#include <cmath>
#include <cstdint>

// Number rules shared by every part of the analysis engine, so that all stages scale, round
// and clamp the same way.

namespace sonavix {

// A 16-bit sample enters float computations multiplied by this.
inline constexpr double kSampleScale = 1.0 / 32767.0;

// Rounds halves away from zero: floor(y + 0.5) above 0, ceil(y - 0.5) otherwise.
inline double RoundHalfAway(double y)
{
    return y > 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
}

// Clamps to -32768 ... 32767 (NaN gives 0) and converts.
inline int16_t ClampToShort(double y)
{
    if (!(y == y))
        return 0;
    if (y >= 32767.0)
        return 32767;
    if (y <= -32768.0)
        return -32768;
    return static_cast<int16_t>(y);
}

// The 16-bit result of a float computation: rounded halves away from zero, then clamped.
// The same as ClampToShort(RoundHalfAway(y)) for every y, including halves, NaN and the
// infinities (only the sign of a zero can differ before the conversion), but without a branch
// on the sign: audio changes sign all the time, and a mispredicted branch per sample costs
// more than the arithmetic. For y > 0, y + 0.5 is positive, so trunc is floor; for y < 0,
// y - 0.5 is negative, so trunc is ceil.
// The clamp is done with selects, as ClampToShort decides it (NaN gives 0), so that loops over
// it vectorise.
inline int16_t RoundToShort(double y)
{
    const double r = std::trunc(y + std::copysign(0.5, y));
    double c = r > -32768.0 ? r : -32768.0;
    c = c < 32767.0 ? c : 32767.0;
    c = r == r ? c : 0.0;
    return static_cast<int16_t>(static_cast<int>(c));
}

// Truncates toward zero like a C cast, after clamping into [lo, hi], so that values an int
// cannot hold (and NaN, which gives lo) never reach the conversion.
inline int TruncClamped(double v, int lo, int hi)
{
    if (!(v >= lo))
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v);
}

// Sizes are given for 22050 Hz and scaled to the signal's rate as trunc(rate x k x n + 0.5),
// k being 1/22050 held as a 32-bit float (the product is formed in single precision too).
// At 22050 Hz the result is exactly n.
inline int ScaledSize(int rate, int n)
{
    const float k = 1.0f / 22050.0f;
    const float scaled = static_cast<float>(rate) * k * static_cast<float>(n);
    return static_cast<int>(static_cast<double>(scaled) + 0.5);
}

} // namespace sonavix
