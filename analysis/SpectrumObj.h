#pragma once

#include "analysis/FeatureObj.h"
#include "analysis/RealFft.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sonavix {

class TrackerObj;

// One scan of SpectrumObj::FractionAbove: where it starts, how long each window is, the band,
// the level a cell must pass and when the scan stops.
struct FractionScan {
    double startMs = 0.0;
    double durMs = 0.0;
    double loHz = 0.0;
    double hiHz = 0.0;
    double threshold = 0.0;
    double target = 0.0;
    bool untilReached = true;
    bool sliding = false;
};

// What FractionAbove adds up over the windows of the scans that reached their target: the
// number of windows and the sum of their fractions. The caller zeroes it before a series of
// measurements and reads the mean afterwards.
struct FractionTotals {
    int windows = 0;
    double sum = 0.0;
};

// The nine spectrum statistics that ComputeStatistics fills, in this order.
struct SpectrumStatistics {
    double levelMean = 0.0;        // mean of the row means of all magnitudes
    double levelMax = 0.0;         // largest magnitude
    double percentAboveMean = 0.0; // percentage of magnitudes above levelMean
    double percentAudible = 0.0;   // percentage of magnitudes above 0.001
    double levelDeviation = 0.0;   // sample standard deviation of all magnitudes
    double centroidMean = 0.0;     // spectral centroid below 8000 Hz, mean over the rows
    double centroidDeviation = 0.0;
    double flatnessMean = 0.0; // spectral flatness from 250 to 8000 Hz, mean over the rows
    double flatnessDeviation = 0.0;
};

// The short-time spectrum of the attached mono signal: frames of N samples at a fixed hop,
// optionally Hamming-windowed, transformed with FFTW 2's rfftw and kept as N/2+1 magnitudes
// per row (a full-scale sine at a bin frequency gives about 1.0). On top of the magnitudes:
// band maxima (ReSample), a hop for a tempo, and the spectral measures the stages read.
//
// Use: construct, Attach, set windowKind, SetFrameSize, Compute (again with another overlap
// as needed), read rows and measures, optionally ReSample last.
class SpectrumObj : public FeatureObj {
public:
    static constexpr int kHamming = 2;

    SpectrumObj();
    ~SpectrumObj() override;

    // The base's Attach, then drops the matrix (it no longer matches the signal).
    void Attach(const SignalObj& signal) override;

    // Frame size n (at least 2): a new plan, buffers and window, the step for the stored
    // overlap; drops the matrix. Must follow Attach. Plans are always made by estimate:
    // measure is accepted for the callers' sake and ignored, since measured plans make results
    // differ from run to run.
    void SetFrameSize(int n, bool measure = false);
    int FrameSize() const { return frameSize_; }

    // Fills the matrix with one row of N/2+1 magnitudes per frame; frames start every
    // trunc((1 - overlap) x N) samples. A signal shorter than one frame gives no rows.
    void Compute(double overlap);
    double Overlap() const { return overlap_; }

    // Replaces every row by `bands` band maxima: half of the bands evenly up to 1000 Hz
    // (lowSplit) or 4000 Hz, the other half evenly from there to 8000 Hz. Throws
    // "Oversampling not supported in ReSample" when a column is wider than a low band or bands
    // is not below the width; the analyser is then unchanged. The analyser is only read after.
    void ReSample(int bands, bool lowSplit);

    // Compute followed by ReSample, without keeping the whole spectrum: each frame's
    // magnitudes go straight into its band maxima, and the matrix holds rows of `bands`
    // values. Throws as ReSample does, before any frame is transformed.
    void ComputeBands(double overlap, int bands, bool lowSplit);

    // An overlap for Compute that makes the hop an e-th of a beat at bpm (e a power of two,
    // the first whose part of the beat fits in one frame): 0.5 when that overlap would be
    // above 0.8, 0 when it would be negative.
    double OverlapForTempo(double bpm) const;

    // Scans windows of scan.durMs from scan.startMs over the scan.loHz ... scan.hiHz band,
    // each measuring the fraction of cells above threshold (FractionScan). With target 0: mean =
    // the first window's fraction, returns startMs. Otherwise the scan goes on while the fraction
    // (cut to 5 decimals) is below target (untilReached) or at least target (not untilReached);
    // windows slide by one row (sliding) or follow each other. mean = the mean fraction of the
    // windows passed; when that reaches target it is added to Totals(). Returns the start of the
    // window that stopped the scan in ms, or -1 when the scan reached the last row.
    double FractionAbove(double& mean, const FractionScan& scan);
    FractionTotals& Totals() { return totals_; }

