#include "analysis/TempoObj.h"

#include "analysis/ButterworthFilter.h"
#include "analysis/EllipticalFilter.h"
#include "analysis/EngineMath.h"
#include "analysis/EnvelopeObj.h"
#include "analysis/RhythmObj.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonavix {

namespace {

constexpr int kStepsPerBar = 16;
constexpr double kGridToleranceMs = 50.0;

// A tempo a walk or a rate can be built on.
bool usableTempo(double bpm)
{
    return std::isfinite(bpm) && bpm > 0.0;
}

// The envelope's peak near [startMs, startMs + durMs): its time or -1, with its level and
// shape (1 for a local maximum).
double peakNear(const EnvelopeObj& envelope, double startMs, double durMs, double threshold,
                double factor, double& value, int& shape)
{
    value = 0.0;
    shape = 0;
    return envelope.PeakNear(startMs, durMs, threshold, shape, value, factor);
}

// Scans the spectrum's loHz ... hiHz band from the start in windows of durMs, alternately
// for where the share of cells above threshold reaches target and where it falls below it
// again, and calls found(start, mean share) for every stretch that reached the target and
// lasted less than shortMs.
template <typename Found>
void scanBursts(SpectrumObj& spectrum, double lengthMs, double durMs, double loHz, double hiHz,
                double threshold, double target, bool sliding, double shortMs, Found found)
{
    double t = 0.0;
    bool untilReached = true;
    double previous = -1.0;
    for (;;) {
        double mean = 0.0;
        const double t2 = spectrum.FractionAbove(
            mean, {t, durMs, loHz, hiHz, threshold, target, untilReached, sliding});
        const double lasts = t2 == -1.0 ? lengthMs - t : t2 - t;
        if (mean > target && lasts < shortMs)
            found(t, mean);
        // Two scans in a row that stop where they began make no headway.
        if (t2 == -1.0 || (t2 == t && previous == t))
            break;
        previous = t;
        t = t2;
        untilReached = !untilReached;
    }
}

} // namespace

TempoObj::TempoObj()
    : fine_(std::make_unique<SpectrumObj>()), coarse_(std::make_unique<SpectrumObj>()),
      lowEnvelope_(std::make_unique<EnvelopeObj>()), highEnvelope_(std::make_unique<EnvelopeObj>())
{
}

TempoObj::~TempoObj() = default;

double TempoObj::LengthMs() const
{
    if (signal_ == nullptr || signal_->Rate() <= 0)
        return 0.0;
    return signal_->Frames() * 1000.0 / signal_->Rate();
}

void TempoObj::Setup(const SignalObj& signal)
{
    signal_ = &signal;
    fineReady_ = false;
    coarseReady_ = false;
    if (!fine_)
        fine_ = std::make_unique<SpectrumObj>();
    if (!coarse_)
        coarse_ = std::make_unique<SpectrumObj>();

    low_ = std::make_unique<SignalObj>();
    high_ = std::make_unique<SignalObj>();
    low_->CreateBuffer(signal.Frames(), signal.Rate(), false);
    high_->CreateBuffer(signal.Frames(), signal.Rate(), false);
    {
        EllipticalFilter lowPass;
        lowPass.Bind(signal, low_->Samples());
        lowPass.LowPass(150.0, 0.5);
        ButterworthFilter bandPass;
        bandPass.Bind(signal, high_->Samples());
        bandPass.BandPass(2000.0, 600.0, 0.0);
    }

    lowEnvelope_ = std::make_unique<EnvelopeObj>();
    lowEnvelope_->Attach(*low_);
    lowEnvelope_->eventMode = 1;
    lowEnvelope_->Compute(60.0, 0, 0.5);
    highEnvelope_ = std::make_unique<EnvelopeObj>();
    highEnvelope_->Attach(*high_);
    highEnvelope_->eventMode = 3;
    highEnvelope_->Compute(120.0, 0, 0.5);
}

void TempoObj::SetupFine()
{
    if (fineReady_)
        return;
    fine_->Attach(*signal_);
    fine_->SetFrameSize(ScaledSize(signal_->Rate(), 512));
    fine_->windowKind = SpectrumObj::kHamming;
    fine_->Compute(0.5);
    fineReady_ = true;
}

