#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/TrackerObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Signals.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace sonavix {
namespace {

using test::Fill;

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VantrelError& e) {
        return e.Message();
    }
    return "none";
}

TEST(SpectrumObj, FullScaleSineReadsAboutOneInItsColumn)
{
    // Bin 64 of a 1024-point frame at 22050 Hz lies at 1378.125 Hz; column 64 at
    // 64 x 22050 / 1026 Hz, a little lower.
    struct Case {
        double hz;
        int window;
        double low, high;
    } const cases[] = {
        {64 * 22050.0 / 1024, 0, 0.999, 1.001},
        {64 * 22050.0 / 1024, SpectrumObj::kHamming, 0.535, 0.545}, // the window's mean
        {64 * 22050.0 / 1026, 0, 0.95, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        SignalObj s;
        Fill(s, 22050, test::Sine(22050, c.hz, 32767, 4096));
        SpectrumObj spectrum;
        spectrum.Attach(s);
        spectrum.windowKind = c.window;
        spectrum.SetFrameSize(1024);
        spectrum.Compute(0);
        ASSERT_EQ(spectrum.Rows(), 4);
        ASSERT_EQ(spectrum.Width(), 513);
        for (int r = 0; r < 4; ++r) {
            const float* row = spectrum.Row(r);
            EXPECT_GT(row[64], c.low);
            EXPECT_LT(row[64], c.high);
            EXPECT_EQ(std::max_element(row, row + 513) - row, 64);
        }
    }
}

TEST(SpectrumObj, FramesOfWholeFramesOnly)
{
    struct Case {
        int n, samples;
        double overlap;
        int step, rows;
    } const cases[] = {
        {512, 512, 0, 512, 1}, // exactly one frame
        {512, 511, 0, 512, 0}, // shorter than a frame: no rows
        {512, 0, 0.5, 256, 0},   {512, 767, 0.5, 256, 1},
        {512, 768, 0.5, 256, 2}, {1024, 22050, 0.75, 256, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.samples << " " << c.overlap);
        SignalObj s;
        Fill(s, 22050, test::Noise(c.samples, 1000));
        SpectrumObj spectrum;
        spectrum.Attach(s);
        spectrum.SetFrameSize(c.n);
        spectrum.Compute(c.overlap);
        EXPECT_EQ(spectrum.Step(), c.step);
        EXPECT_DOUBLE_EQ(spectrum.HopMs(), c.step * 1000.0 / 22050);
        EXPECT_EQ(spectrum.Rows(), c.rows);
        EXPECT_EQ(spectrum.Count(), c.rows * (c.n / 2 + 1));
    }
}

TEST(SpectrumObj, StepNeedsARateAndAPositiveStep)
{
    SpectrumObj unattached;
    EXPECT_EQ(ErrorOf([&] { unattached.SetFrameSize(512); }), "SetStep:programming error:Rate");

    SignalObj s;
    Fill(s, 22050, test::Noise(4096, 1000));
    SpectrumObj spectrum;
    spectrum.Attach(s);
    spectrum.SetFrameSize(512);
    spectrum.Compute(0.5);
    EXPECT_EQ(ErrorOf([&] { spectrum.Compute(1.0); }), "SetStep:programming error:Step");
    EXPECT_EQ(spectrum.Step(), 256); // kept
}

TEST(SpectrumObj, ReSampleTakesBandMaxima)
{
    // At 44100 Hz with N = 8192 a column is 44100 / 8194 Hz wide. Every value is its column
    // number, so each band holds its last column.
    SignalObj s;
    Fill(s, 44100, std::vector<int16_t>(100, 0));
    SpectrumObj spectrum;
    spectrum.Attach(s);
    spectrum.SetFrameSize(8192);
    spectrum.Allocate(4097, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4097; ++c)
            spectrum.Row(r)[c] = static_cast<float>(c);
    spectrum.ReSample(40, true);
    ASSERT_EQ(spectrum.Width(), 40);
    ASSERT_EQ(spectrum.Rows(), 2);
    EXPECT_EQ(spectrum.Count(), 80);
    struct Band {
        int band;
        float lastColumn;
    } const bands[] = {{0, 9}, {1, 18}, {19, 185}, {20, 250}, {39, 1486}};
    for (int r = 0; r < 2; ++r)
        for (const Band& b : bands)
            EXPECT_EQ(spectrum.Row(r)[b.band], b.lastColumn) << b.band;
}

// The streamed forms keep no magnitude matrix but must give exactly what the matrix gives:
// the band maxima of ReSample and the tracks of TrackPeaks, value for value.
TEST(SpectrumObj, StreamedBandsAndTracksEqualTheMatrixForms)
{
    std::vector<int16_t> samples = test::Sine(44100, 440, 9000, 44100);
    const std::vector<int16_t> noise = test::Noise(44100, 3000);
    const std::vector<int16_t> glide = test::Sine(44100, 1250, 6000, 44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(samples[i] + noise[i] / (1 + int(i / 11025)) +
                                          (i > 22050 ? glide[i] : 0));
    SignalObj s;
    Fill(s, 44100, samples);
    struct Case {
        int frame;
        double overlap;
        bool lowSplit;
    } const cases[] = {{1024, 0.0, true}, {2048, 0.8, false}, {1024, 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SpectrumObj matrix, streamed;
        for (SpectrumObj* spectrum : {&matrix, &streamed}) {
            spectrum->Attach(s);
            spectrum->windowKind = SpectrumObj::kHamming;
            spectrum->SetFrameSize(c.frame);
        }
        matrix.Compute(c.overlap);
        matrix.TrackPeaks(0.005f, 0.03f, 0.1f, 200);
        streamed.ComputeAndTrackPeaks(c.overlap, 0.005f, 0.03f, 0.1f, 200);
        EXPECT_EQ(streamed.Rows(), 0) << "no matrix kept";
        const std::vector<TrackPeak>& want = matrix.Tracker()->Peaks();
        const std::vector<TrackPeak>& got = streamed.Tracker()->Peaks();
        ASSERT_EQ(got.size(), want.size());
        ASSERT_GT(want.size(), 10u);
        for (size_t i = 0; i < want.size(); ++i) {
            const TrackPeak &a = got[i], &b = want[i];
            EXPECT_TRUE(a.level == b.level && a.frequency == b.frequency && a.time == b.time &&
                        a.end == b.end && a.levelMin == b.levelMin && a.levelMax == b.levelMax &&
                        a.frequencyMin == b.frequencyMin && a.frequencyMax == b.frequencyMax &&
                        a.meanLevel == b.meanLevel && a.meanFrequency == b.meanFrequency &&
                        a.lastFrequency == b.lastFrequency && a.hop == b.hop &&
                        a.previous == b.previous && a.next == b.next && a.used == b.used)
                << "peak " << i;
        }
        EXPECT_EQ(streamed.Tracker()->Rows(), matrix.Rows());

        matrix.ReSample(40, c.lowSplit);
        streamed.ComputeBands(c.overlap, 40, c.lowSplit);
        ASSERT_EQ(streamed.Rows(), matrix.Rows());
        ASSERT_EQ(streamed.Width(), 40);
        ASSERT_EQ(streamed.Count(), matrix.Count());
        EXPECT_EQ(std::memcmp(streamed.Values(), matrix.Values(), sizeof(float) * matrix.Count()),
                  0);
    }
}

TEST(SpectrumObj, ReSampleRefusesMoreBandsThanColumns)
{
    SignalObj s;
    Fill(s, 1000, test::Noise(256, 1000));
    SpectrumObj spectrum;
    spectrum.Attach(s);
    spectrum.SetFrameSize(64); // 33 columns of 15 Hz
    spectrum.Compute(0);
    const std::vector<float> before(spectrum.Values(), spectrum.Values() + spectrum.Count());
    EXPECT_EQ(ErrorOf([&] { spectrum.ReSample(40, true); }),
              "Oversampling not supported in ReSample");
    EXPECT_EQ(spectrum.Width(), 33);
    EXPECT_EQ(std::vector<float>(spectrum.Values(), spectrum.Values() + spectrum.Count()), before);
}

TEST(SpectrumObj, OverlapForTempo)
{
    SignalObj s;
    Fill(s, 22050, std::vector<int16_t>(10, 0));
    SpectrumObj spectrum;
    spectrum.Attach(s);
    spectrum.SetFrameSize(512);
    // A 23.2 ms frame: a 32nd of a beat at 120 BPM (15.6 ms) is the first part that fits.
    EXPECT_NEAR(spectrum.OverlapForTempo(120), 1 - 60.0 * 22050 / (512 * 32 * 120), 1e-12);
    EXPECT_NEAR(spectrum.OverlapForTempo(120), 0.327, 0.001);
}

TEST(SpectrumObj, NoteNumber)
{
    struct Case {
        double hz;
        int note;
    } const cases[] = {{440, 48},    {27.5, 0}, {55, 12},   {880, 60},
                       {261.63, 39}, {26, -1},  {0, -32768}};
    for (const Case& c : cases)
        EXPECT_EQ(NoteNumber(c.hz), c.note) << c.hz;
}

TEST(SpectrumObj, ScaledFrameSizes)
{
    for (int n : {512, 1024, 2048, 4096, 8192}) {
        EXPECT_EQ(ScaledSize(22050, n), n);
        EXPECT_EQ(ScaledSize(44100, n), 2 * n);
    }
    EXPECT_EQ(ScaledSize(48000, 512), 1115); // 1114.56
}

// A spectrum whose matrix the test writes: rate 1000 and frame size 4 give a hop of 4 ms,
// and 3 columns of 166.7 Hz.
class HandMatrix : public testing::Test {
protected:
    // Columns are 500 / width Hz apart.
    void Build(int rows, const std::function<float(int, int)>& value, int width = 3)
    {
        Fill(signal, 1000, std::vector<int16_t>(64, 0));
        spectrum.Attach(signal);
        spectrum.SetFrameSize(4);
        spectrum.Allocate(width, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                spectrum.Row(r)[c] = value(r, c);
    }
    SignalObj signal;
    SpectrumObj spectrum;
};

TEST_F(HandMatrix, FractionAboveScansWindows)
{
    // Rows 4 ... 7 are loud; windows of 8 ms are 2 rows.
    struct Case {
        double startMs, target;
        bool untilReached, sliding;
        double result, mean;
        int windows; // added to the totals
        double sum;
    } const cases[] = {
        {0, 0, false, false, 0, 0, 0, 0}, // target 0: the first window's fraction
        {16, 0, false, false, 16, 1, 0, 0},
        {0, 0.5, true, false, 16, 0, 0, 0},        // on until a window reaches 0.5
        {16, 0.5, false, false, 32, 1, 2, 2},      // on while windows stay at 0.5 or more
        {16, 0.5, false, true, 32, 0.875, 4, 3.5}, // sliding by one row: 1, 1, 1, 0.5, then 0
        {32, 0.5, true, false, -1, 0, 0, 0},       // the scan reaches the last row
        {400, 0.5, true, false, -1, 0, 0, 0},      // starts past the last row
    };
    Build(10, [](int r, int) { return r >= 4 && r < 8 ? 1.0f : 0.0f; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.startMs << " " << c.target << " " << c.untilReached << " " << c.sliding);
        spectrum.Totals() = FractionTotals();
        double mean = -1;
        EXPECT_DOUBLE_EQ(spectrum.FractionAbove(mean, {c.startMs, 8, 0, 400, 0.5, c.target,
                                                       c.untilReached, c.sliding}),
                         c.result);
        EXPECT_DOUBLE_EQ(mean, c.mean);
        EXPECT_EQ(spectrum.Totals().windows, c.windows);
        EXPECT_DOUBLE_EQ(spectrum.Totals().sum, c.sum);
    }
}

TEST_F(HandMatrix, MeanLevelDividesByTheRequestedSize)
{
    Build(10, [](int r, int) { return static_cast<float>(r); });
    EXPECT_DOUBLE_EQ(spectrum.MeanLevel(16, 8, 0, 400, false), 4.5);
    EXPECT_DOUBLE_EQ(spectrum.MeanLevel(32, 12, 0, 400, false), (8 + 9) * 3 / 9.0); // rows ran out
    EXPECT_DOUBLE_EQ(spectrum.MeanLevel(40, 8, 0, 400, false), 0); // past the last row
    EXPECT_DOUBLE_EQ(spectrum.MeanLevel(16, 2, 0, 400, false), 0); // shorter than a hop
    EXPECT_DOUBLE_EQ(spectrum.MeanLevel(4, 4, 0, 200, true), 20 * std::log10(1 + 0.00001));
}

TEST_F(HandMatrix, SimilarFramesWeighOpposedSlopes)
{
    // Row 1 against row 0: differences 0, 1, 1; in the last column the slopes disagree, so it
    // counts three times (four times in IsRepeated).
    const float rows[4][3] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    Build(4, [&](int r, int c) { return rows[r][c]; });
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 1, 5, 4.0 / 3 + 0.001, 0, 400), 1);
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 1, 5, 4.0 / 3 - 0.001, 0, 400), 2); // row 2 equals row 0
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 1, 0, 4.0 / 3 - 0.001, 0, 400),
              -1); // only row 1 searched
    EXPECT_TRUE(spectrum.IsRepeated(0, 2, 0.001, 0, 400));
    EXPECT_TRUE(spectrum.IsRepeated(0, 1, 5.0 / 6 + 0.001, 0, 400));
    EXPECT_FALSE(spectrum.IsRepeated(0, 1, 5.0 / 6 - 0.001, 0, 400));
    EXPECT_FALSE(spectrum.IsRepeated(1, 2, 1.0, 0, 400)); // runs past the last row
}

