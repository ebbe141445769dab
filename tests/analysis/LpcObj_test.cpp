#include "analysis/LpcObj.h"
#include "analysis/SignalObj.h"
#include "analysis/TrackerObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/Signals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using test::ErrorOf;
using test::Fill;

constexpr int kRate = 22050;

// The analysis written out plainly, to hold the fast kernels to.
namespace plain {

std::vector<float> Coefficients(const std::vector<float>& x, int p)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> r(p + 1, 0.0);
    for (int k = 0; k <= p; ++k)
        for (int i = 0; i < n - k; ++i)
            r[k] += static_cast<double>(x[i]) * x[i + k];
    std::vector<double> a(p + 1, 0.0), previous(p + 1, 0.0);
    double error = r[0];
    for (int i = 1; i <= p && error > 0; ++i) {
        double sum = 0;
        for (int j = 1; j < i; ++j)
            sum += a[j] * r[i - j];
        const double k = (r[i] - sum) / error;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] - k * previous[i - j];
        a[i] = k;
        error *= 1 - k * k;
    }
    return std::vector<float>(a.begin() + 1, a.end());
}

std::vector<float> Envelope(const std::vector<float>& a, int width)
{
    std::vector<double> sine(2 * width), cosine(2 * width);
    for (int i = 0; i < 2 * width; ++i) {
        sine[i] = std::sin(M_PI * i / width);
        cosine[i] = std::cos(M_PI * i / width);
    }
    std::vector<float> row(width);
    for (int i = 0; i < width; ++i) {
        double C = 0, S = 0;
        for (size_t k = 1; k <= a.size(); ++k) {
            const size_t at = (static_cast<size_t>(i) * k) % (2 * width);
            C += a[k - 1] * cosine[at];
            S += a[k - 1] * sine[at];
        }
        row[i] = static_cast<float>(1 / std::sqrt(S * S + (1 - C) * (1 - C)));
    }
    return row;
}

std::vector<float> Frame(const std::vector<int16_t>& samples, size_t start, int L, bool hamming)
{
    std::vector<float> x(L);
    for (int j = 0; j < L; ++j) {
        x[j] = static_cast<float>(samples[start + j]) * (1.0f / 32767.0f);
        if (hamming)
            x[j] = static_cast<float>(x[j] * (0.54 - 0.46 * std::cos(2 * M_PI * j / (L - 1))));
    }
    return x;
}

} // namespace plain

// Noise through a resonance of radius 0.99 at hz (with a little plain noise on top), at a
// level that stays within 16 bits.
std::vector<int16_t> Resonance(double hz, int count, uint32_t seed = 3)
{
    const std::vector<int16_t> drive = test::Noise(count, 300, seed);
    const double r = 0.99, c = 2 * r * std::cos(2 * M_PI * hz / kRate);
    std::vector<int16_t> v(count);
    double y1 = 0, y2 = 0;
    for (int i = 0; i < count; ++i) {
        const double y = drive[i] + c * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        v[i] = static_cast<int16_t>(std::lround(std::clamp(y, -32768.0, 32767.0)));
    }
    return v;
}

TEST(LpcObj, FrameSizeMustBeAPowerOfTwo)
{
    LpcObj lpc;
    EXPECT_EQ(lpc.Width(), 512);
    for (int n : {1, 512, 2048}) {
        EXPECT_EQ(ErrorOf([&] { lpc.SetFrameSize(n); }), "none");
        EXPECT_EQ(lpc.Width(), n);
        EXPECT_EQ(1 << lpc.PointsLog2(), n);
    }
    for (int n : {511, 768, 0, -4})
        EXPECT_EQ(ErrorOf([&] { lpc.SetFrameSize(n); }), "LPC FrameSize must be power of 2") << n;
    EXPECT_EQ(ErrorOf([&] { lpc.SetFrameLength(256); }), "SetStep:programming error:Rate");
}

