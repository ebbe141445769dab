#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Signals.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace sonavix {
namespace {

using test::Fill;
using test::SamplesOf;

// Runs f and returns the VantrelError it throws (message "none" when it throws nothing).
template <typename F> VantrelError Thrown(F f)
{
    try {
        f();
    } catch (const VantrelError& e) {
        return e;
    }
    return VantrelError("none", 0);
}

std::vector<int16_t> Pattern(int count, std::initializer_list<std::pair<int, int>> loud,
                             int16_t level, int16_t rest = 0)
{
    std::vector<int16_t> v(count, rest);
    for (auto [from, to] : loud)
        std::fill(v.begin() + from, v.begin() + to, level);
    return v;
}

TEST(SignalObj, CreateBufferCountsFramesOfAllChannels)
{
    SignalObj s;
    s.CreateBuffer(44101, 44100, true); // an odd count of stereo samples drops the half frame
    EXPECT_EQ(s.Channels(), 2);
    EXPECT_TRUE(s.IsStereo());
    EXPECT_EQ(s.Frames(), 22050);
    EXPECT_EQ(s.TotalSamples(), 44100);
    EXPECT_DOUBLE_EQ(s.Duration(), 500.0);

    s.CreateBuffer(100, 8000, false);
    EXPECT_EQ(s.Channels(), 1);
    EXPECT_FALSE(s.IsStereo());
    EXPECT_EQ(s.Frames(), 100);

    EXPECT_EQ(
        Thrown([&] { s.CreateBuffer(100, 0, false); }).Message().rfind("Programming error: ", 0),
        0u);
}

TEST(SignalObj, TruncateKeepsTheRangeAndRefusesAnEmptyOne)
{
    struct Case {
        double startMs, lengthMs;
        int firstIndex, frames; // frames -1: "Signal is corrupt"
    } const cases[] = {
        {0, 500, 0, 500},       {250, 500, 250, 500},
        {250.9, 0.99, 250, -1}, {900, 500, 900, 100}, // past the end: keeps up to the end
        {1000, 10, 0, -1},      {0, 0.5, 0, -1},
    };
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[i] = static_cast<int16_t>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startMs << " + " << c.lengthMs);
        SignalObj s;
        Fill(s, 1000, ramp);
        if (c.frames < 0) {
            EXPECT_EQ(Thrown([&] { s.Truncate(c.startMs, c.lengthMs); }).Message(),
                      "Signal is corrupt");
            EXPECT_EQ(s.Frames(), 1000);
            EXPECT_EQ(SamplesOf(s), ramp);
            continue;
        }
        s.Truncate(c.startMs, c.lengthMs);
        EXPECT_EQ(s.Frames(), c.frames);
        EXPECT_EQ(s.TotalSamples(), c.frames);
        EXPECT_EQ(s.Samples()[0], c.firstIndex);
        EXPECT_EQ(s.Samples()[c.frames - 1], c.firstIndex + c.frames - 1);
        EXPECT_DOUBLE_EQ(s.Duration(), 1000.0); // the length before the cut stays recorded
    }
}

TEST(SignalObj, TruncateKeepsStereoFramesTogether)
{
    SignalObj s;
    Fill(s, 1000, {1, -1, 2, -2, 3, -3, 4, -4}, true);
    s.Truncate(1, 2);
    EXPECT_EQ(SamplesOf(s), (std::vector<int16_t>{2, -2, 3, -3}));
}

TEST(SignalObj, SegmentViewsTheParentAndIsShortenedToItsEnd)
{
    SignalObj s;
    std::vector<int16_t> samples(5000);
    for (int i = 0; i < 5000; ++i)
        samples[i] = static_cast<int16_t>(i);
    Fill(s, 1000, samples);

    SignalObj* inside = s.Segment(1000, 2000);
    EXPECT_EQ(inside->Samples(), s.Samples() + 1000);
    EXPECT_EQ(inside->Frames(), 2000);
    EXPECT_EQ(inside->Rate(), 1000);

    SignalObj* beyond = s.Segment(4000, 120000); // shortened to the end
    EXPECT_EQ(beyond->Frames(), 1000);
    EXPECT_EQ(beyond->Samples()[999], 4999);

    SignalObj* past = s.Segment(6000, 1000); // nothing left
    EXPECT_EQ(past->Frames(), 0);

    // The parent owns its segments and cannot drop the samples they view.
    EXPECT_EQ(Thrown([&] { s.Truncate(0, 100); }).Message().rfind("Programming error: ", 0), 0u);
}

