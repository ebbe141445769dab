#include "analysis/EllipticalFilter.h"

#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <utility>

namespace sonavix {
namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;
// The coefficient lists hold at most 15 sections.
constexpr int kMaxSections = 15;
constexpr int kMaxOrder = 30;

// The complete elliptic integral of the first kind of the given modulus, by the polynomial
// approximation in m1 = 1 - modulus^2 (absolute error below 2e-8).
double EllipticK(double modulus)
{
    const double m1 = 1.0 - modulus * modulus;
    const double a =
        1.38629436112 +
        m1 * (0.09666344259 + m1 * (0.03590092383 + m1 * (0.03742563713 + m1 * 0.01451196212)));
    const double b = 0.5 + m1 * (0.12498593597 +
                                 m1 * (0.06880248576 + m1 * (0.03328355346 + m1 * 0.00441787012)));
    return a + b * std::log(1.0 / m1);
}

struct Jacobi {
    double sn, cn, dn;
};

// sn, cn and dn of u for the given modulus by the arithmetic-geometric mean (descending
// Landen transformation): relative tolerance 1e-9, at most 12 steps.
Jacobi JacobiFunctions(double u, double modulus)
{
    const double m = modulus * modulus;
    if (1.0 - m == 0.0) {
        const double sech = 1.0 / std::cosh(u);
        return {std::tanh(u), sech, sech};
    }
    constexpr int kSteps = 12;
    double a[kSteps + 1];
    double c[kSteps + 1];
    a[0] = 1.0;
    c[0] = std::sqrt(m);
    double b = std::sqrt(1.0 - m);
    int n = 0;
    while (n < kSteps && std::fabs(c[n]) > 1e-9 * std::fabs(a[n])) {
        a[n + 1] = (a[n] + b) / 2.0;
        c[n + 1] = (a[n] - b) / 2.0;
        b = std::sqrt(a[n] * b);
        ++n;
    }
    double phi = std::ldexp(a[n] * u, n);
    double phi1 = phi;
    for (int j = n; j > 0; --j) {
        phi1 = phi;
        phi = (phi + std::asin(c[j] / a[j] * std::sin(phi))) / 2.0;
    }
    const double cn = std::cos(phi);
    return {std::sin(phi), cn, n > 0 ? cn / std::cos(phi1 - phi) : 1.0};
}

[[noreturn]] void DivisionByZero()
{
    throw VantrelError("EllipticalFilter: the design divides by zero");
}

Complex Divide(Complex a, Complex b)
{
    if (b == Complex(0.0, 0.0))
        DivisionByZero();
    return a / b;
}

// Appends the section coefficients of root z: a complex root gives the pair of itself and its
// conjugate, a real root a first-order term.
void AddRoot(std::vector<double>& list, Complex z)
{
    if (std::fabs(z.imag()) > 1e-9) {
        list.push_back(-2.0 * z.real());
        list.push_back(std::norm(z));
    } else {
        list.push_back(-z.real());
        list.push_back(0.0);
    }
}

// The cascade of second-order sections over the input, the number of sections fixed when the
// loop is compiled so that the state of every section stays in registers: the recursion is
// serial from sample to sample, and a state kept in memory would lengthen every step of it.
// The last section's output is scaled by gain, outputGain, 0.93 and 32767, in that order, and
// rounded to 16 bits.
template <size_t Sections>
void RunCascade(const int16_t* input, int channels, int count, const double* zeros,
                const double* poles, double gain, float outputGain, int16_t* output)
{
    std::array<double, Sections> x1{}, x2{}, y1{}, y2{};
    for (int n = 0; n < count; ++n) {
        double v = input[static_cast<size_t>(n) * channels] * kSampleScale;
        for (size_t s = 0; s < Sections; ++s) {
            const double y = v + zeros[2 * s] * x1[s] + zeros[2 * s + 1] * x2[s] -
                             poles[2 * s] * y1[s] - poles[2 * s + 1] * y2[s];
            x2[s] = x1[s];
            x1[s] = v;
            y2[s] = y1[s];
            y1[s] = y;
            v = y;
        }
        output[n] = RoundToShort(v * gain * outputGain * 0.93 * 32767.0);
    }
}

using Cascade = void (*)(const int16_t*, int, int, const double*, const double*, double, float,
                         int16_t*);

template <size_t... S>
constexpr std::array<Cascade, sizeof...(S)> MakeCascades(std::index_sequence<S...>)
{
    return {&RunCascade<S>...};
}

constexpr auto kCascades = MakeCascades(std::make_index_sequence<kMaxSections + 1>());

} // namespace

void EllipticalFilter::HighPass(double edge, double transition)
{
    RequireBound("EllipticalFilter::HighPass");
    edge1_ = static_cast<float>(edge);
    edge2_ = static_cast<float>(edge * (1.0 - transition));
    edge3_ = 0.0f;
    Design();
    Run();
}

void EllipticalFilter::LowPass(double edge, double transition)
{
    RequireBound("EllipticalFilter::LowPass");
    edge1_ = static_cast<float>(edge);
    edge2_ = static_cast<float>(edge * (1.0 + transition));
    edge3_ = 0.0f;
    Design();
    Run();
}

void EllipticalFilter::BandPass(double centre, double width, double transition)
{
    RequireBound("EllipticalFilter::BandPass");
    edge1_ = static_cast<float>(centre - width / 2.0);
    edge2_ = static_cast<float>(centre + width / 2.0);
    edge3_ = static_cast<float>(edge2_ * (transition + 1.0));
    Design();
    Run();
}

