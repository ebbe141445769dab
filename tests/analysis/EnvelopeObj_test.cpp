#include "analysis/EnvelopeObj.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/Signals.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using test::Fill;

constexpr int kRate = 22050;
constexpr int kWindow = 1323; // 60 ms at 22050 Hz
constexpr double kHop = 1323 * 1000.0 / kRate;

// Blocks of one 60 ms window each at a constant sample value: with 60 ms windows and no
// overlap the envelope reads exactly these values.
std::vector<int16_t> Blocks(const std::vector<int>& levels)
{
    std::vector<int16_t> v;
    for (int level : levels)
        v.insert(v.end(), kWindow, static_cast<int16_t>(level));
    return v;
}

struct Envelope {
    SignalObj signal;
    EnvelopeObj envelope;

    explicit Envelope(const std::vector<int16_t>& samples, double windowMs = 60, int kind = 0,
                      double overlap = 0)
    {
        Fill(signal, kRate, samples);
        envelope.Attach(signal);
        envelope.Compute(windowMs, kind, overlap);
    }
};

// The envelope as written out: each window's RMS summed afresh.
std::vector<float> DirectEnvelope(const std::vector<int16_t>& x, int L, int step, int kind)
{
    std::vector<float> out;
    const int h = L / 2;
    for (size_t s = 0; s + L <= x.size(); s += step) {
        double e = 0;
        for (int j = 0; j < L; ++j) {
            const double w = kind == 0 ? 1.0 : (j <= h ? double(j) / h : 1.0 - double(j - h) / h);
            e += double(x[s + j]) * x[s + j] * w;
        }
        out.push_back(static_cast<float>(std::sqrt(e / L)));
    }
    return out;
}

TEST(EnvelopeObj, WindowsMatchTheDirectSums)
{
    const std::vector<int16_t> noise = test::Noise(40000, 20000, 7);
    struct Case {
        double windowMs;
        int kind;
        double overlap;
        int L, step;
    } const cases[] = {
        {60, 0, 0, 1323, 1323},    {60, 0, 0.5, 1323, 661}, {30, 1, 0.5, 661, 330},
        {120, 0, 0.6, 2646, 1058}, {17, 0, -0.5, 374, 561},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowMs);
        Envelope e(noise, c.windowMs, c.kind, c.overlap);
        ASSERT_EQ(e.envelope.WindowLength(), c.L);
        ASSERT_EQ(e.envelope.Step(), c.step);
        EXPECT_DOUBLE_EQ(e.envelope.HopMs(), 1000.0 / kRate * c.step);
        const std::vector<float> direct = DirectEnvelope(noise, c.L, c.step, c.kind);
        ASSERT_EQ(e.envelope.Rows(), static_cast<int>(direct.size()));
        float maximum = 0;
        for (int i = 0; i < e.envelope.Rows(); ++i) {
            ASSERT_EQ(e.envelope.Envelope()[i], direct[i]) << i;
            maximum = std::max(maximum, direct[i]);
        }
        EXPECT_EQ(e.envelope.Maximum(), maximum);
    }
    // A triangle-weighted constant reads 1/sqrt(2) of it; an unknown kind reads 0.
    EXPECT_NEAR(Envelope(std::vector<int16_t>(4000, 1000), 60, 1).envelope.Envelope()[0], 707.1,
                0.5);
    EXPECT_EQ(Envelope(std::vector<int16_t>(4000, 1000), 60, 5).envelope.Envelope()[0], 0.0f);
    // Shorter than one window: no rows.
    EXPECT_EQ(Envelope(std::vector<int16_t>(1000, 1000)).envelope.Rows(), 0);
}

TEST(EnvelopeObj, SilenceHasNoSound)
{
    Envelope e(std::vector<int16_t>(kWindow * 10, 0));
    ASSERT_EQ(e.envelope.Rows(), 10);
    EXPECT_DOUBLE_EQ(e.envelope.SoundStart(), 10 * kHop);
    EXPECT_DOUBLE_EQ(e.envelope.SoundEnd(), -kHop);
    EXPECT_EQ(e.envelope.FirstSoundFrame(), 10);
    EXPECT_EQ(e.envelope.FadeLength(0), 0);
    double steps = 1, lowest = 1;
    e.envelope.LevelSteps(2, steps, lowest);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(lowest, 0);
}

TEST(EnvelopeObj, SmoothingSpeedsUpForThreeStepsOfAJump)
{
    std::vector<int> levels(20, 1000);
    levels.insert(levels.end(), 20, 3000);
    Envelope e(Blocks(levels));
    const std::vector<float>& s = e.envelope.Smoothed();
    const double a0 = kHop * 0.01 * 0.02;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(s[i], 1000.0f) << "a steady level keeps the base coefficient";
    // The coefficient doubles at each of three jumps in a row, then stays.
    double expected = 1000;
    const double coefficients[] = {2 * a0, 4 * a0, 8 * a0, 8 * a0};
    for (int i = 0; i < 4; ++i) {
        expected = static_cast<float>(expected * (1 - coefficients[i]) + coefficients[i] * 3000);
        EXPECT_FLOAT_EQ(s[20 + i], static_cast<float>(expected)) << i;
    }
}

