#pragma once

#include <memory>
#include <vector>

namespace sonavix {

class EnvelopeObj;
class RhythmObj;
class SignalObj;
class SpectrumObj;

// One bar of a bar grid: where it starts (ms) and the tempo its length gives (BPM; -1 for a
// bar in which no peak fell on the grid).
struct GridBar {
    double time = 0.0;
    double tempo = -1.0;
};

// A run of bars of a bar grid: either bars that follow each other at the grid's bar length
// (in time) or the bars between such runs.
struct GridRun {
    int count = 0;
    std::vector<GridBar> bars;
    bool inTime = false;
};

// Events per bar and per second of the two bands.
struct EventRates {
    double highPerBar = 0.0;
    double lowPerBar = 0.0;
    double highPerSecond = 0.0;
    double lowPerSecond = 0.0;
};

// A found event of a band: its time (ms) and the strength it was found with.
struct BandEvent {
    double time = 0.0;
    double value = 0.0;
};

// Finds a song's tempo (BPM) and the time of a bar start (the phase), and records the song's
// bars as rhythm patterns. Candidate tempos and phases come from a bar grid search and from
// a histogram of the intervals between onsets of an energy envelope; each candidate is judged
// by walking the song bar by bar at that tempo and phase, filling one BarPattern per bar with
// the low-band (voice 0) and middle-band (voice 1) events of its sixteen steps, and asking the
// RhythmObj how regular the bars are. Bars have four beats throughout.
//
// Use: Setup, Detect (Fallback when it returns false), then, unless FallbackUsed(), Clear the
// analysis's RhythmObj and WalkBars(it, 4); Release frees the working data, the results stay.
class TempoObj {
public:
    // Sources of the two voices of a walk: low band and middle band.
    enum WalkMode {
        kLowPeaks = 0,     // voice 0 from the low-band envelope's peaks
        kHighEvents = 1,   // voice 1 from the middle-band envelope's events
        kFinal = 4,        // both voices from the sources Detect chose
        kFineEvents = 5,   // voice 1 from the fine spectral events
        kCoarseEvents = 6, // voice 0 from the coarse spectral events
    };

    TempoObj();
    ~TempoObj();
    TempoObj(const TempoObj&) = delete;
    TempoObj& operator=(const TempoObj&) = delete;

    // Remembers the signal (mono, prepared; it must outlive this object) and makes its
    // low-band (below 150 Hz) and middle-band (around 2000 Hz) copies with their envelopes.
    void Setup(const SignalObj& signal);

    // The main detection. True when tempo and phase were found; false when the signal has too
    // few low-band events per second or the bar grids stay weak, or no usable tempo came out.
    bool Detect();
    // The secondary detection, for when Detect failed: a bar grid, and when that is weak the
    // onset intervals, of a 30 ms envelope. Sets FallbackUsed().
    void Fallback();

    // Walks the song bar by bar at Tempo() and Phase(), adding one BarPattern per bar to
    // record, and counts the events of the voices the mode fills. Nothing at tempo 0.
    void WalkBars(RhythmObj& record, int mode);

    // Events per bar and per second of the two bands from the last walks; per-bar rates are 0
    // for a song shorter than one bar, per-second rates 0 for an empty song.
    void GetEventRates(double& highPerBar, double& lowPerBar, double& highPerSecond,
                       double& lowPerSecond) const;

    // Frees the filtered copies, envelopes and spectra; the results stay.
    void Release();

    double Tempo() const { return tempo_; }
    int Phase() const { return phase_; }
    double OnsetRate() const { return onsetRate_; }
    int HighEvents() const { return highEvents_; }
    double HighLevel() const { return highLevel_; }
    int LowEvents() const { return lowEvents_; }
    double LowLevel() const { return lowLevel_; }
    bool FallbackUsed() const { return fallbackUsed_; }
    int GridScore() const { return gridScore_; }
    int BestRegularity() const { return bestRegularity_; }
    const std::vector<GridRun>& BestGrid() const { return bestGrid_; }

    // The steps of the detection, open for the owner's tests and tools.