void TempoObj::SetupCoarse()
{
    if (coarseReady_)
        return;
    coarse_->Attach(*signal_);
    coarse_->SetFrameSize(ScaledSize(signal_->Rate(), 2048));
    coarse_->windowKind = SpectrumObj::kHamming;
    coarse_->Compute(0.75);
    coarseReady_ = true;
}

void TempoObj::RequireSetup(const char* operation) const
{
    if (signal_ == nullptr || !lowEnvelope_ || !highEnvelope_)
        throw VantrelError(
            std::string("Programming error: TempoObj::") + operation + " before Setup", -1);
}

std::vector<BandEvent> TempoObj::FineEvents()
{
    SetupFine();
    std::vector<BandEvent> events;
    scanBursts(*fine_, LengthMs(), 30.0, 2000.0, 8500.0, 0.0085, fineTarget_, false, 105.0,
               [&](double t, double mean) {
                   events.push_back({t, mean});
               });
    return events;
}

std::vector<BandEvent> TempoObj::CoarseEvents()
{
    std::vector<BandEvent> events;
    if (coarseThreshold_ == 0.0)
        return events;
    SetupCoarse();
    const double hop = coarse_->HopMs();
    scanBursts(*coarse_, LengthMs(), 70.0, 50.0, 200.0, coarseThreshold_, coarseTarget_, true,
               200.0, [&](double t, double mean) {
                   // The burst sits in the frame at t or in the next one: take the louder.
                   const double here = coarse_->MeanLevel(t, hop, 50.0, 200.0, false);
                   const double next = coarse_->MeanLevel(t + hop, hop, 50.0, 200.0, false);
                   events.push_back({next > here ? t + hop : t, mean});
               });
    return events;
}

void TempoObj::WalkBars(RhythmObj& record, int mode)
{
    RequireSetup("WalkBars");
    if (!usableTempo(tempo_))
        return;
    const double bar = beatsPerBar_ * 60000.0 / tempo_;
    const double step = bar / kStepsPerBar;
    const double length = LengthMs();

    const bool fillsLow = mode == kLowPeaks || mode == kFinal || mode == kCoarseEvents;
    const bool fillsHigh = mode == kHighEvents || mode == kFinal || mode == kFineEvents;
    const bool coarseLow = mode == kCoarseEvents || (mode == kFinal && useCoarseLow_);
    const bool fineHigh = mode == kFineEvents || (mode == kFinal && useFineHigh_);

    std::vector<BandEvent> lowList;
    std::vector<BandEvent> highList;
    if (fillsLow && coarseLow)
        lowList = CoarseEvents();
    if (fillsHigh) {
        if (fineHigh) {
            highList = FineEvents();
        } else {
            highEnvelope_->peakFactor = highPeakFactor_;
            highEnvelope_->minimumRise = highMinimumRise_;
            highEnvelope_->DetectEvents();
            for (const EnvelopeEvent& e : highEnvelope_->Events())
                highList.push_back({e.time, e.peak});
        }
    }
    const double highHop = highEnvelope_->HopMs();

    int lowCount = 0;
    int highCount = 0;
    double lowSum = 0.0;
    double highSum = 0.0;
    size_t nextLow = 0;
    size_t nextHigh = 0;

    // Takes the next event of list when its time (plus shift) falls into [g, g + step), then
    // passes over one event left behind before g.
    auto takeEvent = [&](const std::vector<BandEvent>& list, size_t& next, double shift, double g) {
        bool taken = false;
        if (next < list.size() && list[next].time + shift >= g &&
            list[next].time + shift < g + step) {
            taken = true;
            ++next;
        }
        if (next < list.size() && list[next].time < g)
            ++next;
        return taken;
    };

    if (phase_ < length) {
        double g = phase_;
        for (int n = 1;; ++n) {
            BarPattern pattern;
            pattern.SetBarNumber(n);
            for (int i = 0; i < kStepsPerBar; ++i) {
                double value = 0.0;
                int shape = 0;
                if (fillsLow) {
                    if (coarseLow) {
                        if (takeEvent(lowList, nextLow, 0.0, g)) {
                            peakNear(*lowEnvelope_, g - step, 2 * step, 0.0, 1.0, value, shape);
                            ++lowCount;
                            lowSum += value;
                            pattern.SetCell(i, 0, 1.0);
                        }
                    } else {
                        const double at =
                            peakNear(*lowEnvelope_, g, step, -1.0, lowPeakFactor_, value, shape);
                        if (at > 0.0 && shape == 1 && value > 4000.0) {
                            ++lowCount;
                            lowSum += value;
                            pattern.SetCell(i, 0, 1.0);
                        }
                    }
                }
                if (fillsHigh) {
                    if (fineHigh) {
                        if (takeEvent(highList, nextHigh, 0.0, g)) {
                            peakNear(*highEnvelope_, g - step, 2 * step, 0.0, 1.0, value, shape);
                            ++highCount;
                            highSum += value;
                            pattern.SetCell(i, 1, 1.0);
                        }
                    } else if (takeEvent(highList, nextHigh, highHop, g)) {
                        peakNear(*highEnvelope_, g, step, -1.0, 1.05, value, shape);
                        ++highCount;
                        highSum += value;
                        pattern.SetCell(i, 1, 1.0);
                    }
                }
                g += step;
            }
            record.AddBar(pattern);
            if (g >= length)
                break;
        }
    }

    if (fillsLow) {
        lowEvents_ = lowCount;
        lowLevel_ = lowCount > 0 ? lowSum / lowCount / 32767.0 : 0.0;
    }
    if (fillsHigh) {
        highEvents_ = highCount;
        highLevel_ = highCount > 0 ? highSum / highCount / 32767.0 : 0.0;
    }
}