TEST(EnvelopeObj, PeakNear)
{
    //                        0  1    2    3    4    5   6   7
    Envelope e(Blocks({0, 100, 300, 200, 100, 50, 100, 150}));
    struct Case {
        const char* name;
        double start, duration, threshold;
        double time;
        int shape;
        double value;
    } const cases[] = {
        {"local maximum", 0, 4 * kHop, 0, 2 * kHop, 1, 300},
        {"below the threshold", 0, 4 * kHop, 300, -1, 1, 300},
        {"falling into the range", 2.5 * kHop, 2 * kHop, 0, 2.5 * kHop, 0, 250},
        {"rising out of the range", 5 * kHop, 1.5 * kHop, 0, 6.5 * kHop, 2, 125},
        {"maximum on the last frame", 6 * kHop, 5 * kHop, 0, 7 * kHop, 1, 150},
        {"past the end", 8 * kHop, 5 * kHop, 0, -1, -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int shape = -7;
        double value = -7;
        EXPECT_NEAR(e.envelope.PeakNear(c.start, c.duration, c.threshold, shape, value, 1.0),
                    c.time, 1e-9);
        EXPECT_EQ(shape, c.shape);
        EXPECT_NEAR(value, c.value, 1e-9);
    }
    // With a negative threshold the smoothed envelope times the factor is the limit.
    int shape = 0;
    double value = 0;
    EXPECT_EQ(e.envelope.PeakNear(0, 4 * kHop, -1, shape, value, 1000.0), -1);
    EXPECT_NEAR(e.envelope.PeakNear(0, 4 * kHop, -1, shape, value, 1.0), 2 * kHop, 1e-9);
}

TEST(EnvelopeObj, FadeLength)
{
    struct Case {
        const char* name;
        std::vector<int> levels;
        int least, expected;
    } const cases[] = {
        {"six falling frames", {500, 500, 700, 600, 500, 400, 300, 200, 100, 0}, 4, 6},
        {"one frame out of step", {400, 400, 800, 700, 600, 650, 300, 200, 100, 0}, 4, 5},
        {"not more than least", {500, 500, 400, 300, 200, 100, 0}, 4, 0},
        {"abrupt end", {500, 500, 500, 500, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Envelope(Blocks(c.levels)).envelope.FadeLength(c.least), c.expected);
    }
}

TEST(EnvelopeObj, LevelSteps)
{
    std::vector<int> levels(30, 1000);
    levels.insert(levels.end(), 30, 4000);
    double steps = 0, lowest = 0;
    Envelope(Blocks(levels)).envelope.LevelSteps(8, steps, lowest);
    const double low = 20 * std::log10(1001.0), high = 20 * std::log10(4001.0);
    EXPECT_NEAR(steps, (high - low) / 128, 1e-9);
    EXPECT_NEAR(lowest, low, 1e-9);

    Envelope(Blocks(std::vector<int>(60, 1000))).envelope.LevelSteps(8, steps, lowest);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(lowest, 0) << "no step found";
}

TEST(EnvelopeObj, RangeMeasures)
{
    Envelope e(Blocks({32767, 0, 100, 200, 300, 400}));
    struct Case {
        const char* name;
        double start, duration;
        double mean, meanDb, deviation;
    } const cases[] = {
        {"full scale", 0, kHop, 32767, 0, 0},
        {"zero frame", kHop, kHop, 0, 20 * std::log10(1.0 / 32767 / 32767), 0},
        {"four frames", 2 * kHop, 4 * kHop, 250, 0, 129.0994},
        {"past the end", 3 * kHop, 4 * kHop, 0, 0, 0},
        {"no frame", 2 * kHop, 0, 0, 0, 0},
        {"before the start", -2 * kHop, 2 * kHop, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(e.envelope.MeanBetween(c.start, c.duration), c.mean, 1e-9);
        if (c.meanDb != 0) {
            EXPECT_NEAR(e.envelope.MeanDbBetween(c.start, c.duration), c.meanDb, 1e-9);
        }
        EXPECT_NEAR(e.envelope.DeviationBetween(c.start, c.duration), c.deviation, 1e-4);
        EXPECT_EQ(e.envelope.Measures().mean, static_cast<float>(c.mean));
    }
    EXPECT_NEAR(e.envelope.MeanDbBetween(2 * kHop, 4 * kHop),
                (20 * std::log10(100 * 200 * 300 * 400.0 / std::pow(32767.0, 4))) / 4, 1e-9);
    EXPECT_NEAR(Envelope(std::vector<int16_t>(4000, 3277)).envelope.LevelDb(),
                20 * std::log10(std::sqrt(4000.0 / 3999) * 3277 / 32767), 1e-9);
    EXPECT_EQ(Envelope(Blocks({0, 10, 0, 30, 0, 20, 5})).envelope.CountPeaksAbove(0), 3);
    EXPECT_EQ(Envelope(std::vector<int16_t>(1, 3277), 0.05).envelope.LevelDb(), 0)
        << "no spread over a single sample";
}

TEST(EnvelopeObj, DescribeWithFewFramesStaysInside)
{
    struct Case {
        std::vector<int> levels;
        float median, range;
    } const cases[] = {
        {{100, 400, 200}, 200, 75},      // 3 frames: the whole spread
        {{100, 400, 200, 300}, 250, 75}, // even count: mean of the middle two
        {{0, 0, 0}, 0, 0},               // zero maximum
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6.5, 100.0f * 10 / 12}, // from the 10%
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels.size());
        Envelope e(Blocks(c.levels));
        e.envelope.Describe(0, e.envelope.Rows() * kHop);
        EXPECT_EQ(e.envelope.Measures().median, c.median);
        EXPECT_FLOAT_EQ(e.envelope.Measures().range, c.range);
    }
    // A range past the last frame leaves the measures.
    Envelope e(Blocks({100, 200}));
    e.envelope.Describe(kHop, 2 * kHop);
    EXPECT_EQ(e.envelope.Measures().median, 0);
}

// Bursts of a 200 Hz tone at the given times (ms), 30 ms each, in silence.
std::vector<int16_t> Bursts(const std::vector<double>& times, int amplitude, int total)
{
    std::vector<int16_t> v(total, 0);
    for (double t : times) {
        const int start = static_cast<int>(t * kRate / 1000);
        for (int i = 0; i < kRate * 30 / 1000 && start + i < total; ++i)
            v[start + i] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 200 * i / kRate)));
    }
    return v;
}

