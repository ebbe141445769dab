#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/TrackerObj.h"
#include "tests/analysis/Signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace sonavix {
namespace {

using test::Fill;

constexpr int kRate = 22050;

// A hand-made frame matrix with a hop of 20 ms (exact in floats) over a silent signal of
// `seconds`; peaks are written into it with Set.
struct Matrix {
    SignalObj signal;
    FeatureObj owner;

    Matrix(int width, int rows, double seconds = 1.0)
    {
        Fill(signal, kRate, std::vector<int16_t>(static_cast<size_t>(seconds * kRate), 0));
        owner.Attach(signal);
        owner.Allocate(width, rows);
        owner.SetStep(441);
    }
    // A spike of 1 at column c of rows [from, to).
    void Set(int c, int from, int to, float level = 1.0f)
    {
        for (int r = from; r < to; ++r)
            owner.Row(r)[c] = level;
    }
    double Hz(int c) const { return c * double(kRate) / (2.0 * owner.Width()); }
    std::unique_ptr<TrackerObj> Run()
    {
        auto tracker = std::make_unique<TrackerObj>(0.005f, 0.04f, 0.1f, 200);
        tracker->Attach(signal);
        tracker->Run(owner);
        return tracker;
    }
};

TEST(TrackerObj, SteadySineIsOneTrackOverItsLength)
{
    SignalObj signal;
    Fill(signal, kRate, test::Sine(kRate, 1000, 16000, 2 * kRate));
    SpectrumObj spectrum;
    spectrum.Attach(signal);
    spectrum.windowKind = SpectrumObj::kHamming;
    spectrum.SetFrameSize(1024);
    spectrum.Compute(0.5);
    spectrum.TrackPeaks(0.005f, 0.04f, 0.1f, 200);
    TrackerObj& tracker = *spectrum.Tracker();

    const int rows = spectrum.Rows();
    ASSERT_EQ(static_cast<int>(tracker.Frames().size()), rows);
    ASSERT_EQ(static_cast<int>(tracker.Peaks().size()), rows) << "one peak per frame";
    const TrackPeak& head = tracker.Peaks()[0];
    EXPECT_TRUE(head.IsHead());
    EXPECT_NEAR(head.frequency, 1000, 22050.0 / 1026);
    EXPECT_FLOAT_EQ(tracker.Duration(0), static_cast<float>(rows * spectrum.HopMs()));
    EXPECT_EQ(head.lastFrequency, head.frequency);

    const TrackStatistics& s = tracker.Statistics();
    EXPECT_FLOAT_EQ(s.peaksPerSecond, rows / 2.0f);
    EXPECT_FLOAT_EQ(s.longTracksPerSecond, 0.5f);
    EXPECT_FLOAT_EQ(s.meanLongDuration, tracker.Duration(0));
    EXPECT_EQ(s.harmonicShare, 0.0f);
    EXPECT_EQ(s.meanFrequencySpan, 0.0f);
    EXPECT_FALSE(tracker.Peaks()[0].harmonic);
}

TEST(TrackerObj, PeaksAndTheirHeights)
{
    Matrix m(64, 2);
    float* row = m.owner.Row(0);
    row[1] = 2.0f;                                  // too close to the edge
    row[10] = 0.5f, row[11] = 1.0f, row[12] = 0.7f; // a peak, leaning right
    row[20] = 0.004f;                               // below the threshold
    row[30] = 0.9f, row[31] = 1.0f, row[33] = 1.1f; // a peak only with one neighbour a side
    row[60] = 1.0f;                                 // too close to the edge
    auto tracker = m.Run();
    const TrackerObj& one = *tracker;
    ASSERT_EQ(one.Frames()[0].count, 3);
    EXPECT_FLOAT_EQ(one.Peaks()[0].level, 1.0f - 0.25f * -0.2f * 0.125f);
    EXPECT_FLOAT_EQ(one.Peaks()[0].frequency, static_cast<float>(m.Hz(11)));
    EXPECT_FLOAT_EQ(one.Peaks()[1].frequency, static_cast<float>(m.Hz(31)));

    TrackerObj two(0.005f, 0.04f, 0.1f, 200);
    two.peakMode = 2;
    two.Run(m.owner);
    EXPECT_EQ(two.Frames()[0].count, 2) << "column 31 is not above column 33";
}

TEST(TrackerObj, LinksTheNearestFreePeakWithinTheTolerance)
{
    Matrix m(512, 4);
    m.Set(100, 0, 1), m.Set(102, 0, 1), m.Set(101, 1, 2); // equal distance: the lower wins
    m.Set(200, 0, 1), m.Set(220, 1, 2), m.Set(220, 2, 3); // ln(220/200) is beyond 0.04
    m.Set(300, 2, 3), m.Set(301, 3, 4), m.Set(303, 3, 4);
    auto tracker = m.Run();
    TrackerObj& t = *tracker;
    const auto& p = t.Peaks();
    ASSERT_EQ(p.size(), 9u);
    // Frame 0: 100, 102, 200; frame 1: 101, 220; frame 2: 220, 300; frame 3: 301, 303.
    EXPECT_EQ(p[0].next, 3);
    EXPECT_EQ(p[1].next, -1) << "its nearest peak is taken";
    EXPECT_EQ(p[2].next, -1);
    EXPECT_EQ(p[4].previous, -1);
    EXPECT_EQ(p[4].next, 5) << "the candidate stayed free and starts its own track";
    EXPECT_EQ(p[6].next, 7);
    EXPECT_FALSE(p[8].used);

    const float hop = static_cast<float>(m.owner.HopMs());
    EXPECT_FLOAT_EQ(t.Duration(1), hop) << "a single peak lasts one hop";
    EXPECT_FLOAT_EQ(t.Duration(0), 2 * hop);
    EXPECT_FLOAT_EQ(t.Duration(3), hop) << "a later peak answers its time";
    EXPECT_FLOAT_EQ(p[0].meanFrequency, static_cast<float>((m.Hz(100) + m.Hz(101)) / 2));
    EXPECT_FLOAT_EQ(p[0].lastFrequency, static_cast<float>(m.Hz(101)));
    EXPECT_DOUBLE_EQ(p[0].frequencyMax - p[0].frequencyMin,
                     static_cast<float>(m.Hz(101)) - static_cast<float>(m.Hz(100)));
}

TEST(TrackerObj, HarmonicShareOfLongTracks)
{
    Matrix m(512, 30);
    m.Set(20, 0, 30);
    m.Set(41, 0, 1); // 2.05 times column 20, in the first frame only
    m.Set(70, 0, 30);
    m.Set(150, 0, 30);
    auto tracker = m.Run();
    TrackerObj& t = *tracker;
    const TrackStatistics first = t.Statistics();
    EXPECT_FLOAT_EQ(first.harmonicShare, 1.0f / 3);
    EXPECT_FLOAT_EQ(first.longTracksPerSecond, 3.0f);
    EXPECT_FLOAT_EQ(first.peaksPerSecond, 91.0f);
    EXPECT_FLOAT_EQ(first.meanLongDuration, static_cast<float>(30 * m.owner.HopMs()));
    EXPECT_FLOAT_EQ(t.Statistics().harmonicShare, first.harmonicShare) << "the same again";

    // Tracks of 200 ms or less are not long; without a signal length there are no rates.
    Matrix shortTracks(512, 4);
    shortTracks.Set(20, 0, 4);
    TrackerObj s(0.005f, 0.04f, 0.1f, 200);
    s.Run(shortTracks.owner);
    const TrackStatistics none = s.Statistics();
    EXPECT_EQ(none.peaksPerSecond, 0.0f);
    EXPECT_EQ(none.longTracksPerSecond, 0.0f);
    EXPECT_EQ(none.meanLongDuration, 0.0f);
}

TEST(TrackerObj, PatternMatch)
{
    const IntervalPatterns patterns;
    struct Case {
        std::vector<int> notes;
        int row, hits;
    } const cases[] = {
        {{0, 4, 7, 12}, 1, 3}, // 4 3 5: steps 4, 3, then 2 + 2 + 1
        {{0, 3, 7, 12, 15, 19}, 0, 5},
        {{0, 4}, 1, 1},
        {{0}, 1, 0},
        {{}, 0, 0},
        {{0, 60}, 6, 0}, // beyond the whole pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(TrackerObj::PatternMatch(c.notes, patterns.Steps(c.row), patterns.Length(c.row)),
                  c.hits);
    }
    EXPECT_EQ(patterns.Length(0), 13);
    EXPECT_EQ(patterns.Length(1), 11);
    EXPECT_EQ(patterns.Steps(11)[12], 2);
}