TEST(LpcObj, KernelsMatchThePlainAnalysis)
{
    const std::vector<int16_t> samples = Resonance(700, 3000);
    for (int p : {0, 1, 7, 40, 300}) {
        SCOPED_TRACE(p);
        LpcObj lpc;
        lpc.order = p;
        lpc.SetFrameSize(256);
        for (int n : {3, 100, 1200}) {
            const std::vector<float> x = plain::Frame(samples, 500, n, false);
            std::vector<float> a(p);
            lpc.Coefficients(x.data(), n, a.data());
            // The same sums in the same order: the same bits.
            ASSERT_EQ(a, plain::Coefficients(x, p)) << n;
            std::vector<float> row(256);
            lpc.Envelope(a.data(), row.data());
            const std::vector<float> expected = plain::Envelope(a, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR(row[i], expected[i], 2e-6 * expected[i]) << n << " " << i;
        }
    }
}

TEST(LpcObj, RowsMatchThePlainAnalysis)
{
    std::vector<int16_t> samples = Resonance(1500, 6000, 9);
    const std::vector<int16_t> tone = test::Sine(kRate, 400, 8000, 6000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::clamp(samples[i] + tone[i], -32768, 32767));
    for (bool hamming : {false, true}) {
        SCOPED_TRACE(hamming);
        SignalObj signal;
        Fill(signal, kRate, samples);
        LpcObj lpc;
        lpc.Attach(signal);
        lpc.SetRange(300, 5800);
        lpc.order = 30;
        lpc.windowKind = hamming ? 2 : 0;
        lpc.SetFrameLength(1000);
        lpc.SetFrameSize(128);
        lpc.Compute(0.3);
        ASSERT_EQ(lpc.Step(), 700);
        ASSERT_EQ(lpc.Rows(), (5500 - 1000) / 700 + 1);
        for (int r = 0; r < lpc.Rows(); ++r) {
            const auto a =
                plain::Coefficients(plain::Frame(samples, 300 + r * 700, 1000, hamming), 30);
            const auto expected = plain::Envelope(a, 128);
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR(lpc.Row(r)[i], expected[i] / 128, 2e-6 * expected[i] / 128)
                    << r << " " << i;
        }
    }
}

// Compute runs several frames' recursions side by side; every row must still be the frame's
// own analysis to the last bit, across whole and partial batches, silent frames (whose
// recursion stops at once) among sounding ones included.
TEST(LpcObj, RowsAreEachFrameAnalysedAlone)
{
    const int L = 512, width = 64, rows = 19;
    std::vector<int16_t> samples = Resonance(900, L * rows, 5);
    for (int silent : {5, 6, 12, 18})
        std::fill_n(samples.begin() + silent * L, L, int16_t{0});
    SignalObj signal;
    Fill(signal, kRate, samples);
    for (int p : {0, 13, 40}) {
        SCOPED_TRACE(p);
        LpcObj lpc;
        lpc.Attach(signal);
        lpc.order = p;
        lpc.windowKind = 2;
        lpc.SetFrameLength(L);
        lpc.SetFrameSize(width);
        lpc.Compute(0.0);
        ASSERT_EQ(lpc.Rows(), rows);
        LpcObj alone;
        alone.order = p;
        alone.SetFrameSize(width);
        for (int r = 0; r < rows; ++r) {
            const std::vector<float> x = plain::Frame(samples, r * L, L, true);
            std::vector<float> a(p);
            std::vector<float> expected(width);
            alone.Coefficients(x.data(), L, a.data());
            alone.Envelope(a.data(), expected.data());
            for (float& v : expected)
                v /= static_cast<float>(width);
            ASSERT_EQ(std::vector<float>(lpc.Row(r), lpc.Row(r) + width), expected) << r;
        }
    }
}

TEST(LpcObj, ZeroFrameIsFlat)
{
    SignalObj signal;
    Fill(signal, kRate, std::vector<int16_t>(5000, 0));
    LpcObj lpc;
    lpc.Attach(signal);
    lpc.SetFrameLength(1024);
    lpc.Compute(0);
    ASSERT_EQ(lpc.Rows(), 4);
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(lpc.Row(r)[i], 1.0f / 512);
}

TEST(LpcObj, SingleResonanceGivesOnePeakAtItsFrequency)
{
    SignalObj signal;
    Fill(signal, kRate, Resonance(2000, 4096 * 4));
    LpcObj lpc;
    lpc.Attach(signal);
    lpc.SetRange(0, signal.Frames());
    lpc.SetFrameLength(4096);
    lpc.SetFrameSize(512);
    lpc.Compute(0);
    ASSERT_EQ(lpc.Rows(), 4);
    const int point = static_cast<int>(std::lround(2000.0 * 2 * 512 / kRate));
    // The envelope of 100 coefficients ripples a little elsewhere, 20 times lower.
    lpc.TrackPeaks(0.05f, 0.04f, 0.1f, 200);
    const TrackerObj& tracker = *lpc.Tracker();
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const float* row = lpc.Row(r);
        EXPECT_NEAR(std::max_element(row, row + 512) - row, point, 1);
        ASSERT_EQ(tracker.Frames()[r].count, 1);
        EXPECT_NEAR(tracker.Peaks()[tracker.Frames()[r].first].frequency, 2000, kRate / 1024.0);
    }
    EXPECT_EQ(tracker.Peaks()[0].next, 1) << "one track";
}

TEST(LpcObj, ResidualOfASineIsNearZero)
{
    SignalObj signal;
    Fill(signal, kRate, test::Sine(kRate, 440, 20000, 3000));
    LpcObj lpc;
    lpc.Attach(signal);
    lpc.order = 20;
    lpc.SetFrameLength(800);
    SignalObj residual, prediction;
    lpc.Residual(residual, &prediction);
    ASSERT_EQ(residual.Frames(), 3000);
    ASSERT_EQ(prediction.Rate(), kRate);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(residual.Samples()[i], 0);
    // Frames of 800 every 780 samples: 3 frames, so the last 640 samples are not predicted.
    for (int i = 20; i < 2360; ++i) {
        ASSERT_LE(std::abs(residual.Samples()[i]), 50) << i; // of 20000
        ASSERT_EQ(residual.Samples()[i] + prediction.Samples()[i], signal.Samples()[i]) << i;
    }
    for (int i = 2360; i < 3000; ++i)
        ASSERT_EQ(prediction.Samples()[i], 0);

    lpc.order = 800;
    EXPECT_EQ(ErrorOf([&] { lpc.Residual(residual, nullptr); }), "SetStep:programming error:Step");
}

} // namespace
} // namespace sonavix
