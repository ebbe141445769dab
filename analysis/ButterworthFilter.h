#pragma once

#include "analysis/FilterObj.h"

namespace sonavix {

// Second-order Butterworth sections (one biquad, direct form II). The transition argument of
// the operations has no effect here.
class ButterworthFilter : public FilterObj {
public:
    void HighPass(double edge, double transition) override;
    // Its output is moved 20 samples earlier to make up for the filter's delay; the last 20
    // values become 0 (an output shorter than 20 samples stays as filtered).
    void LowPass(double edge, double transition) override;
    void BandPass(double centre, double width, double transition) override;
    void BandReject(double centre, double width, double transition) override;

private:
    // Filters every bound sample with the current coefficients, from a clear state.
    void Run();

    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double w1_ = 0.0, w2_ = 0.0;
};

} // namespace sonavix
