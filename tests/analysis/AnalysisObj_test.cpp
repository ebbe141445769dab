#include "analysis/AnalysisObj.h"
#include "analysis/EngineMath.h"
#include "analysis/SpectrumObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Signals.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix {
namespace {

// 3 s of stereo at 44100 Hz: half a second of silence, then a tone on the left and the same
// tone at half level plus an offset of 40 on the right.
std::vector<int16_t> StereoSong()
{
    const int frames = 3 * 44100;
    const std::vector<int16_t> tone = test::Sine(44100, 440, 12000, frames);
    std::vector<int16_t> v(2 * frames, 0);
    for (int i = 22050; i < frames; ++i) {
        v[2 * i] = tone[i];
        v[2 * i + 1] = static_cast<int16_t>(tone[i] / 2 + 40);
    }
    return v;
}

TEST(AnalysisObj, PrepareStereoGivesAMonoFullLevelSignalAtTheTargetRate)
{
    AnalysisObj analysis("song.wav");
    EXPECT_EQ(analysis.targetRate, 22050);
    test::Fill(analysis.signal, 44100, StereoSong(), true);
    analysis.PrepareStereo(analysis.targetRate, 2.2);

    const SignalObj& s = analysis.signal;
    EXPECT_EQ(s.Channels(), 1);
    EXPECT_TRUE(s.IsStereo());
    EXPECT_EQ(s.Rate(), 22050);
    EXPECT_DOUBLE_EQ(s.Duration(), 3000.0); // the length before the silence was cut
    // Kept from 22021 (one sample before the 242-sample block that holds the tone's start) to
    // the end: 110279 frames at 44100 Hz, converted to half as many.
    EXPECT_EQ(s.Frames(), 110279 / 2);
    const auto [low, high] = std::minmax_element(s.Samples(), s.Samples() + s.Frames());
    EXPECT_TRUE(*high == 32767 || *low == -32767 || *low == -32768);
    // Mean |L - R| over all frames (silence included), scaled by the level gain.
    const double difference = (12000 * 2 / M_PI / 2) * 2.5 / 3;
    EXPECT_NEAR(s.ChannelDifference(), difference * s.LevelGain(),
                0.02 * difference * s.LevelGain());
}

TEST(AnalysisObj, PrepareSignalAtTheSignalsOwnRateLeavesTheRateAlone)
{
    // Full level and no offset: after the trim nothing else may change the samples, which a
    // pass through the rate converter would.
    std::vector<int16_t> v = test::Sine(22050, 1000, 32767, 44100);
    AnalysisObj analysis;
    test::Fill(analysis.signal, 22050, v);
    analysis.PrepareSignal(22050, 2.2);
    ASSERT_EQ(analysis.signal.Frames(), 44100);
    EXPECT_EQ(test::SamplesOf(analysis.signal), v);
    EXPECT_EQ(analysis.signal.LevelGain(), 1.0);
}

TEST(AnalysisObj, SilenceIsRejected)
{
    AnalysisObj analysis;
    test::Fill(analysis.signal, 44100, std::vector<int16_t>(88200, 0), true);
    try {
        analysis.PrepareStereo(22050, 2.2);
        FAIL() << "no error";
    } catch (const VantrelError& e) {
        EXPECT_EQ(e.Message(), "Signal has silence only");
        EXPECT_EQ(e.Code(), 1);
    }
}

// Prepares a song at 48000 Hz and takes its spectrum and statistics: every result as bytes.
std::vector<unsigned char> PrepareAndMeasure()
{
    AnalysisObj analysis;
    std::vector<int16_t> v = test::Noise(5 * 48000, 9000, 7);
    const std::vector<int16_t> tone = test::Sine(48000, 3000, 9000, 5 * 48000, -25);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(v[i] / 2 + tone[i]);
    test::Fill(analysis.signal, 48000, v);
    analysis.PrepareSignal(analysis.targetRate, 2.2);

    SpectrumObj spectrum;
    spectrum.Attach(analysis.signal);
    spectrum.windowKind = SpectrumObj::kHamming;
    spectrum.SetFrameSize(ScaledSize(analysis.signal.Rate(), 1024));
    spectrum.Compute(0.5);
    spectrum.ComputeStatistics();

    std::vector<unsigned char> bytes;
    auto append = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const unsigned char*>(p),
                     static_cast<const unsigned char*>(p) + n);
    };
    append(analysis.signal.Samples(), sizeof(int16_t) * analysis.signal.Frames());
    append(spectrum.Values(), sizeof(float) * spectrum.Count());
    append(&spectrum.Statistics(), sizeof(SpectrumStatistics));
    return bytes;
}

TEST(AnalysisObj, RepeatedRunsGiveIdenticalBits)
{
    const std::vector<unsigned char> first = PrepareAndMeasure();
    EXPECT_EQ(PrepareAndMeasure(), first);

    // Two analyses at once in one process do not disturb each other.
    std::vector<unsigned char> a, b;
    std::thread one([&] { a = PrepareAndMeasure(); });
    std::thread two([&] { b = PrepareAndMeasure(); });
    one.join();
    two.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
}

} // namespace
} // namespace sonavix
