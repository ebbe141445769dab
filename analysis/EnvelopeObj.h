#pragma once

#include "analysis/FeatureObj.h"

#include <vector>

namespace sonavix {

// An onset found in the raw samples: its time in ms from the start of the signal and the
// largest absolute sample value attached to it (0 ... 32768).
struct EnvelopeEvent {
    double time = 0.0;
    double peak = 0.0;
};

// The measures Describe fills (all 0 until then).
struct EnvelopeMeasures {
    float levelDb = 0.0f;   // RMS level of the whole signal, dB below full scale
    float mean = 0.0f;      // mean envelope value over the described range
    float median = 0.0f;    // median envelope value
    float deviation = 0.0f; // standard deviation over the described range
    float range = 0.0f;     // (90th minus 10th percentile value) x 100 / maximum
    double eventsPer10s = 0.0;
};

// The energy envelope of the attached signal: the RMS level (in sample units, 0 ... 32767) of
// successive windows, one value per row of the base matrix (width 1), a second envelope that
// follows it with an adaptive smoothing, and a list of onset events found in the samples. On
// these it offers the measures the stages read: where the sound starts and ends, peaks in a
// time range, fade length, event density, level steps, mean and spread of the level.
//
// Use: construct, Attach, Compute, then any measures; DetectEvents (after Compute in modes 2
// and 3) refills the event list on every call.
class EnvelopeObj : public FeatureObj {
public:
    EnvelopeObj();

    // Windows of trunc(rate x windowMs / 1000) samples every trunc((1 - overlap) x window)
    // samples; windowKind 0 weighs the squared samples evenly, 1 with a triangle (any other
    // kind gives an envelope of zeros). Only whole windows count: a signal shorter than one
    // window gives no rows. Throws a programming error for a window or hop below one sample.
    void Compute(double windowMs, int windowKind, double overlap);
    // Drops both envelopes.
    void Clear();

    // Rebuilds the event list from the samples with the detector of eventMode: 0 or 1
    // compare the energy after and before zero crossings, 2 or 3 look for rising half-wave
    // peaks that stand out of the envelope (Compute first). Other modes are a programming
    // error.
    void DetectEvents();

    // Time (ms) of the first envelope frame above 0.1; rows x hop when there is none.
    double SoundStart() const;
    // Time (ms) of the last envelope frame above 0.1; -hop when there is none.
    double SoundEnd() const;
    // Index of the first envelope frame above 0.1; rows when there is none.
    int FirstSoundFrame() const;

    // The envelope's peak in [startMs, startMs + durMs): the time of the largest frame when it
    // exceeds the limit (threshold, or when threshold is negative the smoothed envelope there
    // times factor), else -1. A maximum on the range's first (last) frame that is still
    // rising into the range from before (falling out of it after) is interpolated to the
    // range's start (end). shape tells 0 falling, 2 rising, 1 otherwise (a local maximum);
    // value is the level found. Both stay untouched when the range holds no frame.
    double PeakNear(double startMs, double durMs, double threshold, int& shape, double& value,
                    double factor) const;

    // The number of frames that decay towards the end of the sound (one frame out of step
    // allowed) when it exceeds least, else 0.
    int FadeLength(int least) const;
    // Events per the given number of seconds of signal; 0 with fewer than 2 events.
    double EventsPer(double seconds) const;
    // Walks blocks of n frames from the first sounding frame and sums the steps of 2 dB or
    // more between neighbouring blocks: steps = the sum / 128, lowest = the lowest block mean
    // level met (dB, 0 when no step was found).
    void LevelSteps(int n, double& steps, double& lowest) const;
    // RMS level of the whole signal, dB below full scale (0 for fewer than 2 samples).
    double LevelDb() const;

    // Mean envelope value over the frames of [startMs, startMs + durMs); 0 when the range
    // runs past the last frame or holds no frame.
    double MeanBetween(double startMs, double durMs) const;
    // Mean level in dB below full scale over the same frames (a frame of 0 counting as
    // 1 / 32767); 0 when the range runs past the last frame or holds no frame.
    double MeanDbBetween(double startMs, double durMs) const;
    // Sample standard deviation over the same frames about their mean, which it stores in
    // the measures; 0 for fewer than 2 frames.
    double DeviationBetween(double startMs, double durMs);
    // Frames higher than both neighbours and than the smoothed envelope times factor.
    int CountPeaksAbove(double factor) const;
    // Fills the measures over [startMs, startMs + durMs); nothing when the range runs past the
    // last frame.
    void Describe(double startMs, double durMs);

    const float* Envelope() const { return Values(); }
    const std::vector<float>& Smoothed() const { return smoothed_; }
    float Maximum() const { return maximum_; }
    const EnvelopeMeasures& Measures() const { return measures_; }
    const std::vector<EnvelopeEvent>& Events() const { return events_; }
    int WindowLength() const { return windowLength_; }
    double Overlap() const { return overlap_; }
    int WindowKind() const { return windowKind_; }

    // Settings; the owner may change them between construction and Compute or DetectEvents.
    bool smoothing = true;       // Compute also fills the smoothed envelope
    int eventMode = 0;           // event detector, see DetectEvents
    double ratioThreshold = 1.7; // modes 0/1: least energy ratio of an event
    double relativePeak = 0.8;   // modes 0/1: least peak, as a fraction of the largest
    int eventWindowMs = 17;      // modes 0/1: windows compared around a zero crossing
    double peakFactor = 6.0;     // modes 2/3: least peak over the envelope mean after it
    double minimumRise = 7000.0; // modes 2/3: least rise between successive half-wave peaks

private:
    // Raw events of the zero-crossing detector; largest receives the largest peak seen.
    void CrossingEvents(std::vector<EnvelopeEvent>& found, int& largest) const;
    void HalfWaveEvents(std::vector<EnvelopeEvent>& found) const;
    // Frames [first, first + n) of the range [startMs, startMs + durMs); false when the range
    // runs past the last frame or holds no frame.
    bool FrameRange(double startMs, double durMs, int& first, int& n) const;

    int windowLength_ = 5292;
    double overlap_ = 0.5;
    int windowKind_ = 0;
    bool computed_ = false;
    std::vector<float> smoothed_;
    float maximum_ = 0.0f;
    EnvelopeMeasures measures_;
    std::vector<EnvelopeEvent> events_;
};

} // namespace sonavix