TEST(SignalObj, FirstAndLastTimeAbove)
{
    SignalObj s;
    Fill(s, 1000, {0, 3, -6, 2, 0, 0});
    EXPECT_DOUBLE_EQ(s.FirstTimeAbove(2), 1.0);
    EXPECT_DOUBLE_EQ(s.LastTimeAbove(2), 2.0);
    EXPECT_DOUBLE_EQ(s.FirstTimeAbove(5), 2.0);
    EXPECT_DOUBLE_EQ(s.FirstTimeAbove(6), 6.0); // none: the length
    EXPECT_DOUBLE_EQ(s.LastTimeAbove(6), -1.0); // none: -1000 / rate
}

TEST(SignalObj, MixToMonoMeasuresTheChannelDifference)
{
    SignalObj s;
    Fill(s, 1000, {3, -6, 100, 50, -7, -8}, true);
    EXPECT_EQ(s.MixToMono(), 20);                                // (9 + 50 + 1) / 3
    EXPECT_EQ(SamplesOf(s), (std::vector<int16_t>{-1, 75, -7})); // (L + R) / 2 toward zero
    EXPECT_EQ(s.Channels(), 1);
    EXPECT_EQ(s.Frames(), 3);
    EXPECT_TRUE(s.IsStereo()); // still records that the song was stereo

    SignalObj same;
    Fill(same, 1000, {5, 5, -9, -9}, true);
    EXPECT_EQ(same.MixToMono(), 0);
    EXPECT_EQ(same.ChannelDifference(), 0);

    SignalObj mono;
    Fill(mono, 1000, {5, 7});
    EXPECT_EQ(mono.MixToMono(), 0);
    EXPECT_EQ(SamplesOf(mono), (std::vector<int16_t>{5, 7}));
}

// The mix is written over the stereo samples themselves: across many blocks of pairs and a
// ragged end it must still be the mix of the pairs as they were.
TEST(SignalObj, MixToMonoOverManyFramesIsThePairsMix)
{
    std::vector<int16_t> stereo(2 * 1003);
    uint32_t seed = 7;
    for (int16_t& v : stereo) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int16_t>(seed >> 16);
    }
    std::vector<int16_t> expected;
    long long difference = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        expected.push_back(static_cast<int16_t>((stereo[i] + stereo[i + 1]) / 2));
        difference += std::abs(stereo[i] - stereo[i + 1]);
    }
    SignalObj s;
    Fill(s, 1000, stereo, true);
    EXPECT_EQ(s.MixToMono(), static_cast<int>(static_cast<double>(difference) / 1003));
    EXPECT_EQ(SamplesOf(s), expected);
}

// A segment's samples are its parent's: mixing, truncating or trimming the segment gives it
// samples of its own and leaves the parent's as they were.
TEST(SignalObj, ChangingASegmentLeavesTheParentsSamples)
{
    std::vector<int16_t> stereo(2 * 4000);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<int16_t>(i % 2 ? -static_cast<int>(i) : static_cast<int>(i));
    SignalObj parent;
    Fill(parent, 1000, stereo, true);
    SignalObj* mixed = parent.Segment(1000, 1000);
    mixed->MixToMono();
    EXPECT_EQ(SamplesOf(*mixed), std::vector<int16_t>(1000, 0)); // (i - (i + 1)) / 2 == 0
    SignalObj* cut = parent.Segment(0, 2000);
    cut->Truncate(500, 100);
    EXPECT_EQ(cut->Frames(), 100);
    EXPECT_EQ(cut->Samples()[0], 1000);
    EXPECT_EQ(SamplesOf(parent), stereo);

    SignalObj mono;
    Fill(mono, 1000, Pattern(3000, {{1000, 2000}}, 9000));
    SignalObj* quiet = mono.Segment(500, 2000);
    quiet->TrimSilence(50, 50);
    EXPECT_LT(quiet->Frames(), 2000);
    EXPECT_EQ(SamplesOf(mono), Pattern(3000, {{1000, 2000}}, 9000));
}

