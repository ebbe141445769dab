#include "analysis/EnvelopeObj.h"
#include "analysis/RhythmObj.h"
#include "analysis/SignalObj.h"
#include "analysis/StyleObj.h"
#include "analysis/TempoObj.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/Signals.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace sonavix {
namespace {

constexpr int kRate = 22050;

// A drum loop at bpm for seconds: a falling low sine burst (kick) and a noise burst with a
// low body (snare) on the given beats of each four-beat bar, mixed and scaled to full level;
// the loop starts after a quarter second of silence.
struct Loop {
    double bpm;
    std::vector<int> kicks;  // beats 0 ... 3 of a bar
    std::vector<int> snares; // beats 0 ... 3 of a bar
    double seconds = 40.0;
};

std::vector<int16_t> drumLoop(const Loop& loop)
{
    const int count = static_cast<int>(loop.seconds * kRate);
    std::vector<double> mix(count, 0.0);
    const double beat = 60.0 / loop.bpm;
    const double lead = 0.25;
    uint32_t seed = 11;
    for (int b = 0; lead + b * beat < loop.seconds; ++b) {
        const int start = static_cast<int>((lead + b * beat) * kRate);
        const int inBar = b % 4;
        for (int k : loop.kicks) {
            if (k != inBar)
                continue;
            double phase = 0.0;
            for (int i = 0; i < kRate / 4 && start + i < count; ++i) {
                const double t = static_cast<double>(i) / kRate;
                phase += 2 * M_PI * (50.0 + 70.0 * std::exp(-t * 30.0)) / kRate;
                mix[start + i] += 26000.0 * std::exp(-t * 18.0) * std::sin(phase);
            }
        }
        for (int s : loop.snares) {
            if (s != inBar)
                continue;
            for (int i = 0; i < kRate / 5 && start + i < count; ++i) {
                const double t = static_cast<double>(i) / kRate;
                seed = seed * 1103515245u + 12345u;
                const double white = ((seed >> 16) & 0x7fff) / 16384.0 - 1.0;
                mix[start + i] += std::exp(-t * 25.0) *
                                  (14000.0 * white + 6000.0 * std::sin(2 * M_PI * 190.0 * t));
            }
        }
    }
    double peak = 1.0;
    for (double v : mix)
        peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::lround(mix[i] * 32767.0 / peak));
    return samples;
}

TEST(TempoObj, DetectsTheTempoOfDrumLoops)
{
    for (double bpm : {90.0, 100.0, 120.0, 128.0, 140.0}) {
        SCOPED_TRACE(bpm);
        SignalObj signal;
        test::Fill(signal, kRate, drumLoop({bpm, {0, 2}, {1, 3}}));
        TempoObj tempo;
        tempo.Setup(signal);
        ASSERT_TRUE(tempo.Detect());
        EXPECT_FALSE(tempo.FallbackUsed());
        EXPECT_NEAR(tempo.Tempo(), bpm, 1.0);
    }
}

TEST(TempoObj, FourOnTheFloorLoopIsRecognisedAsThatStyle)
{
    SignalObj signal;
    test::Fill(signal, kRate, drumLoop({124.0, {0, 1, 2, 3}, {1, 3}}));
    TempoObj tempo;
    tempo.Setup(signal);
    ASSERT_TRUE(tempo.Detect());
    RhythmObj rhythm;
    tempo.WalkBars(rhythm, TempoObj::kFinal);
    StyleObj style;
    style.Init();
    style.DetermineFromRhythm(rhythm);
    EXPECT_EQ(style.BestName(), "FourFloor");
    EXPECT_GE(style.BestScore(), 0.9);
}

// Bursts of a 1000 Hz tone, 40 ms long, every periodMs from 250 ms on.
std::vector<int16_t> bursts(double periodMs, double seconds)
{
    const int count = static_cast<int>(seconds * kRate);
    std::vector<int16_t> samples(count, 0);
    for (double at = 250.0; at < seconds * 1000.0; at += periodMs) {
        const int start = static_cast<int>(at * kRate / 1000.0);
        for (int i = 0; i < kRate / 25 && start + i < count; ++i)
            samples[start + i] = static_cast<int16_t>(
                std::lround(32000.0 * std::sin(2 * M_PI * 1000.0 * i / kRate)));
    }
    return samples;
}

TEST(TempoObj, SparseInputTakesTheFallback)
{
    SignalObj signal;
    test::Fill(signal, kRate, drumLoop({15.0, {0}, {}, 40.0})); // a kick every 4 s
    TempoObj tempo;
    tempo.Setup(signal);
    EXPECT_FALSE(tempo.Detect());
    EXPECT_LE(tempo.LowEvents(), 16); // at most 0.4 a second: too few to go by
    EXPECT_EQ(tempo.Tempo(), 120.0);
    EXPECT_FALSE(tempo.FallbackUsed());
    tempo.Fallback();
    EXPECT_TRUE(tempo.FallbackUsed());
    EXPECT_GE(tempo.Tempo(), 20.0);
    EXPECT_LE(tempo.Tempo(), 190.0);
}