int TempoObj::Trial(RhythmObj& record, int mode)
{
    record.Clear();
    record.SetGroupIdentical(true);
    WalkBars(record, mode);
    return static_cast<int>(record.Regularity());
}

bool TempoObj::TrialImproves(RhythmObj& record, int mode, int& best)
{
    const int score = Trial(record, mode);
    if (score <= best)
        return false;
    best = score;
    return true;
}

std::vector<GridRun> TempoObj::BuildGrid(double bpm, const EnvelopeObj& envelope,
                                         int allowedMisses) const
{
    std::vector<GridRun> grid;
    if (!usableTempo(bpm))
        return grid;
    const double length = LengthMs();
    const double bar = beatsPerBar_ * 60000.0 / bpm;
    double pos = envelope.SoundStart();
    double prev = pos;
    GridRun run;
    std::vector<GridBar> pending;
    while (pos < length) {
        double value = 0.0;
        int shape = 0;
        const double f = peakNear(envelope, pos, bar, 0.0, 1.05, value, shape);
        const double d = f - prev;
        if (bar - kGridToleranceMs < d && d < bar + kGridToleranceMs) {
            if (!run.inTime) {
                grid.push_back(std::move(run));
                run = GridRun{0, {}, true};
            }
            for (const GridBar& missed : pending)
                run.bars.push_back(missed);
            run.count += static_cast<int>(pending.size());
            pending.clear();
            run.bars.push_back({pos, beatsPerBar_ * 60000.0 / d});
            ++run.count;
            pos += d;
        } else {
            if (!run.inTime) {
                ++run.count;
            } else {
                pending.push_back({pos, -1.0});
                if (static_cast<int>(pending.size()) > allowedMisses) {
                    grid.push_back(std::move(run));
                    run = GridRun{static_cast<int>(pending.size()), std::move(pending), false};
                    pending.clear();
                }
            }
            pos += bar;
        }
        prev = f;
    }
    grid.push_back(std::move(run));
    return grid;
}

int TempoObj::ScoreGrid(const std::vector<GridRun>& grid)
{
    int score = 0;
    for (const GridRun& run : grid)
        if (run.inTime)
            score += 10 * run.count * run.count;
    return score - static_cast<int>(grid.size()) / 2;
}

