#pragma once

#include "analysis/FeatureObj.h"

#include <array>
#include <memory>
#include <vector>

namespace sonavix {

// One peak of a frame row, linked into its track. Frequencies in Hz, times in ms.
struct TrackPeak {
    float level = 0.0f;     // height, refined by a parabola through the peak and its neighbours
    float frequency = 0.0f; // the peak's column frequency (not interpolated)
    float time = 0.0f;      // its frame's time
    float end = 0.0f;       // for a track head with a next peak: the last peak's time + hop
    // Over the track (set on its head; a peak on its own holds its own values).
    double levelMin = 0.0, levelMax = 0.0;
    double frequencyMin = 0.0, frequencyMax = 0.0;
    float meanLevel = 0.0f;
    float meanFrequency = 0.0f;
    float lastFrequency = 0.0f;
    float hop = 0.0f;      // the owner's hop
    int previous = -1;     // index in TrackerObj::Peaks() of the previous peak of its track, or -1
    int next = -1;         // likewise the next peak
    bool used = false;     // linked to a peak of the frame before or after
    bool harmonic = false; // a track head with a partner at a whole multiple of its frequency

    bool IsHead() const { return previous < 0; }
};

// The peaks of one row: Peaks()[first ... first + count - 1], in ascending frequency.
struct TrackFrame {
    float time = 0.0f;
    int first = 0;
    int count = 0;
};

// The five results of TrackerObj::Statistics. A long track is a track head with a next peak
// that lasts more than 200 ms.
struct TrackStatistics {
    float peaksPerSecond = 0.0f;
    float longTracksPerSecond = 0.0f;
    float meanLongDuration = 0.0f;  // ms
    float harmonicShare = 0.0f;     // of the long tracks
    float meanFrequencySpan = 0.0f; // Hz, of the long tracks
};

// The twelve interval patterns that TrackerObj::ScalePatterns fits the sustained notes to:
// each a sequence of semitone steps between successive notes. Every analysis owns its own
// copy, so analyses never share state.
class IntervalPatterns {
public:
    static constexpr int kRows = 12;
    static constexpr int kMaxLength = 13;

    IntervalPatterns();

    int Length(int row) const { return lengths_[row]; }
    const int* Steps(int row) const { return steps_[row].data(); }

private:
    std::array<int, kRows> lengths_{};
    std::array<std::array<int, kMaxLength>, kRows> steps_{};
};

// Follows the peaks of a frame matrix (magnitude spectra or LPC envelopes) over time: finds
// the local maxima of every row, links each to the nearest free peak of the next row when
// their frequencies are close, and so builds tracks. From the tracks it derives statistics and
// the time share during which the sustained notes fit each interval pattern.
//
// Made and run by its owner's TrackPeaks, which owns it.
class TrackerObj : public FeatureObj {
public:
    // peakThreshold: a peak must exceed it; tolerance: the largest |ln f1 - ln f2| for two
    // peaks to link. The last two settings have no effect.
    TrackerObj(float peakThreshold, float tolerance, float, int);

    // The tracker an owner's TrackPeaks makes: these settings, the owner's signal, each
    // column compared with two neighbours on either side, run over the owner's rows.
    static std::unique_ptr<TrackerObj> TrackPeaksOf(const FeatureObj& owner, float peakThreshold,
                                                    float tolerance, float setting3, int setting4);

    // The same tracker before it has run, for an owner that hands it its rows one by one.
    static std::unique_ptr<TrackerObj> For(const FeatureObj& owner, float peakThreshold,
                                           float tolerance, float setting3, int setting4);

    // Finds the peaks of every row of owner's matrix, links them into tracks and summarises
    // each track on its head. Frame r lies at r x owner's hop; column c at
    // c x rate / (2 x width).
    void Run(const FeatureObj& owner);

    // Run in steps, for an owner that makes its rows one at a time and keeps none: Begin with
    // the owner (its width, rate and hop), the number of rows and the first row to come,
    // AddRow for that row and the following ones in order, then End. Rows found by other
    // trackers (of the same owner and settings) join with Append, the next rows in order,
    // before End.
    void Begin(const FeatureObj& owner, int rows, int firstRow = 0);
    void AddRow(const float* row);
    void Append(const TrackerObj& later);
    void End();

    // ms: a track head with a next peak lasts from its time to its end; a head on its own one
    // hop; any other peak answers its time.
    float Duration(int peak) const;

    // Fills the five results over the signal's length and marks the harmonic heads.
    const TrackStatistics& Statistics();
    const TrackStatistics& LastStatistics() const { return statistics_; }

    // Adds to out[row] the share of the frames during which the sustained notes (heads with a
    // next peak, lasting more than 500 ms, with loHz <= frequency <= hiHz) fit pattern row
    // with at least 5 hits, weighted by hits / pattern length. The caller zeroes out first.
    void ScalePatterns(float loHz, float hiHz, const IntervalPatterns& patterns,
                       float out[IntervalPatterns::kRows]) const;

    // The largest number of successive notes (ascending note numbers) whose distances follow
    // the steps of a pattern from some start, where a distance may span several steps.
    static int PatternMatch(const std::vector<int>& notes, const int* steps, int length);

    const std::vector<TrackFrame>& Frames() const { return frames_; }
    const std::vector<TrackPeak>& Peaks() const { return peaks_; }

    // 1 compares a column with its direct neighbours; 2 with two on each side.
    int peakMode = 1;

private:
    void FindPeaks(const float* row, int r, int width, int rate, double hopMs);
    // The free peak of frame nearest to hz when it lies within the tolerance; -1 otherwise.
    int Match(float hz, const TrackFrame& frame) const;
    void Link();
    void Summarise();

    float peakThreshold_;
    float tolerance_;
    // The owner's row layout between Begin and End.
    int firstRow_ = 0;
    int rowWidth_ = 0;
    int rowRate_ = 0;
    double rowHopMs_ = 0.0;
    std::vector<TrackFrame> frames_;
    std::vector<TrackPeak> peaks_;
    TrackStatistics statistics_;
};

} // namespace sonavix
