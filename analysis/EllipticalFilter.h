#pragma once

#include "analysis/FilterObj.h"

#include <vector>

namespace sonavix {

// The elliptic (Cauer) filter: equiripple in the passband and the stopband, designed from its
// band edges, ripple and attenuation, and run as a cascade of second-order sections. The
// output is scaled so that the passband edge has gain outputGain x 0.93.
//
// The transition argument widens the passband edge into the stopband edge: a low-pass from
// edge to edge x (1 + transition), a high-pass from edge down to edge x (1 - transition).
class EllipticalFilter : public FilterObj {
public:
    void HighPass(double edge, double transition) override;
    void LowPass(double edge, double transition) override;
    // Passband centre +- width / 2; the upper stopband begins at the upper passband edge x
    // (transition + 1).
    void BandPass(double centre, double width, double transition) override;
    // Throws VantrelError "BandReject not implmented yet by EllipticalFilter"; the output stays
    // untouched.
    void BandReject(double centre, double width, double transition) override;

    // The order of the last design (0 before the first).
    int Order() const { return order_; }

    float ripple = 1.0f;       // passband ripple, dB
    float attenuation = 60.0f; // least stopband attenuation, dB
    float outputGain = 1.0f;

private:
    // Designs the sections from the edges and the bound rate. Throws VantrelError when the
    // edges need an order above 30 (or none can be found) or the design divides by zero.
    void Design();
    // Filters every bound sample (its first channel) through the sections, from a clear state.
    void Run();

    float edge1_ = 0.0f; // passband edge
    float edge2_ = 0.0f; // stopband edge, or the upper passband edge of a band-pass
    float edge3_ = 0.0f; // upper stopband edge of a band-pass, else 0
    int order_ = 0;
    // Per section: the zero pair (c0, c2) and the pole pair (c1, c3) of
    // y = x + c0 x1 + c2 x2 - c1 y1 - c3 y2.
    std::vector<double> zeros_;
    std::vector<double> poles_;
    double gain_ = 1.0;
};

} // namespace sonavix