void TempoObj::PhaseToFirstBar(const EnvelopeObj& envelope)
{
    const double bar = beatsPerBar_ * 60000.0 / tempo_;
    const double n = std::trunc((phase_ - envelope.SoundStart()) / bar);
    phase_ = static_cast<int>(phase_ - n * bar);
}

void TempoObj::GridSearch(const EnvelopeObj& envelope)
{
    int bestScore = -1;
    int bestBpm = 0;
    std::vector<GridRun> best;
    for (int bpm = lowestBpm_; bpm < highestBpm_; ++bpm) {
        std::vector<GridRun> grid = BuildGrid(bpm, envelope, 1);
        const int score = ScoreGrid(grid);
        if (score > bestScore) {
            bestScore = score;
            bestBpm = bpm;
            best = std::move(grid);
        }
    }
    gridScore_ = bestScore;
    bestGrid_ = std::move(best);
    if (bestBpm == 0)
        return; // no grid at all: tempo and phase stay

    double sum = 0.0;
    int bars = 0;
    for (const GridRun& run : bestGrid_) {
        if (!run.inTime)
            continue;
        for (const GridBar& b : run.bars) {
            if (b.tempo > 0.0) {
                sum += b.tempo;
                ++bars;
            }
        }
    }
    tempo_ = bars > 0 ? sum / bars : bestBpm;
    phase_ = static_cast<int>(envelope.SoundStart());

    // The longest run of bars without a miss gives the phase and how far to look for its peak.
    int longest = 0;
    for (const GridRun& run : BuildGrid(bestBpm, envelope, 0)) {
        if (run.inTime && run.count > longest && !run.bars.empty()) {
            longest = run.count;
            phase_ = static_cast<int>(run.bars.front().time);
        }
    }
    const double bar = beatsPerBar_ * 60000.0 / tempo_;
    double value = 0.0;
    int shape = 0;
    const double peak = peakNear(envelope, phase_, longest * bar, 0.0, 1.05, value, shape);
    if (peak >= 0.0)
        phase_ = static_cast<int>(peak);
    PhaseToFirstBar(envelope);
}

bool TempoObj::IntervalSearch(const EnvelopeObj& envelope)
{
    struct Bin {
        double centre;
        double sum;
        int count;
    };
    constexpr size_t kMaxBins = 128;
    const auto& events = envelope.Events();
    const double longest = 240000.0 / lowestBpm_;

    std::vector<Bin> bins;
    for (size_t i = 1; i < events.size() && bins.size() < kMaxBins; ++i) {
        const double previous = events[i - 1].time;
        const double d = events[i].time - previous;
        if (!(previous > 0.0 && d > 0.0 && d <= longest))
            continue;
        bool joined = false;
        for (Bin& bin : bins) {
            if (0.98 * bin.centre < d && d < 1.02 * bin.centre) {
                bin.sum += d;
                ++bin.count;
                bin.centre = bin.sum / bin.count;
                joined = true;
            }
        }
        if (!joined)
            bins.push_back({d, d, 1});
    }
    if (bins.empty())
        return false;

    // Phase: the strongest of the first 32 events, then the envelope's peak near it.
    double bestStrength = -1.0;
    for (size_t i = 0; i < events.size() && i < 32; ++i) {
        double value = 0.0;
        int shape = 0;
        peakNear(envelope, events[i].time - 60.0, 120.0, 0.0, 1.05, value, shape);
        if (value + events[i].peak > bestStrength) {
            bestStrength = value + events[i].peak;
            phase_ = static_cast<int>(events[i].time);
        }
    }
    {
        double value = 0.0;
        int shape = 0;
        const double at = peakNear(envelope, phase_ - 60.0, 120.0, 0.0, 1.05, value, shape);
        if (shape == 1 && at >= 0.0)
            phase_ = static_cast<int>(at);
    }

    // Tempo: the most frequent interval, or the one before it when that is twice as long.
    int best = -1;
    int before = -1;
    for (int i = 0; i < static_cast<int>(bins.size()); ++i) {
        if (best < 0 || bins[i].count > bins[best].count) {
            before = best;
            best = i;
        }
    }
    double period = bins[best].centre;
    if (before >= 0) {
        const double larger = std::max(bins[best].centre, bins[before].centre);
        const double smaller = std::min(bins[best].centre, bins[before].centre);
        if (RoundHalfAway(larger / smaller) == 2.0)
            period = larger;
    }
    double bpm = 240000.0 / period;
    while (bpm < lowestBpm_)
        bpm *= 2.0;
    while (bpm > highestBpm_)
        bpm *= 0.5;
    tempo_ = bpm;
    PhaseToFirstBar(envelope);
    return true;
}

