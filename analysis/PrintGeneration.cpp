#include "analysis/PrintGeneration.h"

#include "analysis/AnalysisObj.h"
#include "analysis/SpectrumObj.h"
#include "analysis/TrackMeasures.h"
#include "analysis/TrackerObj.h"
#include "analysis/VantrelError.h"

#include <cmath>
#include <future>

namespace sonavix {
namespace {

constexpr int kPrintRate = 44100;
constexpr double kPrintThreshold = 50.0;
constexpr int kPrintFrame = 8192; // at 44100 Hz whatever the song's rate was

} // namespace

int GetPrintLoadLimit()
{
    return 135000;
}

SignalObj& PrintSection(SignalObj& prepared)
{
    if (prepared.LengthMs() > 130000.0)
        return *prepared.Segment(10000.0, 120000.0);
    return prepared;
}

namespace {

// The part of a prepared signal its note codes read (ComputeNoteCodes).
const SignalObj& NoteCodesPart(SignalObj& signal)
{
    if (signal.LengthMs() > 40000.0)
        return *signal.Segment(0.0, 30000.0);
    return signal;
}

std::array<int, 4> NoteCodesOf(const SignalObj& part)
{
    SpectrumObj spectrum;
    spectrum.Attach(part);
    spectrum.windowKind = SpectrumObj::kHamming;
    spectrum.SetFrameSize(kPrintFrame);
    spectrum.ComputeAndTrackPeaks(0.8, 0.005f, 0.03f, 0.1f, 200);

    const TrackerObj& tracker = *spectrum.Tracker();
    std::vector<NoteTrack> tracks;
    const std::vector<TrackPeak>& peaks = tracker.Peaks();
    for (int i = 0; i < static_cast<int>(peaks.size()); ++i) {
        const TrackPeak& peak = peaks[i];
        if (peak.IsHead() && peak.next >= 0)
            tracks.push_back({peak.meanFrequency, tracker.Duration(i), peak.meanLevel});
    }
    return RankNoteCodes(tracks);
}

} // namespace

std::array<int, 4> ComputeNoteCodes(SignalObj& signal)
{
    return NoteCodesOf(NoteCodesPart(signal));
}

int ComputePrint(AnalysisObj& analysis, PrintResult& result)
{
    analysis.targetRate = kPrintRate;
    if (analysis.signal.Channels() == 2)
        analysis.PrepareStereo(kPrintRate, kPrintThreshold);
    else
        analysis.PrepareSignal(kPrintRate, kPrintThreshold);

    SignalObj& signal = PrintSection(analysis.signal);
    // The note codes only read the prepared samples, as the band spectrum does: they are
    // worked out on a thread of their own meanwhile (inline when no thread can be had). The
    // segment they read is made here, since making one changes the signal's list of segments.
    const SignalObj& notesPart = NoteCodesPart(signal);
    std::future<std::array<int, 4>> codes =
        std::async(std::launch::async | std::launch::deferred,
                   [&notesPart] { return NoteCodesOf(notesPart); });
    std::vector<double> values;
    {
        SpectrumObj spectrum;
        spectrum.Attach(signal);
        spectrum.SetFrameSize(kPrintFrame);
        spectrum.windowKind = SpectrumObj::kHamming;
        spectrum.ComputeBands(0.0, PrintResult::kBands, true);
        if (spectrum.Rows() < 40)
            return kPrintTooShort;
        values = PrintVectors(spectrum.Values(), spectrum.Rows());
    }
    result.noteCodes = codes.get();
    std::copy(values.begin(), values.end(), result.values.begin());
    return kPrintComputed;
}

int GeneratePrintFromFile(const std::string& path, PrintResult& result)
{
    AnalysisObj analysis;
    if (!analysis.Open(path, nullptr, GetPrintLoadLimit()))
        throw VantrelError("ERROR: " + path + ": could not load");
    return ComputePrint(analysis, result);
}

} // namespace sonavix
