#include "analysis/EngineMath.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace sonavix {
namespace {

// The branch-free rounding must give exactly what rounding halves away from zero and then
// clamping gives, for every input the engine can meet.
TEST(EngineMath, RoundToShortIsRoundHalfAwayThenClamp)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double justBelowHalf = std::nextafter(0.5, 0.0);
    const double cases[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            justBelowHalf,
                            -justBelowHalf,
                            1.5,
                            -1.5,
                            2.5,
                            -2.5,
                            2.4999999999,
                            32766.5,
                            32767.0,
                            32767.49,
                            32767.5,
                            -32767.5,
                            -32768.0,
                            -32768.5,
                            -32769.0,
                            1e300,
                            -1e300,
                            inf,
                            -inf,
                            std::nan(""),
                            4503599627370495.5,
                            -4503599627370495.5,
                            5e-324,
                            -5e-324};
    for (double y : cases)
        EXPECT_EQ(RoundToShort(y), ClampToShort(RoundHalfAway(y))) << y;

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        // Values around every scale a sample passes through, and exact halves.
        const double y = unit(random) * std::ldexp(1.0, i % 20);
        const double half = std::floor(y) + 0.5;
        ASSERT_EQ(RoundToShort(y), ClampToShort(RoundHalfAway(y))) << y;
        ASSERT_EQ(RoundToShort(half), ClampToShort(RoundHalfAway(half))) << half;
    }
}

} // namespace
} // namespace sonavix