// Bar grids of envelopes of five window lengths, each tried at phases around its own and at
// its tempo and three quarters of it. False when the first three windows stay weak.
bool TempoObj::GridStage(RhythmObj& record, EnvelopeObj& onsets)
{
    bestRegularity_ = 0;
    int sum = 0;
    int windows = 0;
    for (double w : {30.0, 60.0, 90.0, 120.0, 150.0}) {
        onsets.Compute(w, 1, 0.6);
        GridSearch(onsets);
        const double t0 = tempo_;
        const int p0 = phase_;
        for (int p = p0 - 30; p <= p0 + 30; p += 10) {
            for (double t : {t0, 0.75 * t0}) {
                tempo_ = t;
                phase_ = p;
                if (TrialImproves(record, kLowPeaks, bestRegularity_)) {
                    bestTempo_ = t;
                    bestPhase_ = p;
                    bestWindowMs_ = w;
                    bestWindowKind_ = 1.0;
                    bestOverlap_ = 0.6;
                }
            }
        }
        sum += bestRegularity_;
        if (++windows == 3 && sum / 3 < 2)
            return false;
    }
    return true;
}

// Intervals between onsets, with five event windows: tempos and phases around what each
// histogram gives, then finer tempos at the best phase so far.
void TempoObj::IntervalStage(RhythmObj& record, EnvelopeObj& onsets)
{
    onsets.Compute(120.0, 0, 0.5);
    bool improved = false;
    for (int n = 16; n <= 20; ++n) {
        onsets.ratioThreshold = 1.8;
        onsets.relativePeak = 0.7;
        onsets.eventWindowMs = n;
        onsets.DetectEvents();
        if (!IntervalSearch(onsets))
            continue;
        const double t0 = tempo_;
        const int p0 = phase_;
        auto tryAt = [&](double t, int p) {
            tempo_ = t;
            phase_ = p;
            if (TrialImproves(record, kLowPeaks, bestRegularity_)) {
                bestTempo_ = t;
                bestPhase_ = p;
                eventRatio_ = 1.8;
                eventRelativePeak_ = 0.7;
                eventWindowMs_ = n;
                improved = true;
            }
        };
        for (int p = p0 - 30; p <= p0 + 30; p += 10) {
            tryAt(t0, p);
            tryAt(0.75 * t0, p);
        }
        const int p1 = static_cast<int>(bestPhase_);
        for (int i = 0; i < 8; ++i) {
            const double t = t0 - 0.6 + 0.2 * i;
            tryAt(t, p1);
            tryAt(0.75 * t, p1);
        }
    }
    if (!improved) {
        eventRatio_ = 2.2;
        eventRelativePeak_ = 0.89;
        eventWindowMs_ = 21;
    }
}

