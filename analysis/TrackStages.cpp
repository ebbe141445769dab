#include "analysis/AnalysisStages.h"
#include "analysis/EngineMath.h"
#include "analysis/LpcObj.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/TrackMeasures.h"
#include "analysis/TrackerObj.h"

namespace sonavix {
namespace {

// The tracker's peaks lie frame by frame, each frame's in ascending frequency: the order in
// which the stages take the tracks.

// The tracks of at least two peaks.
std::vector<GlideTrack> GlideTracks(const TrackerObj& tracker)
{
    std::vector<GlideTrack> tracks;
    const std::vector<TrackPeak>& peaks = tracker.Peaks();
    for (int i = 0; i < static_cast<int>(peaks.size()); ++i)
        if (peaks[i].IsHead() && peaks[i].next >= 0)
            tracks.push_back(
                {peaks[i].time, tracker.Duration(i), peaks[i].frequency, peaks[i].lastFrequency});
    return tracks;
}

// Every track head, single peaks included.
std::vector<TrackHead> TrackHeads(const TrackerObj& tracker)
{
    std::vector<TrackHead> heads;
    const std::vector<TrackPeak>& peaks = tracker.Peaks();
    for (int i = 0; i < static_cast<int>(peaks.size()); ++i)
        if (peaks[i].IsHead())
            heads.push_back({peaks[i].meanFrequency, tracker.Duration(i), peaks[i].level});
    return heads;
}

} // namespace

GlideCounts MeasureGlides(const SignalObj& signal)
{
    SpectrumObj spectrum;
    SetUpSpectrum(spectrum, signal, 1024, SpectrumObj::kHamming);
    spectrum.Compute(0.5);

    // Both counts read the same tracks: one run of the tracker serves them.
    spectrum.TrackPeaks(0.0075f, 0.043f, 0.1f, 200);
    const std::vector<GlideTrack> tracks = GlideTracks(*spectrum.Tracker());
    GlideCounts result;
    result.shortGlides = CountGlides(tracks, 200.0, 1700.0, 100.0, 400.0).count;
    const GlideCount longGlides = CountGlides(tracks, 200.0, 1700.0, 800.0, 4000.0);
    result.longGlides = longGlides.count;
    result.intervalRuns = longGlides.intervalRuns;
    return result;
}

TrackStatistics LpcTrackStatistics(const SignalObj& signal)
{
    const int rate = signal.Rate();
    LpcObj lpc;
    lpc.Attach(signal);
    lpc.SetRange(0, signal.Frames());
    lpc.order = ScaledSize(rate, 100);
    lpc.SetFrameLength(ScaledSize(rate, 4096));
    lpc.SetFrameSize(ScaledSize(rate, 512));
    lpc.Compute(0.0);
    lpc.TrackPeaks(0.008f, 0.04f, 0.1f, 200);
    return lpc.Tracker()->Statistics();
}

double ScaleShareMean(const SignalObj& signal, const IntervalPatterns& patterns)
{
    const int rate = signal.Rate();
    LpcObj lpc;
    lpc.Attach(signal);
    lpc.SetFrameLength(ScaledSize(rate, 4096));
    lpc.order = ScaledSize(rate, 340);
    lpc.SetFrameSize(ScaledSize(rate, 2048));
    lpc.Compute(0.3);
    lpc.TrackPeaks(0.005f, 0.04f, 0.1f, 200);
    float shares[IntervalPatterns::kRows] = {};
    lpc.Tracker()->ScalePatterns(300.0f, 1900.0f, patterns, shares);
    double sum = 0.0;
    for (float share : shares)
        sum += share;
    return sum / IntervalPatterns::kRows;
}

PitchScores MeasurePitches(const SignalObj& signal)
{
    SpectrumObj spectrum;
    SetUpSpectrum(spectrum, signal, 4096, SpectrumObj::kHamming);
    spectrum.Compute(0.5);
    const double hop = spectrum.HopMs();
    const double length = signal.LengthMs();

    PitchScores result;
    spectrum.TrackPeaks(0.007f, 0.04f, 0.1f, 200);
    result.cluster = PitchClusterScore(TrackHeads(*spectrum.Tracker()), hop, length);
    spectrum.TrackPeaks(0.008f, 0.04f, 0.1f, 200);
    result.pair = PitchPairScore(TrackHeads(*spectrum.Tracker()), hop, length);
    return result;
}

} // namespace sonavix
