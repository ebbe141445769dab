#include "analysis/ButterworthFilter.h"

#include "analysis/EngineMath.h"

#include <cmath>

namespace sonavix {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// How far the low-pass output is moved earlier, in samples.
constexpr int kLowPassLead = 20;

} // namespace

void ButterworthFilter::HighPass(double edge, double /*transition*/)
{
    RequireBound("ButterworthFilter::HighPass");
    const double C = std::tan(edge * piOverRate_);
    const double c = 1.0 / (1.0 + kSqrt2 * C + C * C);
    b0_ = c;
    b1_ = -2.0 * c;
    b2_ = c;
    a1_ = 2.0 * c * (C * C - 1.0);
    a2_ = c * (1.0 - kSqrt2 * C + C * C);
    Run();
}

void ButterworthFilter::LowPass(double edge, double /*transition*/)
{
    RequireBound("ButterworthFilter::LowPass");
    const double C = 1.0 / std::tan(edge * piOverRate_);
    const double c = 1.0 / (1.0 + kSqrt2 * C + C * C);
    b0_ = c;
    b1_ = 2.0 * c;
    b2_ = c;
    a1_ = 2.0 * c * (1.0 - C * C);
    a2_ = c * (1.0 - kSqrt2 * C + C * C);
    Run();
    if (count_ >= kLowPassLead) {
        for (int j = kLowPassLead; j < count_; ++j)
            output_[j - kLowPassLead] = output_[j];
        for (int j = count_ - kLowPassLead; j < count_; ++j)
            output_[j] = 0;
    }
}

void ButterworthFilter::BandPass(double centre, double width, double /*transition*/)
{
    RequireBound("ButterworthFilter::BandPass");
    const double C = 1.0 / std::tan(width * piOverRate_);
    const double D = 2.0 * std::cos(2.0 * centre * piOverRate_);
    const double c = 1.0 / (1.0 + C);
    b0_ = c;
    b1_ = 0.0;
    b2_ = -c;
    a1_ = -C * D * c;
    a2_ = (C - 1.0) * c;
    Run();
}

void ButterworthFilter::BandReject(double centre, double width, double /*transition*/)
{
    RequireBound("ButterworthFilter::BandReject");
    const double C = std::tan(width * piOverRate_);
    const double D = 2.0 * std::cos(2.0 * centre * piOverRate_);
    const double c = 1.0 / (1.0 + C);
    b0_ = c;
    b1_ = -D * c;
    b2_ = c;
    a1_ = -D * c;
    a2_ = (1.0 - C) * c;
    Run();
}

void ButterworthFilter::Run()
{
    w1_ = 0.0;
    w2_ = 0.0;
    for (int n = 0; n < count_; ++n) {
        const double x = input_[n] * kSampleScale;
        const double w = x - a1_ * w1_ - a2_ * w2_;
        const double y = b0_ * w + b1_ * w1_ + b2_ * w2_;
        w2_ = w1_;
        w1_ = w;
        output_[n] = RoundToShort(y * 32767.0);
    }
}

} // namespace sonavix