TEST(SignalObj, TrimSilenceKeepsOneSampleAroundTheLoudBlocks)
{
    // Blocks are 121 samples at 22050 Hz, 242 at 44100 Hz, 5 at 1000 Hz.
    struct Case {
        int rate;
        std::vector<int16_t> samples;
        int start, frames;
    } const cases[] = {
        // Lead-in block 968..1088 qualifies: start 967. From the end, the block 4975..5095
        // qualifies: end 4975 + 121 + 1.
        {22050, Pattern(8000, {{1000, 5000}}, 1000), 967, 5097 - 967},
        {44100, Pattern(10000, {{0, 3000}}, 1000), 0, 3225},
        // A mean of 2 is not above 2.2; a mean of 3 is.
        {22050, Pattern(2000, {{605, 726}}, 3, 2), 604, 791 - 604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SignalObj s;
        Fill(s, c.rate, c.samples);
        s.TrimSilence(2.2, 2.2);
        EXPECT_EQ(s.Frames(), c.frames);
        EXPECT_EQ(SamplesOf(s), std::vector<int16_t>(c.samples.begin() + c.start,
                                                     c.samples.begin() + c.start + c.frames));
        EXPECT_DOUBLE_EQ(s.Duration(), c.samples.size() * 1000.0 / c.rate);
    }
}

TEST(SignalObj, TrimSilenceFailures)
{
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        double threshold;
        std::string message;
        int code;
    } const cases[] = {
        {"digital silence", std::vector<int16_t>(5000, 0), 2.2, "Signal has silence only", 1},
        {"quiet hiss", std::vector<int16_t>(5000, 2), 2.2, "Signal has silence only", 1},
        {"empty", {}, 2.2, "Signal has silence only", 1},
        {"near-zero from the start", Pattern(31020, {{31010, 31020}}, 500, 1), 0.5,
         "Signal is corrupt", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalObj s;
        Fill(s, 1000, c.samples);
        const VantrelError e = Thrown([&] { s.TrimSilence(c.threshold, c.threshold); });
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(SamplesOf(s), c.samples);
    }
}

TEST(SignalObj, TrimSilenceDropsEverythingFromALongNearZeroRun)
{
    struct Case {
        int quietSamples; // at 1000 Hz
        int frames;
    } const cases[] = {
        {31000, 1999},  // more than 30 s: only what comes before the run (less its last sample)
        {30000, 34000}, // exactly 30 s: kept
        {30001, 1999},  // one sample more
        {29999, 33999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quietSamples);
        std::vector<int16_t> v =
            Pattern(2000 + c.quietSamples + 2000,
                    {{0, 2000}, {2000 + c.quietSamples, 4000 + c.quietSamples}}, 100, 1);
        SignalObj s;
        Fill(s, 1000, v);
        s.TrimSilence(2.2, 2.2);
        EXPECT_EQ(s.Frames(), c.frames);
        EXPECT_EQ(s.Samples()[0], 100);
    }
}

TEST(SignalObj, RemoveDCMeasuresAfterThreeSeconds)
{
    struct Case {
        int count; // at 1000 Hz
        int16_t level;
        bool changes;
    } const cases[] = {
        {3000, 500, false}, // 3 s or less: nothing measured
        {3001, 500, true},
        {10000, 15, false}, // an offset of at most 15 is left alone
        {10000, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.level);
        std::vector<int16_t> v(c.count, c.level);
        SignalObj s;
        Fill(s, 1000, v);
        s.RemoveDC();
        if (!c.changes) {
            EXPECT_EQ(SamplesOf(s), v);
            continue;
        }
        const auto expected = static_cast<int16_t>(std::lround(c.level - s.DcOffset()));
        EXPECT_GT(s.DcOffset(), 0.9 * c.level * (1 - std::exp(-3.0)));
        EXPECT_EQ(s.Samples()[0], expected);
        EXPECT_EQ(s.Samples()[c.count - 1], expected);
    }
    SignalObj shortOne;
    Fill(shortOne, 1000, std::vector<int16_t>(2000, 500));
    shortOne.RemoveDC();
    EXPECT_EQ(shortOne.DcOffset(), 0.0);
}

// A long song's offset is judged from the smoother at both ends and the samples' sum; what it
// measures must stay within 0.01 of the smoother's own mean, and the samples change exactly
// when that mean is above 15 in magnitude.
TEST(SignalObj, RemoveDCOfALongSongAgreesWithTheSmoothersMean)
{
    struct Case {
        double offset;
        double drift; // added over the song, so that its two ends differ
    } const cases[] = {{0, 0}, {-13.2, 0}, {9, 8}, {14.6, 0}, {-15.8, 0}, {200, -30}};
    const int rate = 1000;
    const int count = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<int16_t> v = test::Noise(count, 3000, 3);
        for (int i = 0; i < count; ++i)
            v[i] = static_cast<int16_t>(std::lround(v[i] + c.offset + c.drift * i / count));
        double m = 0.0, sum = 0.0;
        for (int i = 1; i <= count; ++i) {
            m = m + (v[i - 1] - m) * (1.0 / rate);
            if (i > 3 * rate)
                sum += m;
        }
        const double mean = sum / (count - 3 * rate);
        SignalObj s;
        Fill(s, rate, v);
        s.RemoveDC();
        EXPECT_NEAR(s.DcOffset(), mean, 0.01);
        EXPECT_EQ(SamplesOf(s) != v, std::fabs(mean) > 15.0) << mean;
    }
}