TEST(TrackerObj, ScalePatternsShareOfSustainedNotes)
{
    // Six notes that fit pattern 0 with 5 hits sound for the first 60 of 100 frames; a track
    // above the band goes on, so the change at frame 60 is seen.
    Matrix m(4096, 100);
    const int notes[] = {36, 39, 43, 48, 51, 55};
    std::vector<int> numbers;
    for (int n : notes) {
        const int c = static_cast<int>(std::lround(27.5 * std::pow(2.0, n / 12.0) / m.Hz(1)));
        ASSERT_EQ(NoteNumber(m.Hz(c)), n);
        m.Set(c, 0, 60);
        numbers.push_back(n);
    }
    m.Set(3000, 0, 100);
    auto tracker = m.Run();
    const TrackerObj& t = *tracker;
    const IntervalPatterns patterns;
    float shares[IntervalPatterns::kRows] = {};
    t.ScalePatterns(100, 1000, patterns, shares);
    for (int row = 0; row < IntervalPatterns::kRows; ++row) {
        SCOPED_TRACE(row);
        const int hits =
            TrackerObj::PatternMatch(numbers, patterns.Steps(row), patterns.Length(row));
        const double expected = hits >= 5 ? 60.0 * hits / patterns.Length(row) / 100 : 0.0;
        EXPECT_FLOAT_EQ(shares[row], static_cast<float>(expected));
    }
    EXPECT_FLOAT_EQ(shares[0], 60.0f * 5 / 13 / 100);

    // Notes still sounding at the end are not counted; no notes in the band give nothing.
    Matrix whole(4096, 100);
    for (int n : notes)
        whole.Set(static_cast<int>(std::lround(27.5 * std::pow(2.0, n / 12.0) / whole.Hz(1))), 0,
                  100);
    float none[IntervalPatterns::kRows] = {};
    whole.Run()->ScalePatterns(100, 1000, patterns, none);
    m.Run()->ScalePatterns(2000, 3000, patterns, none);
    for (float share : none)
        EXPECT_EQ(share, 0.0f);
}

} // namespace
} // namespace sonavix
