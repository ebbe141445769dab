#include "analysis/AnalysisStages.h"

#include "analysis/ButterworthFilter.h"
#include "analysis/EngineMath.h"
#include "analysis/EnvelopeObj.h"
#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"

#include <cmath>

namespace sonavix {
namespace {

// The highest spectral difference per cell at which two frames count as alike, by the
// envelope level u at the reference frame.
double SimilarityThreshold(double u)
{
    if (u < 1100)
        return 0.00035;
    if (u < 2500)
        return 0.0005;
    if (u < 3200)
        return 0.0007;
    if (u < 4000)
        return 0.001;
    return (u - 4000) * 0.0000004 + 0.0012;
}

// The highest difference per cell at which a block counts as repeated, by the envelope mean c
// over it: louder blocks may differ more.
double RepeatThreshold(double c)
{
    static const struct {
        double below;
        double threshold;
    } table[] = {{500, 0.000096}, {620, 0.000128},  {720, 0.000224}, {820, 0.00032},
                 {920, 0.000384}, {1100, 0.000432}, {2000, 0.00064}, {2500, 0.00072},
                 {4350, 0.00088}, {5000, 0.00096},  {5500, 0.00112}, {6000, 0.00128},
                 {7000, 0.00144}};
    for (const auto& row : table)
        if (c < row.below)
            return row.threshold;
    return 0.0016;
}

} // namespace

void SetUpSpectrum(SpectrumObj& spectrum, const SignalObj& signal, int n, int windowKind)
{
    spectrum.Attach(signal);
    spectrum.windowKind = windowKind;
    spectrum.SetFrameSize(ScaledSize(signal.Rate(), n));
}

double RepeatCoverage(const SignalObj& signal, double tempo)
{
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return 0.0;
    const int rate = signal.Rate();
    SpectrumObj spectrum;
    SetUpSpectrum(spectrum, signal, 2048, SpectrumObj::kHamming);
    spectrum.Compute(tempo > 50.0 ? spectrum.OverlapForTempo(tempo) : 0.5);
    const double hop = spectrum.HopMs();
    const int frames = spectrum.Rows();
    if (frames == 0)
        return 0.0;
    const double frameMs = spectrum.FrameSize() * 1000.0 / rate;

    EnvelopeObj envelope;
    envelope.Attach(signal);
    envelope.Compute(frameMs, 0, 0.0);

    const double g = 1920000.0 / tempo / hop; // 32 beats in frames
    const int bigG = TruncClamped(g, 0, frames);
    const double minGap = 240000.0 / tempo - 2.0 * frameMs; // a bar less two frames, in ms
    const double minGapFrames = minGap / hop;

    int e = TruncClamped(RoundHalfAway(signal.FirstTimeAbove(0) / hop), 0, frames);
    int m = 0;
    long long repeated = 0;
    while (e < frames) {
        const double t1 = SimilarityThreshold(envelope.ValueAt(e * hop, 0));
        if (m == 0 || m == -1)
            m = TruncClamped(e + minGapFrames - 2.0, -1, frames);
        const int v = spectrum.FindSimilarFrame(e, m, bigG, t1, 50.0, 6000.0);
        m = v;
        if (v == -1 || v <= e || v * hop - e * hop < minGap) {
            e += 5;
            continue;
        }
        const int p = v - e;
        const int e0 = e;
        bool first = true;
        for (;;) {
            const double c = envelope.MeanBetween(e * hop, p * hop);
            if (!spectrum.IsRepeated(e, p, RepeatThreshold(c), 50.0, 6000.0))
                break;
            if (first) {
                repeated += p; // the block that is repeated counts as well
                first = false;
            }
            repeated += p;
            e += p;
            if (e >= frames)
                break;
        }
        if (e == e0) {
            if (e + g > v) {
                m = v + 1; // look for a later match of the same frame
            } else {
                e += 5;
                m = 0;
            }
        } else {
            e += p;
        }
    }
    return repeated * 100.0 / frames;
}

double BassLevel(const SignalObj& signal)
{
    SignalObj low;
    low.CreateBuffer(signal.Frames(), signal.Rate(), false);
    ButterworthFilter filter;
    filter.Bind(signal, low.Samples());
    filter.LowPass(150.0, 0.0);

    EnvelopeObj envelope;
    envelope.Attach(low);
    envelope.Compute(250.0, 0, 0.0);
    const double start = envelope.SoundStart();
    const double end = envelope.SoundEnd();
    return envelope.MeanDbBetween(start, end - start);
}

BandDensity MeasureBandDensity(const SignalObj& signal)
{
    BandDensity result;
    const double start = signal.FirstTimeAbove(5);
    const double end = signal.LastTimeAbove(50);
    const double sounding = end - start;

    SpectrumObj spectrum;
    SetUpSpectrum(spectrum, signal, 512, 0);
    spectrum.Compute(0.0);
    spectrum.Totals() = FractionTotals();

    // Segments alternate between scans that run until the band becomes dense and scans that
    // run while it stays dense; the time of the dense segments adds up.
    double t = start;
    bool wanted = true;
    double dur = 0.0;
    double denseTime = 0.0;
    int stalled = 0;
    for (;;) {
        double s = 0.0;
        const double next = spectrum.FractionAbove(s, {.startMs = t,
                                                       .durMs = 1000.0,
                                                       .loHz = 2100.0,
                                                       .hiHz = 2600.0,
                                                       .threshold = 0.0135,
                                                       .target = 0.5,
                                                       .untilReached = wanted});
        if (next > t)
            dur = next - t;
        else if (next == -1.0)
            dur = end - t;
        if (s > 0.5)
            denseTime += dur;
        if (next == -1.0)
            break;
        // Two scans in a row that stop where they began cannot move any further.
        stalled = next > t ? 0 : stalled + 1;
        if (stalled == 2)
            break;
        t = next;
        wanted = !wanted;
    }
    const FractionTotals& totals = spectrum.Totals();
    result.denseBandDensity = totals.windows != 0 ? totals.sum / totals.windows : 0.0;
    if (sounding > 0.0) {
        result.denseTimeFraction = denseTime / sounding;
        spectrum.FractionAbove(result.broadbandDensity, {.startMs = start,
                                                         .durMs = sounding,
                                                         .loHz = 30.0,
                                                         .hiHz = 5000.0,
                                                         .threshold = 0.006});
    }
    return result;
}

LevelChangeScores MeasureLevelChanges(const SignalObj& signal)
{
    const double length = signal.LengthMs();
    if (length < 10000.0)
        return LevelChangeScores();
    const double start = signal.FirstTimeAbove(5);
    const double end = signal.LastTimeAbove(50);

    SpectrumObj spectrum;
    SetUpSpectrum(spectrum, signal, 4096, SpectrumObj::kHamming);
    spectrum.Compute(0.0);
    int bands = 0;
    std::vector<LevelChange> changes = FindLevelChanges(spectrum, start, end, bands);
    return ScoreLevelChanges(std::move(changes), length, bands);
}

} // namespace sonavix