TEST(EnvelopeObj, CrossingEventsKeepTheFirstOfCloseOnes)
{
    Envelope e(Bursts({500, 550, 1000}, 20000, kRate * 2));
    e.envelope.eventMode = 0;
    e.envelope.DetectEvents();
    const std::vector<EnvelopeEvent>& events = e.envelope.Events();
    ASSERT_EQ(events.size(), 2u);
    // An event lies at the loudest sample of the 17 ms after its crossing.
    EXPECT_NEAR(events[0].time, 508, 9);
    EXPECT_NEAR(events[1].time, 1008, 9);
    EXPECT_EQ(events[0].peak, 20000);
    EXPECT_DOUBLE_EQ(e.envelope.EventsPer(1), 1.0);

    // A weak burst falls below the share of the largest peak.
    Envelope weak(Bursts({200, 1000}, 20000, kRate * 2));
    for (int i = 1000 * kRate / 1000; i < 1030 * kRate / 1000; ++i)
        weak.signal.Samples()[i] /= 4;
    weak.envelope.DetectEvents();
    EXPECT_EQ(weak.envelope.Events().size(), 1u);
    EXPECT_EQ(weak.envelope.EventsPer(10), 0) << "fewer than 2 events";
}

TEST(EnvelopeObj, HalfWaveEventsFindAnAttack)
{
    // A quiet 100 Hz tone with one loud half-wave at 1000 ms.
    std::vector<int16_t> v = test::Sine(kRate, 100, 300, kRate * 2);
    const int click = kRate; // a rise through zero of the tone
    for (int i = 0; i < 110; ++i)
        v[click + i] = static_cast<int16_t>(std::lround(25000 * std::sin(M_PI * i / 110.25)));
    Envelope e(v, 60, 0, 0);
    e.envelope.eventMode = 3;
    e.envelope.DetectEvents();
    ASSERT_EQ(e.envelope.Events().size(), 1u);
    EXPECT_NEAR(e.envelope.Events()[0].time, 1000 + 55 * 1000.0 / kRate, 0.1);
    EXPECT_EQ(e.envelope.Events()[0].peak, 25000);

    e.envelope.minimumRise = 30000;
    e.envelope.DetectEvents();
    EXPECT_TRUE(e.envelope.Events().empty());
}

TEST(EnvelopeObj, MisuseIsAProgrammingError)
{
    const auto error = test::IsProgrammingError;
    EnvelopeObj unattached;
    EXPECT_TRUE(error([&] { unattached.Compute(60, 0, 0); }));
    SignalObj signal;
    Fill(signal, kRate, std::vector<int16_t>(4000, 1));
    EnvelopeObj e;
    e.Attach(signal);
    EXPECT_TRUE(error([&] { e.Compute(60, 0, 1.0); })) << "no hop";
    EXPECT_TRUE(error([&] { e.Compute(std::numeric_limits<double>::infinity(), 0, 0); }));
    e.eventMode = 2;
    EXPECT_TRUE(error([&] { e.DetectEvents(); })) << "before Compute";
    e.eventMode = 4;
    EXPECT_TRUE(error([&] { e.DetectEvents(); }));
}

} // namespace
} // namespace sonavix
