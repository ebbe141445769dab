#pragma once

#include "analysis/FeatureObj.h"
#include "analysis/RealFft.h"

#include <memory>
#include <vector>

namespace sonavix {

class SignalObj;
class TrackerObj;

// The linear-prediction (LPC) spectral envelope of the attached signal, frame by frame: each
// row holds 1 / |A(e^jw)| / width at `width` points from 0 to just below half the rate (point
// i at i x rate / (2 x width) Hz), A being the frame's prediction-error filter of `order`
// coefficients. Also makes the prediction and the residual of the whole signal.
//
// Use: construct, Attach, optionally SetRange, set windowKind and order, SetFrameLength,
// SetFrameSize, Compute, then TrackPeaks.
class LpcObj : public FeatureObj {
public:
    LpcObj();
    ~LpcObj() override;

    // The base's Attach, then drops the matrix.
    void Attach(const SignalObj& signal) override;
    // The same as SetFrameSize.
    void SetWidth(int n) override;
    // Points per row; n must be a power of two, else VantrelError "LPC FrameSize must be
    // power of 2". Drops the matrix.
    void SetFrameSize(int n);
    // Samples per analysis frame; the hop becomes trunc((1 - overlap) x L) with the stored
    // overlap (a signal must be attached). Drops the matrix.
    void SetFrameLength(int L);
    // Analyses samples first ... last - 1 only (-1 for the whole signal, the default); a range
    // beyond the signal is cut to it. Drops the matrix.
    void SetRange(int first, int last);

    // One row per whole frame of the range, frames every trunc((1 - overlap) x frame length)
    // samples. Throws a programming error without a signal or with a negative order.
    void Compute(double overlap);

    // Predicts each frame (frames overlapping by `order` samples) from its own coefficients:
    // residual = signal - prediction, both stored as 16-bit samples (clamped) in new buffers
    // of the signal's length and rate; samples no frame predicts are 0.
    void Residual(SignalObj& residual, SignalObj* prediction);

    // Replaces the peak tracker by a new one with these settings (see TrackerObj) and runs it
    // over the envelope rows, comparing each point with two neighbours on either side.
    void TrackPeaks(float peakThreshold, float tolerance, float, int);
    // The tracker of the last TrackPeaks; null before.
    TrackerObj* Tracker() { return tracker_.get(); }

    // The order coefficients a_1 ... a_p (into a[0 ... order - 1]) of a frame x[0 ... n - 1]
    // by the autocorrelation method and the Levinson-Durbin recursion; all 0 for a frame of
    // zeros.
    void Coefficients(const float* x, int n, float* a);
    // 1 / |1 - sum a_k e^(-jkw)| at the width points w = pi x i / width.
    void Envelope(const float* a, float* row);

    int FrameLength() const { return frameLength_; }
    int PointsLog2() const { return pointsLog2_; }
    double Overlap() const { return overlap_; }

    int order = 100;    // prediction coefficients p
    int windowKind = 0; // 2 multiplies each frame by the Hamming window

private:
    // Frame x of samples from start: scaled to floats and windowed as asked.
    void LoadFrame(const int16_t* samples, float* x) const;
    // The autocorrelation of x[0 ... n - 1] at lags 0 ... order into autocorrelation_.
    void Autocorrelate(const float* x, int n);
    void RequireSignal(const char* operation) const;

    int frameLength_ = 512;
    double overlap_ = 0.0;
    int pointsLog2_ = 9;
    double rangeFirst_ = -1.0;
    double rangeLast_ = -1.0;
    std::unique_ptr<TrackerObj> tracker_;
    std::unique_ptr<RealFft> fft_; // 2 x width points, for the envelope
    // Work arrays of one frame.
    std::vector<double> autocorrelation_;
    std::vector<double> levinson_;
    std::vector<double> frame_;
    std::vector<double> spectrumIn_;
    std::vector<double> spectrumOut_;
};

} // namespace sonavix