// Low band: coarse spectral events with the best target and threshold, unless the
// envelope's peaks with some factor give more regular bars.
void TempoObj::TuneLowBand(RhythmObj& record)
{
    useCoarseLow_ = true;
    SetupCoarse();
    coarseRegularity_ = 0;
    double bestTarget = 0.7;
    double bestThreshold = 0.006;
    int bestLowEvents = 0;
    double bestLowLevel = 0.0;
    for (double a = 0.7; a <= 1.0; a += 0.05) {
        for (double b = 0.006; b < 0.011; b += 0.001) {
            coarseTarget_ = a;
            coarseThreshold_ = b;
            if (TrialImproves(record, kCoarseEvents, coarseRegularity_)) {
                bestTarget = a;
                bestThreshold = b;
                bestLowEvents = lowEvents_;
                bestLowLevel = lowLevel_;
            }
        }
    }
    coarseTarget_ = bestTarget;
    coarseThreshold_ = bestThreshold;

    // ... unless the envelope's peaks with some factor give more regular bars.
    double bestFactor = 1.4;
    for (double f = 1.4; f < 2.1; f += 0.05) {
        lowPeakFactor_ = f;
        if (TrialImproves(record, kLowPeaks, coarseRegularity_)) {
            bestFactor = f;
            bestLowEvents = lowEvents_;
            bestLowLevel = lowLevel_;
            useCoarseLow_ = false;
        }
    }
    lowPeakFactor_ = bestFactor;
    lowEvents_ = bestLowEvents;
    lowLevel_ = bestLowLevel;
}

// Middle band: fine spectral events with the best target; when they are dense, the tempo
// tuned finely on them, otherwise the middle-band envelope's events with the best factor and
// rise.
void TempoObj::TuneMiddleBand(RhythmObj& record, int bars)
{
    fineRegularity_ = 0;
    useFineHigh_ = false;
    SetupFine();
    double bestFine = fineTarget_;
    int bestHighEvents = 0;
    double bestHighLevel = 0.0;
    for (double c = 0.09; c < 0.145; c += 0.005) {
        fineTarget_ = c;
        if (TrialImproves(record, kFineEvents, fineRegularity_)) {
            bestFine = c;
            bestHighEvents = highEvents_;
            bestHighLevel = highLevel_;
        }
    }
    fineTarget_ = bestFine;
    highEvents_ = bestHighEvents;
    highLevel_ = bestHighLevel;

    if (bars > 0 && static_cast<double>(highEvents_) / bars > 0.9) {
        // Dense middle-band events: tune the tempo finely on them.
        useFineHigh_ = true;
        fineRegularity_ = 0;
        const double t0 = tempo_;
        double bestT = t0;
        for (int i = 0; i <= 40; ++i) {
            tempo_ = t0 - 0.2 + 0.01 * i;
            if (TrialImproves(record, kFineEvents, fineRegularity_)) {
                bestT = tempo_;
                bestHighEvents = highEvents_;
                bestHighLevel = highLevel_;
            }
        }
        tempo_ = bestT;
    } else {
        // Otherwise the middle-band envelope's events with the best factor and rise.
        fineRegularity_ = 0;
        double bestPeakFactor = 7.1;
        double bestRise = 8000.0;
        for (double factor = 5.2; factor < 7.1; factor += 0.2) {
            for (double rise = 6200.0; rise < 8000.0; rise += 400.0) {
                highPeakFactor_ = factor;
                highMinimumRise_ = rise;
                if (TrialImproves(record, kHighEvents, fineRegularity_)) {
                    bestPeakFactor = factor;
                    bestRise = rise;
                    bestHighEvents = highEvents_;
                    bestHighLevel = highLevel_;
                }
            }
        }
        highPeakFactor_ = bestPeakFactor;
        highMinimumRise_ = bestRise;
    }
    highEvents_ = bestHighEvents;
    highLevel_ = bestHighLevel;
}