    // Rates of highEvents and lowEvents over a song of lengthMs in whole four-beat bars of
    // bpm: per-bar rates 0 when not one whole bar fits (or bpm is not positive), per-second
    // rates 0 for an empty song.
    static EventRates RatesOf(double lengthMs, double bpm, int highEvents, int lowEvents);
    // The octave correction after the main detection by the events per bar of both bands: a
    // tempo above 125 with fewer than 3.3 is halved, one below 76 with more than 4.5 doubled.
    static double OctaveCorrected(double bpm, double eventsPerBar);
    // The fallback's correction: halved when fewer than 1.45 onsets per second come to each
    // 100 BPM and the half stays at or above the lowest tempo (40).
    static double FallbackCorrected(double bpm, double onsetRate);

    // Bar grid of bpm over the envelope's peaks from where its sound starts.
    std::vector<GridRun> BuildGrid(double bpm, const EnvelopeObj& envelope,
                                   int allowedMisses) const;
    // 10 x count^2 summed over the in-time runs, less half the number of runs.
    static int ScoreGrid(const std::vector<GridRun>& grid);
    // Sets tempo and phase from the best bar grid of 40 ... 189 BPM. Keeps both when no grid
    // scores above -1.
    void GridSearch(const EnvelopeObj& envelope);
    // Sets tempo and phase from the histogram of intervals between the envelope's events.
    // Returns false, changing nothing, when there is no interval to go by.
    bool IntervalSearch(const EnvelopeObj& envelope);

    // Overrides the tempo and phase a walk uses.
    void SetTempo(double bpm) { tempo_ = bpm; }
    void SetPhase(int ms) { phase_ = ms; }

private:
    double LengthMs() const;
    // Throws a programming error when Setup has not run (or Release has).
    void RequireSetup(const char* operation) const;
    // Clears record, switches grouping of identical bars on, walks, and scores regularity.
    int Trial(RhythmObj& record, int mode);
    // A trial that raises best when it scores above it (ties keep the earlier candidate).
    bool TrialImproves(RhythmObj& record, int mode, int& best);
    void SetupFine();
    void SetupCoarse();
    std::vector<BandEvent> FineEvents();
    std::vector<BandEvent> CoarseEvents();
    // The stages of Detect after the first check of the low-band events.
    bool GridStage(RhythmObj& record, EnvelopeObj& onsets);
    void IntervalStage(RhythmObj& record, EnvelopeObj& onsets);
    void TuneLowBand(RhythmObj& record);
    void TuneMiddleBand(RhythmObj& record, int bars);
    // Moves phase back by whole bars towards where the envelope's sound starts.
    void PhaseToFirstBar(const EnvelopeObj& envelope);

    const SignalObj* signal_ = nullptr;
    std::unique_ptr<SignalObj> low_;
    std::unique_ptr<SignalObj> high_;
    std::unique_ptr<SpectrumObj> fine_;   // fine frames for high-frequency bursts
    std::unique_ptr<SpectrumObj> coarse_; // coarse frames for low-frequency bursts
    bool fineReady_ = false;
    bool coarseReady_ = false;
    std::unique_ptr<EnvelopeObj> lowEnvelope_;
    std::unique_ptr<EnvelopeObj> highEnvelope_;

    double tempo_ = 120.0;
    int phase_ = 0;
    double onsetRate_ = 0.0;
    int gridScore_ = 0;
    int bestRegularity_ = 0;
    int coarseRegularity_ = 0;
    int fineRegularity_ = 0;
    double bestTempo_ = 120.0;
    double bestPhase_ = 0.0;

    // Window ms, kind and overlap of the envelope that gave the best bar grid.
    double bestWindowMs_ = 120.0;
    double bestWindowKind_ = 0.0;
    double bestOverlap_ = 0.5;
    // Event-detector settings of the best interval trial.
    double eventRatio_ = 1.6;
    double eventRelativePeak_ = 0.7;
    int eventWindowMs_ = 16;

    double highPeakFactor_ = 6.0;
    double highMinimumRise_ = 7000.0;
    double fineTarget_ = 0.05;
    int highEvents_ = 0;
    double highLevel_ = 0.0;

    double lowPeakFactor_ = 1.4;
    double coarseTarget_ = 0.7;
    double coarseThreshold_ = 0.006;
    int lowEvents_ = 0;
    double lowLevel_ = 0.0;

    bool fallbackUsed_ = false;
    static constexpr int beatsPerBar_ = 4;
    static constexpr int lowestBpm_ = 40;
    static constexpr int highestBpm_ = 190;
    bool useCoarseLow_ = false;
    bool useFineHigh_ = false;
    std::vector<GridRun> bestGrid_;
};

} // namespace sonavix
