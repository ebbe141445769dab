#pragma once

#include "analysis/EngineOutputs.h"
#include "analysis/EnvelopeObj.h"
#include "analysis/RhythmObj.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/StyleObj.h"
#include "analysis/TempoObj.h"
#include "analysis/TrackerObj.h"

#include <string>

namespace sonavix {

class AudioReader;

// Everything the engine computes for one song. The owner creates one per song, loads the song
// with Open (or fills `signal` through SignalObj::CreateBuffer), prepares it with
// PrepareStereo (two channels) or PrepareSignal (otherwise), runs Analyze once and reads the
// results, most conveniently through engineQuantities. Each analysis object keeps all of its
// state, the rhythm-style detector and the interval patterns included, so several can run in
// one process.
class AnalysisObj {
public:
    static constexpr int kStageCount = kAnalysisStageCount;

    explicit AnalysisObj(std::string name = std::string());
    ~AnalysisObj();
    AnalysisObj(const AnalysisObj&) = delete;
    AnalysisObj& operator=(const AnalysisObj&) = delete;

    // Loads the song at name (UTF-8) into `signal`, keeping at most limitMs (-1: all). The
    // decoder that the analysis program registered for the name's format (RegisterDecoderHooks)
    // decides: a format decoded straight into the signal (MPEG audio) goes there whatever
    // reader is given; any other is read through reader, or through a new reader of the
    // registered decoder when reader is null (open, isStereo, getRate, getSampleCount, read,
    // close). Reading stops at the limit, and the signal holds exactly the samples delivered.
    // False when the file cannot be opened or decoded, when no decoder is there for it or when
    // it delivers nothing. The engine's VantrelError (no memory for the buffer) and a
    // decoder's own errors pass.
    bool Open(const std::string& name, AudioReader* reader, int limitMs);

    // Mono mix (keeping the channel-difference level), then PrepareSignal.
    void PrepareStereo(int targetRate, double threshold);
    // Cuts silence at both ends with the same threshold (mean |x| per 5.5 ms block), removes
    // the DC offset, converts to targetRate when the rate differs, and scales to full level.
    // Throws VantrelError "Signal has silence only" (code 1) or "Signal is corrupt".
    void PrepareSignal(int targetRate, double threshold);

    // Runs the 13 stages (AnalysisStage) on the prepared signal in their fixed order, each
    // once. Engine failures are VantrelError.
    void Analyze();
    // Runs one stage alone; a number outside 1 ... kStageCount is a programming error.
    void RunStage(AnalysisStage stage);

    // The song's samples.
    SignalObj signal;
    // Tempo, phase, onset rate and the event counts and levels of the two bands (stage 1).
    TempoObj tempo;
    // The song's bars at the detected tempo (stage 1), matched by the style detector.
    RhythmObj rhythm;
    // The path the song was opened from.
    std::string inputName;
    // The LPC peak tracker's statistics (stage 11).
    TrackStatistics trackStatistics;
    // Stage 6's 512-point spectrum; its statistics stay readable (its matrix is dropped).
    SpectrumObj spectrum;
    // Stage 5's 60 ms envelope with its measures and events.
    EnvelopeObj envelope;
    // The rate the analysis works at; the print generation uses 44100.
    int targetRate = 22050;
    // The rhythm-style detector: best and second-best pattern scores (stage 3). Left at 0.0
    // when the tempo came from the fallback detection.
    StyleObj style;
    // The interval patterns stage 12 fits sustained notes to.
    IntervalPatterns intervalPatterns;

    // Stage 2: the number of falling four-beat windows at the end (0 when not more than 4),
    // the level steps of 2 dB or more between blocks of half-bar windows (summed, / 128) and
    // the lowest block level met (dB; 0 without steps).
    int fadeOutBars = 0;
    double levelJumpSum = 0.0;
    double levelJumpFloor = 0.0;
    // Stage 4: percentage of frames in blocks repeated right after themselves.
    double repeatCoverage = 0.0;
    // Stage 7: mean level below 150 Hz over the sounding part, dB below full scale.
    double bassLevel = 0.0;
    // Stage 8.
    double denseTimeFraction = 0.0;
    double denseBandDensity = 0.0;
    double broadbandDensity = 0.0;
    // Stage 9.
    double changeRateScore = 0.0;
    double changeHistogramScore = 0.0;
    // Stage 10: 200-1700 Hz glides of 100-400 ms and of 800-4000 ms, and the interval runs
    // among the long ones.
    int shortGlideCount = 0;
    int longGlideCount = 0;
    int intervalRunCount = 0;
    // Stage 12: the mean share of the twelve interval patterns.
    double scaleShareMean = 0.0;
    // Stage 13.
    double pitchClusterScore = 0.0;
    double pitchPairScore = 0.0;

private:
    void TempoStage();
    void BarLevelStage();
    void StyleStage();
    void EnvelopeStage();
    void SpectrumStage();
};

// The quantity the engine names by key (EngineKey), after Analyze; any other key gives 0.
double engineQuantities(const AnalysisObj& analysis, EngineKey key);

} // namespace sonavix