bool TempoObj::Detect()
{
    lowPeakFactor_ = 1.05;
    bestTempo_ = 120.0;
    bestPhase_ = 0.0;
    coarseRegularity_ = 0;
    RequireSetup("Detect");
    const double length = LengthMs();
    if (length <= 0.0)
        return false;

    RhythmObj record;
    EnvelopeObj onsets;
    onsets.Attach(*signal_);
    onsets.Compute(30.0, 1, 0.5);
    onsetRate_ = onsets.CountPeaksAbove(1.5) * 1000.0 / length;
    tempo_ = 120.0;
    phase_ = 151;

    // Enough low-band events to go by?
    SetupCoarse();
    coarseTarget_ = 0.8;
    coarseThreshold_ = 0.007;
    Trial(record, kCoarseEvents);
    SetupFine();
    fineTarget_ = 0.09;
    Trial(record, kFineEvents);
    if (RatesOf(length, tempo_, highEvents_, lowEvents_).lowPerSecond <= 0.4)
        return false;

    if (!GridStage(record, onsets))
        return false;
    IntervalStage(record, onsets);
    tempo_ = bestTempo_;
    if (tempo_ < lowestBpm_)
        tempo_ *= 2.0;
    phase_ = static_cast<int>(bestPhase_);
    if (!usableTempo(tempo_))
        return false;

    const int bars = static_cast<int>(length * tempo_ / (beatsPerBar_ * 60000.0));
    TuneLowBand(record);
    TuneMiddleBand(record, bars);

    // Octave correction by how busy the bars are; a song shorter than a bar has no measure.
    if (bars > 0) {
        const double perBar =
            static_cast<double>(highEvents_) / bars + static_cast<double>(lowEvents_) / bars;
        tempo_ = OctaveCorrected(tempo_, perBar);
    }
    return true;
}

void TempoObj::Fallback()
{
    RequireSetup("Fallback");
    EnvelopeObj envelope;
    envelope.Attach(*signal_);
    envelope.Compute(30.0, 1, 0.5);
    GridSearch(envelope);
    if (gridScore_ > bestRegularity_) {
        bestRegularity_ = gridScore_;
        bestWindowMs_ = 30.0;
        bestWindowKind_ = 1.0;
        bestOverlap_ = 0.5;
    } else {
        // The main detection's best trial beat the grid: keep its tempo and phase.
        tempo_ = bestTempo_;
        phase_ = static_cast<int>(bestPhase_);
    }

    if (bestRegularity_ < 600) {
        eventRatio_ = 1.5;
        eventRelativePeak_ = 0.6;
        eventWindowMs_ = 16;
        envelope.ratioThreshold = eventRatio_;
        envelope.relativePeak = eventRelativePeak_;
        envelope.eventWindowMs = eventWindowMs_;
        envelope.DetectEvents();
        IntervalSearch(envelope);
    }

    tempo_ = FallbackCorrected(tempo_, onsetRate_);
    fallbackUsed_ = true;
}

EventRates TempoObj::RatesOf(double lengthMs, double bpm, int highEvents, int lowEvents)
{
    EventRates rates;
    const int bars =
        usableTempo(bpm) ? static_cast<int>(lengthMs * bpm / (beatsPerBar_ * 60000.0)) : 0;
    if (bars > 0) {
        rates.highPerBar = static_cast<double>(highEvents) / bars;
        rates.lowPerBar = static_cast<double>(lowEvents) / bars;
    }
    if (lengthMs > 0.0) {
        rates.highPerSecond = highEvents * 1000.0 / lengthMs;
        rates.lowPerSecond = lowEvents * 1000.0 / lengthMs;
    }
    return rates;
}

double TempoObj::OctaveCorrected(double bpm, double eventsPerBar)
{
    if (bpm > 125.0 && eventsPerBar < 3.3)
        return bpm * 0.5;
    if (bpm < 76.0 && eventsPerBar > 4.5)
        return bpm * 2.0;
    return bpm;
}

double TempoObj::FallbackCorrected(double bpm, double onsetRate)
{
    if (usableTempo(bpm) && onsetRate * 100.0 / bpm < 1.45 && bpm * 0.5 >= lowestBpm_)
        return bpm * 0.5;
    return bpm;
}

void TempoObj::GetEventRates(double& highPerBar, double& lowPerBar, double& highPerSecond,
                             double& lowPerSecond) const
{
    const EventRates rates = RatesOf(LengthMs(), tempo_, highEvents_, lowEvents_);
    highPerBar = rates.highPerBar;
    lowPerBar = rates.lowPerBar;
    highPerSecond = rates.highPerSecond;
    lowPerSecond = rates.lowPerSecond;
}

void TempoObj::Release()
{
    fine_.reset();
    coarse_.reset();
    fineReady_ = false;
    coarseReady_ = false;
    low_.reset();
    high_.reset();
    lowEnvelope_.reset();
    highEnvelope_.reset();
}

} // namespace sonavix