TEST_F(HandMatrix, SimilarityIsJudgedOverTheWholeRow)
{
    // 100 columns, no opposed slopes. Row 2 differs from row 0 by 1 in its first 32 columns
    // alone: a mean of 0.32 a column, though its first columns differ far more. Row 4 differs
    // by 1 everywhere: a mean of 1, though its first columns alone would pass at 0.5.
    Build(
        6, [](int r, int c) { return r == 4 || (r == 2 && c < 32) ? 1.0f : 0.0f; }, 100);
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 2, 2, 0.33, 0, 500), 2);
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 2, 2, 0.31, 0, 500), -1);
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 4, 4, 0.5, 0, 500), -1);
    EXPECT_EQ(spectrum.FindSimilarFrame(0, 4, 4, 1.01, 0, 500), 4);
    // Rows 0 and 1 against rows 2 and 3: 32 over 400 cells, all of it in the first pair.
    EXPECT_TRUE(spectrum.IsRepeated(0, 2, 0.09, 0, 500));
    EXPECT_FALSE(spectrum.IsRepeated(0, 2, 0.07, 0, 500));
}

TEST_F(HandMatrix, Statistics)
{
    // Width 3 at 1000 Hz: a 166.7 Hz column; the centroid stops below 500 Hz (columns 1, 2).
    Build(2, [](int r, int) { return r == 0 ? 1.0f : 0.0f; });
    spectrum.ComputeStatistics();
    const SpectrumStatistics& s = spectrum.Statistics();
    EXPECT_DOUBLE_EQ(s.levelMean, 0.5);
    EXPECT_DOUBLE_EQ(s.levelMax, 1.0);
    EXPECT_DOUBLE_EQ(s.percentAboveMean, 50.0);
    EXPECT_DOUBLE_EQ(s.percentAudible, 50.0);
    EXPECT_DOUBLE_EQ(s.levelDeviation, std::sqrt(6 * 0.25 / 5));
    EXPECT_DOUBLE_EQ(s.centroidMean, 0.5 * (1000.0 / 6) * 1.5);
    EXPECT_DOUBLE_EQ(s.centroidDeviation, (1000.0 / 6) * 1.5 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(s.flatnessMean, 0.5); // an even row is flat, an empty one counts 0
    EXPECT_DOUBLE_EQ(s.flatnessDeviation, std::sqrt(0.5));
}

TEST(SpectrumObj, CentroidAndFlatnessOfToneAndNoise)
{
    SignalObj tone, noise;
    Fill(tone, 22050, test::Sine(22050, 1000, 20000, 4096));
    Fill(noise, 22050, test::Noise(4096, 20000));
    SpectrumObj a, b;
    for (auto [spectrum, signal] : {std::pair{&a, &tone}, std::pair{&b, &noise}}) {
        spectrum->Attach(*signal);
        spectrum->windowKind = SpectrumObj::kHamming;
        spectrum->SetFrameSize(1024);
        spectrum->Compute(0);
    }
    EXPECT_NEAR(a.Centroid(0, 8000), 1000, 100); // window leakage lifts it a little
    EXPECT_LT(a.Flatness(0, 250, 8000), 0.1);
    EXPECT_GT(b.Flatness(0, 250, 8000), 0.4);
}

} // namespace
} // namespace sonavix