TEST(SignalObj, RemoveDCMapsThePeakOntoTheRangeEnd)
{
    // 60 s of a tone around an offset, with one sample at the end of the range. Removing the
    // offset would push it out of range, so the signal is scaled to land it exactly there.
    struct Case {
        double offset;
        int16_t peak;
    } const cases[] = {{-20, 32767}, {20, -32768}, {-300, 32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<int16_t> v = test::Sine(1000, 200, 20000, 60000, c.offset);
        v[30000] = c.peak;
        SignalObj s;
        Fill(s, 1000, v);
        s.RemoveDC();
        EXPECT_NEAR(s.DcOffset(), c.offset, std::fabs(c.offset) * 0.1);
        EXPECT_EQ(s.Samples()[30000], c.peak);
        for (int i = 29990; i <= 30010; ++i) {
            if (i != 30000) {
                EXPECT_LT(std::abs(s.Samples()[i]), 32700) << i; // no wrapped spike beside it
            }
        }
        const auto [low, high] = std::minmax_element(s.Samples(), s.Samples() + s.Frames());
        EXPECT_EQ(c.peak > 0 ? *high : *low, c.peak);
    }
}

TEST(SignalObj, NormalizeScalesToFullLevel)
{
    struct Case {
        std::vector<int16_t> in, out;
        double gain;
    } const cases[] = {
        {{100, 32767, -5}, {100, 32767, -5}, 1.0},
        {{100, -32768, -5}, {100, -32768, -5}, 1.0},
        {{16384, 8192, -8192, 1}, {32767, 16384, -16384, 2}, 32767.0 / 16384}, // halves away
        {{0, 0}, {0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        SignalObj s;
        Fill(s, 1000, c.in);
        s.Normalize();
        EXPECT_EQ(SamplesOf(s), c.out);
        EXPECT_DOUBLE_EQ(s.LevelGain(), c.gain);
    }

    // Long enough for the vector loop and its tail: every sample is the rounded product.
    std::vector<int16_t> noise = test::Noise(10007, 12000);
    noise[5000] = 16384;
    noise[5001] = -16383;
    SignalObj longer;
    Fill(longer, 1000, noise);
    longer.Normalize();
    const double gain = 32767.0 / 16384;
    ASSERT_EQ(longer.LevelGain(), gain);
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_EQ(longer.Samples()[i], ClampToShort(RoundHalfAway(noise[i] * gain))) << i;

    SignalObj stereo;
    Fill(stereo, 1000, {0, 1000, 0, 1000}, true);
    stereo.MixToMono(); // difference 1000, samples 500
    stereo.Normalize();
    EXPECT_EQ(stereo.Samples()[0], 32767);
    EXPECT_EQ(stereo.ChannelDifference(), 65534);
}

} // namespace
} // namespace sonavix