TEST(TempoObj, GridSearchFollowsPeaksTwoSecondsApart)
{
    SignalObj signal;
    test::Fill(signal, kRate, bursts(2000.0, 30.0));
    TempoObj tempo;
    tempo.Setup(signal);
    EnvelopeObj envelope;
    envelope.Attach(signal);
    envelope.Compute(30.0, 1, 0.5);
    tempo.GridSearch(envelope);
    EXPECT_NEAR(tempo.Tempo(), 120.0, 1.0);
    int inTime = 0;
    for (const GridRun& run : tempo.BestGrid()) {
        if (run.inTime) {
            ++inTime;
            EXPECT_GE(run.count, 13);
        }
    }
    EXPECT_EQ(inTime, 1);
    EXPECT_NEAR(tempo.Phase(), 250.0, 40.0); // the first burst
}

TEST(TempoObj, WalkFromPastTheEndAddsNoBarAndCountsNothing)
{
    SignalObj signal;
    test::Fill(signal, kRate, drumLoop({120.0, {0, 2}, {1, 3}, 10.0}));
    TempoObj tempo;
    tempo.Setup(signal);
    RhythmObj rhythm;
    tempo.SetPhase(0);
    tempo.WalkBars(rhythm, TempoObj::kLowPeaks);
    EXPECT_EQ(rhythm.BarCount(), 5);
    EXPECT_GT(tempo.LowEvents(), 0);

    rhythm.Clear();
    tempo.SetPhase(10000);
    tempo.WalkBars(rhythm, TempoObj::kLowPeaks);
    EXPECT_EQ(rhythm.BarCount(), 0);
    EXPECT_EQ(tempo.LowEvents(), 0);
    EXPECT_EQ(tempo.LowLevel(), 0.0);

    tempo.SetPhase(0);
    tempo.SetTempo(0.0); // no bar length to walk by
    tempo.WalkBars(rhythm, TempoObj::kLowPeaks);
    EXPECT_EQ(rhythm.BarCount(), 0);
}

TEST(TempoObj, EventRates)
{
    struct Case {
        double lengthMs, bpm;
        int high, low;
        EventRates expected;
    } const cases[] = {
        {60000.0, 120.0, 60, 90, {2.0, 3.0, 1.0, 1.5}},
        {1500.0, 120.0, 3, 3, {0.0, 0.0, 2.0, 2.0}}, // shorter than a bar
        {60000.0, 0.0, 6, 6, {0.0, 0.0, 0.1, 0.1}},  // no tempo
        {0.0, 120.0, 0, 0, {0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lengthMs);
        const EventRates r = TempoObj::RatesOf(c.lengthMs, c.bpm, c.high, c.low);
        EXPECT_DOUBLE_EQ(r.highPerBar, c.expected.highPerBar);
        EXPECT_DOUBLE_EQ(r.lowPerBar, c.expected.lowPerBar);
        EXPECT_DOUBLE_EQ(r.highPerSecond, c.expected.highPerSecond);
        EXPECT_DOUBLE_EQ(r.lowPerSecond, c.expected.lowPerSecond);
    }
}

TEST(TempoObj, OctaveCorrections)
{
    struct Case {
        double bpm, perBar, expected;
    } const main[] = {
        {130.0, 3.0, 65.0}, {130.0, 3.3, 130.0}, {125.0, 2.0, 125.0},
        {70.0, 5.0, 140.0}, {70.0, 4.5, 70.0},   {76.0, 6.0, 76.0},
    };
    for (const Case& c : main)
        EXPECT_EQ(TempoObj::OctaveCorrected(c.bpm, c.perBar), c.expected)
            << c.bpm << " " << c.perBar;

    struct Fallback {
        double bpm, onsetRate, expected;
    } const fallback[] = {
        {100.0, 1.0, 50.0}, {100.0, 1.45, 100.0}, {70.0, 0.5, 70.0},
        {80.0, 0.5, 40.0},  {0.0, 1.0, 0.0},
    };
    for (const Fallback& c : fallback)
        EXPECT_EQ(TempoObj::FallbackCorrected(c.bpm, c.onsetRate), c.expected)
            << c.bpm << " " << c.onsetRate;
}

TEST(TempoObj, ResultsOutliveReleaseButWalksNeedSetup)
{
    TempoObj tempo;
    RhythmObj rhythm;
    EXPECT_TRUE(test::IsProgrammingError([&] { tempo.WalkBars(rhythm, TempoObj::kLowPeaks); }));
    EXPECT_TRUE(test::IsProgrammingError([&] { tempo.Detect(); }));

    SignalObj signal;
    test::Fill(signal, kRate, drumLoop({120.0, {0, 2}, {1, 3}, 10.0}));
    tempo.Setup(signal);
    tempo.SetPhase(0);
    tempo.WalkBars(rhythm, TempoObj::kLowPeaks);
    const int low = tempo.LowEvents();
    tempo.Release();
    EXPECT_EQ(tempo.LowEvents(), low);
    EXPECT_EQ(tempo.Tempo(), 120.0);
    EXPECT_TRUE(test::IsProgrammingError([&] { tempo.WalkBars(rhythm, TempoObj::kLowPeaks); }));
}

} // namespace
} // namespace sonavix