void EllipticalFilter::BandReject(double, double, double)
{
    throw VantrelError("BandReject not implmented yet by EllipticalFilter");
}

void EllipticalFilter::Design()
{
    const double fs = signal_->Rate();
    double w1 = kTwoPi * edge1_ / fs;
    double w2 = kTwoPi * edge2_ / fs;
    const double w3 = kTwoPi * edge3_ / fs;
    const bool bandPass = edge3_ > 0.0f;
    bool highPass = false;

    // Band edges to the low-pass prototype.
    double alpha = 0.0;
    double kp = 0.0;
    double ks = 0.0;
    if (bandPass) {
        alpha = std::cos((w1 + w2) / 2.0) / std::cos((w1 - w2) / 2.0);
        kp = std::fabs((alpha - std::cos(w1)) / std::sin(w1));
        double u = w3 - w2;
        if (u < 0.0)
            u = w1 - w3;
        ks = std::min(std::fabs((alpha - std::cos(w1 - u)) / std::sin(w1 - u)),
                      std::fabs((alpha - std::cos(w2 + u)) / std::sin(w2 + u)));
    } else {
        if (edge1_ >= edge2_) {
            w1 = kPi - w1;
            w2 = kPi - w2;
            highPass = true;
        }
        kp = std::tan(w1 / 2.0);
        ks = std::tan(w2 / 2.0);
    }

    // Selectivity and discrimination, and from them the order.
    const double k = kp / ks;
    const double kc = std::sqrt(1.0 - k * k);
    const double eps = std::sqrt(std::pow(10.0, 0.1 * ripple) - 1.0);
    const double A = std::pow(10.0, 0.05 * attenuation);
    const double k1 = eps / std::sqrt(A * A - 1.0);
    const double k1c = std::sqrt(1.0 - k1 * k1);
    const double Kk = EllipticK(k);
    const double Kkc = EllipticK(kc);
    const double quotient = Kk * EllipticK(k1c) / (Kkc * EllipticK(k1));
    // NaN (edges outside 0 ... rate / 2, or a stopband edge inside the passband) fails here too.
    if (!(quotient >= 0.0 && quotient < kMaxOrder))
        throw VantrelError("EllipticalFilter: these band edges need an order above " +
                           std::to_string(kMaxOrder));
    const int order = static_cast<int>(quotient) + 1;
    const double vOffset =
        -Kkc * std::log((1.0 + std::sqrt(1.0 + eps * eps)) / eps) / EllipticK(k1c);

    // Zeros from the argument pairs (u, -K(k')), poles from (u, vOffset).
    std::vector<double> zeros;
    std::vector<double> poles;
    const auto mapRoots = [&](std::vector<double>& list, double u, double v) {
        const Jacobi j1 = JacobiFunctions(u, k);
        const Jacobi j2 = JacobiFunctions(v, kc);
        double den = 1.0 - j1.dn * j1.dn * j2.sn * j2.sn;
        if (den == 0.0)
            den = 1e-30;
        const Complex s = kp * Complex(j1.cn * j1.dn * j2.sn * j2.cn, j1.sn * j2.dn) / den;
        if (!bandPass) {
            Complex z = Divide(1.0 + s, 1.0 - s);
            if (highPass)
                z = -z;
            AddRoot(list, z);
            return;
        }
        const Complex root = std::sqrt(s * s + alpha * alpha - 1.0);
        AddRoot(list, Divide(alpha + root, 1.0 - s)); // G = -1
        if (u != 0.0)
            AddRoot(list, Divide(alpha - root, 1.0 - s)); // G = +1
    };
    const int halves = (order + 1) / 2;
    for (int i = 1; i <= halves; ++i) {
        double u = Kk - (2 * i - 1) * Kk / order;
        if (order % 2 == 1 && i == halves)
            u = 0.0;
        mapRoots(zeros, u, -Kkc);
        mapRoots(poles, u, vOffset);
    }
    if (zeros.size() > 2 * kMaxSections)
        throw VantrelError("EllipticalFilter: these band edges need more than " +
                           std::to_string(kMaxSections) + " sections");

    // Unit gain at the passband edge.
    const Complex zi = std::exp(Complex(0.0, -kTwoPi * edge1_ / fs));
    Complex h(1.0, 0.0);
    for (size_t s = 0; s < zeros.size(); s += 2) {
        const Complex num = 1.0 + zeros[s] * zi + zeros[s + 1] * zi * zi;
        const Complex den = 1.0 + poles[s] * zi + poles[s + 1] * zi * zi;
        h *= Divide(num, den);
    }
    const double magnitude = std::abs(h);
    if (magnitude == 0.0)
        DivisionByZero();

    order_ = order;
    zeros_ = std::move(zeros);
    poles_ = std::move(poles);
    gain_ = 1.0 / magnitude;
}

void EllipticalFilter::Run()
{
    const int sections = static_cast<int>(zeros_.size() / 2);
    if (sections > kMaxSections)
        throw VantrelError::Programming("EllipticalFilter::Run with " + std::to_string(sections) +
                                        " sections");
    kCascades[sections](input_, std::max(1, signal_->Channels()), count_, zeros_.data(),
                        poles_.data(), gain_, outputGain, output_);
}

} // namespace sonavix