    // Mean over durMs from startMs and loHz ... hiHz of the magnitudes, or of their levels in
    // dB (20 log10(value + 0.00001)), divided by the requested size even where the rows run
    // out; 0 when startMs lies past the last row or durMs is shorter than one hop.
    double MeanLevel(double startMs, double durMs, double loHz, double hiHz, bool decibels) const;

    // The first row from firstRow, before refRow + count + 1 and the last row, whose loHz ...
    // hiHz band differs from row refRow by less than threshold on average (a difference
    // counting three times where the two rows' slopes have opposite signs); -1 when none.
    int FindSimilarFrame(int refRow, int firstRow, int count, double threshold, double loHz,
                         double hiHz) const;

    // Whether the `length` rows from startRow repeat in the `length` rows after them: the
    // slope-weighted difference (four times where slopes disagree) per cell is below
    // threshold. False when the rows run out.
    bool IsRepeated(int startRow, int length, double threshold, double loHz, double hiHz) const;

    // Spectral centroid of a row below maxHz, in Hz (0 for a row without energy there).
    double Centroid(int row, double maxHz) const;
    // Geometric over arithmetic mean of a row's loHz ... hiHz magnitudes (0 without energy).
    double Flatness(int row, double loHz, double hiHz) const;

    void ComputeStatistics();
    const SpectrumStatistics& Statistics() const { return statistics_; }

    // 0 leaves frames unwindowed; kHamming applies the Hamming window before the transform.
    int windowKind = 0;

    // Replaces the peak tracker by a new one with these settings (see TrackerObj) and runs it
    // over the magnitude rows, comparing each column with two neighbours on either side.
    void TrackPeaks(float peakThreshold, float tolerance, float, int);
    // Compute followed by TrackPeaks, without keeping the magnitudes: each frame's row goes
    // straight to the tracker. Leaves no matrix.
    void ComputeAndTrackPeaks(double overlap, float peakThreshold, float tolerance, float, int);
    // The tracker of the last TrackPeaks; null before.
    TrackerObj* Tracker() { return tracker_.get(); }

private:
    // The working space of one frame: its windowed samples, their transform, the magnitudes
    // and a row for them as floats.
    struct FrameBuffers {
        explicit FrameBuffers(int n) : input(n), transform(n), magnitudes(n / 2 + 1), row(n / 2 + 1)
        {
        }
        std::vector<double> input;
        std::vector<double> transform;
        std::vector<double> magnitudes;
        std::vector<float> row;
    };
    // The buffers of part `part` of a streamed spectrum: the analyser's own for the first,
    // else new ones made in own.
    FrameBuffers& PartBuffers(int part, std::optional<FrameBuffers>& own);

    void AllocateFrameBuffers();
    // Sets the step and overlap for overlap, drops the matrix and returns the number of whole
    // frames of the signal at that step.
    int StartFrames(double overlap);
    // The magnitudes of frame f (from sample f x step) as floats into row (N/2+1 values).
    // Frames with buffers of their own may be made on several threads at once.
    void FrameRow(int f, float* row, FrameBuffers& buffers) const;
    // For each of `bands` bands (ReSample), the column before which it ends; throws as
    // ReSample does when the bands do not fit the columns.
    std::vector<int> BandEnds(int bands, bool lowSplit) const;
    // Sum over columns lo ... hi of |b[c] - a[c]|, weighted by opposedWeight where the slopes
    // a[c] - a[c-1] and b[c] - b[c-1] have opposite signs (at column 0 both count as 0).
    // enough, when given, is asked about partial sums; once it says yes, that partial sum
    // is returned instead.
    double RowDifferenceSum(int a, int b, int lo, int hi, double opposedWeight,
                            const std::function<bool(double)>& enough = {}) const;
    // The rows of the scan window starting at row `first`: the fraction of its cells above
    // threshold; visited = rows looked at; atEnd when it reached the last row.
    double WindowFraction(int first, int rows, int lo, int hi, double threshold, int& visited,
                          bool& atEnd) const;

    int frameSize_ = 1024;
    double overlap_ = 0.0;
    std::unique_ptr<RealFft> fft_;
    FrameBuffers frame_{frameSize_};
    FractionTotals totals_;
    SpectrumStatistics statistics_;
    std::unique_ptr<TrackerObj> tracker_;
};

// The semitone number above A0 (27.5 Hz) nearest to hz, halves away from zero: 48 for
// 440 Hz, 0 for 27.5 Hz. Frequencies at or below 0 give -32768.
int NoteNumber(double hz);

} // namespace sonavix
