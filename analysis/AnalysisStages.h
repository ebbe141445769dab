#pragma once

#include "analysis/LevelChanges.h"
#include "analysis/TrackerObj.h"

namespace sonavix {

class SignalObj;
class SpectrumObj;

// The analysis stages that read only the prepared signal (and the tempo), each with its own
// analysers, which it frees before it returns. AnalysisObj::Analyze runs them in their fixed
// order and keeps their results.

// Attaches spectrum to signal with windowKind and frames of n samples at 22050 Hz, scaled to
// the signal's rate; Compute follows.
void SetUpSpectrum(SpectrumObj& spectrum, const SignalObj& signal, int n, int windowKind);

// Stage 4: the percentage of spectrum frames that lie in blocks repeated right after
// themselves, the block length searched from one bar to 32 beats of tempo (BPM). 0 for a
// tempo that is not positive.
double RepeatCoverage(const SignalObj& signal, double tempo);

// Stage 7: the mean level (dB below full scale) of the signal low-passed at 150 Hz, over the
// sounding part of its 250 ms envelope.
double BassLevel(const SignalObj& signal);

// Stage 8: how densely the spectrum is filled.
struct BandDensity {
    // The share of the sounding time spent in segments whose 2100-2600 Hz band is dense.
    double denseTimeFraction = 0.0;
    // The mean fraction of the windows that reached the segmentation's target.
    double denseBandDensity = 0.0;
    // The fraction of 30-5000 Hz cells above 0.006 over the sounding time.
    double broadbandDensity = 0.0;
};
// Both fractions over the sounding time are 0 when nothing sounds (no sounding time).
BandDensity MeasureBandDensity(const SignalObj& signal);

// Stage 9: the level-change scores; both 0 for a song shorter than 10 s.
LevelChangeScores MeasureLevelChanges(const SignalObj& signal);

// Stage 10: pitch glides of 200-1700 Hz among the tracks of a 1024-point spectrum.
struct GlideCounts {
    int shortGlides = 0;  // lasting more than 100 ms and at most 400 ms
    int longGlides = 0;   // lasting more than 800 ms and at most 4000 ms
    int intervalRuns = 0; // interval runs among the long glides
};
GlideCounts MeasureGlides(const SignalObj& signal);

// Stage 11: the peak tracker's statistics over the order-100 LPC envelopes of the song.
TrackStatistics LpcTrackStatistics(const SignalObj& signal);

// Stage 12: the mean share of the twelve interval patterns that the sustained 300-1900 Hz
// notes of the order-340 LPC envelopes fit.
double ScaleShareMean(const SignalObj& signal, const IntervalPatterns& patterns);

// Stage 13: the note-bin scores of the tracks of a 4096-point spectrum.
struct PitchScores {
    double cluster = 0.0; // PitchClusterScore of the 120-700 Hz tracks
    double pair = 0.0;    // PitchPairScore of the 80-1500 Hz tracks
};
PitchScores MeasurePitches(const SignalObj& signal);

} // namespace sonavix
