#include "analysis/AnalysisStages.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/TrackerObj.h"
#include "tests/analysis/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(RepeatStage, CountsTheRepeatedBlockAndEachRepeat)
{
    // At 120 BPM the 2048-point frames step 1378 samples. Noise of 40 frames, then a block of
    // 32 frames played three times (and its first frame once more, so the last repeat's frames
    // are whole), then other noise.
    const int hop = 1378;
    const std::vector<int16_t> block = test::Noise(32 * hop, 8000, 5);
    std::vector<int16_t> v = test::Noise(40 * hop, 8000, 3);
    for (int k = 0; k < 3; ++k)
        v.insert(v.end(), block.begin(), block.end());
    v.insert(v.end(), block.begin(), block.begin() + 2048);
    const std::vector<int16_t> after = test::Noise(60 * hop, 8000, 9);
    v.insert(v.end(), after.begin(), after.end());
    SignalObj signal;
    test::Fill(signal, 22050, v);
    const int frames = (static_cast<int>(v.size()) - 2048) / hop + 1;
    EXPECT_DOUBLE_EQ(RepeatCoverage(signal, 120.0), 3 * 32 * 100.0 / frames);

    SignalObj noise;
    test::Fill(noise, 22050, test::Noise(10 * 22050, 8000, 3));
    EXPECT_EQ(RepeatCoverage(noise, 120.0), 0.0);
    for (double tempo : {0.0, -120.0, std::nan("")})
        EXPECT_EQ(RepeatCoverage(signal, tempo), 0.0) << tempo;
}

TEST(BandDensityStage, EmptyBandAndNoSoundingTime)
{
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        double broadband; // NaN: above 0
    } cases[] = {
        // A 1 kHz tone never fills 2100-2600 Hz: one segment from start to end, no dense time.
        {"tone", test::Sine(22050, 1000, 20000, 10 * 22050), NAN},
        // Nothing above 50: no sounding time.
        {"quiet", test::Noise(10 * 22050, 40, 4), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalObj signal;
        test::Fill(signal, 22050, c.samples);
        const BandDensity d = MeasureBandDensity(signal);
        EXPECT_EQ(d.denseTimeFraction, 0.0);
        EXPECT_EQ(d.denseBandDensity, 0.0);
        if (std::isnan(c.broadband))
            EXPECT_GT(d.broadbandDensity, 0.0);
        else
            EXPECT_EQ(d.broadbandDensity, c.broadband);
    }

    // Noise fills the band everywhere: the whole sounding time is dense.
    SignalObj noise;
    test::Fill(noise, 22050, test::Noise(10 * 22050, 20000, 6));
    const BandDensity d = MeasureBandDensity(noise);
    EXPECT_NEAR(d.denseTimeFraction, 1.0, 0.01);
    EXPECT_GT(d.denseBandDensity, 0.5);
    EXPECT_GT(d.broadbandDensity, 0.5);
}

TEST(LevelChangeStage, ShortOrSteadySongsScoreZero)
{
    for (double seconds : {9.9, 30.0}) {
        SignalObj signal;
        test::Fill(signal, 22050, test::Sine(22050, 440, 16000, static_cast<int>(seconds * 22050)));
        const LevelChangeScores scores = MeasureLevelChanges(signal);
        EXPECT_EQ(scores.rate, 0.0) << seconds;
        EXPECT_EQ(scores.histogram, 0.0) << seconds;
    }
}

TEST(LevelChangeStage, AChangeInTheLastTwelveSecondsIsKept)
{
    // Quiet noise for 30 s, then a 1 kHz tone for 10 s: the change lies within the last 12 s.
    std::vector<int16_t> v = test::Noise(30 * 22050, 30, 2);
    const std::vector<int16_t> tone = test::Sine(22050, 1000, 16000, 10 * 22050);
    v.insert(v.end(), tone.begin(), tone.end());
    SignalObj signal;
    test::Fill(signal, 22050, v);
    SpectrumObj spectrum;
    spectrum.Attach(signal);
    spectrum.SetFrameSize(4096);
    spectrum.windowKind = SpectrumObj::kHamming;
    spectrum.Compute(0.0);
    int bands = 0;
    const std::vector<LevelChange> changes =
        FindLevelChanges(spectrum, signal.FirstTimeAbove(5), signal.LastTimeAbove(50), bands);
    EXPECT_GT(bands, 200);
    EXPECT_LT(bands, 400); // bands narrower than a column are passed over
    bool atTheTone = false;
    for (const LevelChange& c : changes) {
        EXPECT_GT(c.magnitude, 3.5);
        if (c.timeMs == 30000.0 &&
            std::abs(std::exp(std::log(50.0) + c.band * std::log(200.0) * 0.0025) - 1000.0) < 30.0)
            atTheTone = true;
    }
    EXPECT_TRUE(atTheTone);
}

TEST(LevelChangeStage, ScoresFromChanges)
{
    EXPECT_EQ(ScoreLevelChanges({}, 60000, 300).rate, 0.0);
    EXPECT_EQ(ScoreLevelChanges({}, 60000, 300).histogram, 0.0);

    // 40 bands change at 20 s (by 4 dB) and again at 25 s (by 5 dB): less than 9 s apart, one
    // section.
    std::vector<LevelChange> changes;
    for (int band = 0; band < 40; ++band) {
        changes.push_back({20000.0, band, 4.0});
        changes.push_back({25000.0, band, 5.0});
    }
    const LevelChangeScores scores = ScoreLevelChanges(changes, 60000.0, 300);
    // 80 changes of 360 dB in all over 300 bands and 6 tens of seconds, one section.
    EXPECT_DOUBLE_EQ(scores.rate, (360.0 / (5 * 300 * 6)) * (80.0 / (300 * 6)) * (1.0 / 6) * 1e4);
    // Every band changes twice, more than once a minute: 80 / 3600 x 4.5 dB x 40 bands.
    EXPECT_DOUBLE_EQ(scores.histogram, (80.0 / 3600) * (360.0 / 80) * 40);
}

TEST(ScalePatternStage, NoSustainedNotesGiveZero)
{
    SignalObj signal;
    test::Fill(signal, 22050, test::Noise(5 * 22050, 9000, 8));
    EXPECT_EQ(ScaleShareMean(signal, IntervalPatterns()), 0.0);
}

} // namespace
} // namespace sonavix
