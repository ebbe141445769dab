#include "analysis/AnalysisObj.h"

#include "analysis/AnalysisStages.h"
#include "analysis/AudioReader.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

namespace sonavix {
namespace {

// Frames of a song of that many frames kept under limitMs: the song is cut when it lasts
// longer than the limit, at the frame the engine's own cut would choose.
int64_t FramesWithinLimit(int64_t frames, int rate, int limitMs)
{
    if (limitMs < 0 || !(frames * 1000.0 / rate > limitMs))
        return frames;
    return std::min(frames, int64_t(rate * double(limitMs) * 0.001));
}

// Keeps the signal's first frames frames.
void KeepFrames(SignalObj& signal, int frames)
{
    if (frames >= signal.Frames())
        return;
    if (frames <= 0) {
        signal.CreateBuffer(0, std::max(signal.Rate(), 1), signal.IsStereo());
        return;
    }
    // Half a frame past the end: the cut lands on exactly frames whatever the rounding.
    signal.Truncate(0.0, (frames + 0.5) * 1000.0 / signal.Rate());
}

// The reader's song into signal, no more than limitMs of it: the buffer holds the samples
// the file states up to the limit, the reader stops there, and the signal keeps exactly the
// frames it delivered. False when the reader cannot open the file, states no usable format
// or delivers nothing. An opened reader is closed on every path.
bool ReadSong(AudioReader& reader, const std::string& name, SignalObj& signal, int limitMs)
{
    if (!reader.open(name))
        return false;
    struct Closer {
        AudioReader& reader;
        ~Closer() { reader.close(); }
    } closer{reader};
    const bool stereo = reader.isStereo();
    const int channels = stereo ? 2 : 1;
    const int rate = reader.getRate();
    int64_t frames = std::max<int64_t>(reader.getSampleCount(), 0) / channels;
    if (rate > 0)
        frames = std::min<int64_t>(FramesWithinLimit(frames, rate, limitMs), INT_MAX / channels);
    if (rate <= 0 || frames <= 0)
        return false;
    signal.CreateBuffer(int(frames * channels), rate, stereo);
    const int64_t delivered = reader.read(signal.Samples(), frames * channels) / channels;
    KeepFrames(signal, int(std::clamp<int64_t>(delivered, 0, frames)));
    return delivered > 0;
}

} // namespace

AnalysisObj::AnalysisObj(std::string name) : inputName(std::move(name)) {}

AnalysisObj::~AnalysisObj() = default;

bool AnalysisObj::Open(const std::string& name, AudioReader* reader, int limitMs)
{
    inputName = name;
    const DecoderHooks hooks = RegisteredDecoderHooks();
    const SongDecoder decoder =
        hooks.decoderFor ? hooks.decoderFor(songFormatOf(name)) : SongDecoder();
    if (decoder.decode) {
        if (!decoder.decode(signal, name, limitMs) || signal.Frames() <= 0)
            return false;
        KeepFrames(signal, int(FramesWithinLimit(signal.Frames(), signal.Rate(), limitMs)));
        return true;
    }
    std::unique_ptr<AudioReader> own;
    if (!reader && decoder.makeReader) {
        own = decoder.makeReader();
        reader = own.get();
    }
    return reader && ReadSong(*reader, name, signal, limitMs);
}

void AnalysisObj::PrepareStereo(int targetRate, double threshold)
{
    signal.MixToMono();
    PrepareSignal(targetRate, threshold);
}

void AnalysisObj::PrepareSignal(int targetRate, double threshold)
{
    signal.TrimSilence(threshold, threshold);
    signal.RemoveDC();
    if (targetRate != signal.Rate())
        signal.ChangeRate(targetRate);
    signal.Normalize();
}

void AnalysisObj::Analyze()
{
    for (int stage = 1; stage <= kStageCount; ++stage)
        RunStage(AnalysisStage(stage));
}

void AnalysisObj::RunStage(AnalysisStage stage)
{
    switch (stage) {
    case AnalysisStage::Tempo:
        TempoStage();
        break;
    case AnalysisStage::BarLevels:
        BarLevelStage();
        break;
    case AnalysisStage::RhythmStyle:
        StyleStage();
        break;
    case AnalysisStage::Repeats:
        repeatCoverage = RepeatCoverage(signal, tempo.Tempo());
        break;
    case AnalysisStage::Envelope:
        EnvelopeStage();
        break;
    case AnalysisStage::Spectrum:
        SpectrumStage();
        break;
    case AnalysisStage::Bass:
        bassLevel = BassLevel(signal);
        break;
    case AnalysisStage::DenseSegments: {
        const BandDensity density = MeasureBandDensity(signal);
        denseTimeFraction = density.denseTimeFraction;
        denseBandDensity = density.denseBandDensity;
        broadbandDensity = density.broadbandDensity;
        break;
    }
    case AnalysisStage::LevelChanges: {
        const LevelChangeScores scores = MeasureLevelChanges(signal);
        changeRateScore = scores.rate;
        changeHistogramScore = scores.histogram;
        break;
    }
    case AnalysisStage::Glides: {
        const GlideCounts glides = MeasureGlides(signal);
        shortGlideCount = glides.shortGlides;
        longGlideCount = glides.longGlides;
        intervalRunCount = glides.intervalRuns;
        break;
    }
    case AnalysisStage::TrackerStatistics:
        trackStatistics = LpcTrackStatistics(signal);
        break;
    case AnalysisStage::ScaleShare:
        scaleShareMean = ScaleShareMean(signal, intervalPatterns);
        break;
    case AnalysisStage::NoteBins: {
        const PitchScores pitches = MeasurePitches(signal);
        pitchClusterScore = pitches.cluster;
        pitchPairScore = pitches.pair;
        break;
    }
    default:
        throw VantrelError::Programming("AnalysisObj has no stage " + std::to_string(int(stage)));
    }
}

void AnalysisObj::TempoStage()
{
    tempo.Setup(signal);
    if (!tempo.Detect())
        tempo.Fallback();
    if (!tempo.FallbackUsed()) {
        rhythm.Clear();
        tempo.WalkBars(rhythm, TempoObj::kFinal);
    }
    tempo.Release();
}

void AnalysisObj::BarLevelStage()
{
    const double bpm = tempo.Tempo();
    fadeOutBars = 0;
    levelJumpSum = 0.0;
    levelJumpFloor = 0.0;
    // Without a tempo there are no bars to measure.
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return;
    const double window = 240000.0 / bpm; // four beats
    EnvelopeObj bars;
    bars.Attach(signal);
    bars.Compute(window, 0, 0.0);
    fadeOutBars = bars.FadeLength(4);
    bars.Compute(window * 0.5, 0, 0.0);
    bars.LevelSteps(8, levelJumpSum, levelJumpFloor);
}

void AnalysisObj::StyleStage()
{
    if (tempo.FallbackUsed())
        return;
    style.Init();
    style.DetermineFromRhythm(rhythm);
}

void AnalysisObj::EnvelopeStage()
{
    envelope.Attach(signal);
    envelope.Compute(60.0, 0, 0.0);
    const double start = envelope.SoundStart();
    const double end = envelope.SoundEnd();
    // The onsets make the events per 10 s that Describe measures.
    envelope.DetectEvents();
    envelope.Describe(start, end - start);
}

void AnalysisObj::SpectrumStage()
{
    SetUpSpectrum(spectrum, signal, 512, SpectrumObj::kHamming);
    spectrum.Compute(0.0);
    spectrum.ComputeStatistics();
    // Attaching again drops the magnitudes; the statistics stay.
    spectrum.Attach(signal);
}

double engineQuantities(const AnalysisObj& analysis, EngineKey key)
{
    const TempoObj& tempo = analysis.tempo;
    const EnvelopeMeasures& envelope = analysis.envelope.Measures();
    const SpectrumStatistics& spectrum = analysis.spectrum.Statistics();
    const TrackStatistics& tracks = analysis.trackStatistics;
    switch (key) {
    case EngineKey::Tempo:
        return tempo.Tempo();
    case EngineKey::LowBandEventRate:
    case EngineKey::MidBandEventRate: {
        double highPerBar = 0.0, lowPerBar = 0.0, highPerSecond = 0.0, lowPerSecond = 0.0;
        tempo.GetEventRates(highPerBar, lowPerBar, highPerSecond, lowPerSecond);
        return key == EngineKey::LowBandEventRate ? lowPerSecond : highPerSecond;
    }
    case EngineKey::LevelJumpSum:
        return analysis.levelJumpSum;
    case EngineKey::LevelJumpFloor:
        return analysis.levelJumpFloor;
    case EngineKey::FadeOutBars:
        return analysis.fadeOutBars;
    case EngineKey::EnvelopeEventRate:
        return envelope.eventsPer10s;
    case EngineKey::BassLevel:
        return analysis.bassLevel;
    case EngineKey::BroadbandDensity:
        return analysis.broadbandDensity;
    case EngineKey::ChannelDifference:
        return analysis.signal.IsStereo() ? analysis.signal.ChannelDifference() : 0;
    case EngineKey::ChangeRateScore:
        return analysis.changeRateScore;
    case EngineKey::ChangeHistogramScore:
        return analysis.changeHistogramScore;
    case EngineKey::RepeatCoverage:
        return analysis.repeatCoverage;
    case EngineKey::LowBandEventLevel:
        return tempo.LowLevel();
    case EngineKey::ScaleShareMean:
        return analysis.scaleShareMean;
    case EngineKey::EnvelopeDeviation:
        return envelope.deviation / analysis.envelope.Maximum();
    case EngineKey::EnvelopeMedian:
        return envelope.median / analysis.envelope.Maximum();
    case EngineKey::SpectrumLevelMean:
        return spectrum.levelMean;
    case EngineKey::SpectrumLevelMax:
        return spectrum.levelMax;
    case EngineKey::SpectrumAboveMean:
        return spectrum.percentAboveMean;
    case EngineKey::MidBandEventLevel:
        return tempo.HighLevel();
    case EngineKey::DenseShare:
        return analysis.denseTimeFraction * analysis.denseBandDensity;
    case EngineKey::TrackPeaksPerSecond:
        return tracks.peaksPerSecond;
    case EngineKey::LongTracksPerSecond:
        return tracks.longTracksPerSecond;
    case EngineKey::MeanLongTrackDuration:
        return tracks.meanLongDuration;
    case EngineKey::HarmonicShare:
        return tracks.harmonicShare;
    case EngineKey::MeanFrequencySpan:
        return tracks.meanFrequencySpan;
    case EngineKey::StyleBestScore:
        return analysis.style.BestScore();
    case EngineKey::StyleSecondScore:
        return analysis.style.SecondScore();
    case EngineKey::ShortGlideCount:
        return analysis.shortGlideCount;
    case EngineKey::LongGlideCount:
        return analysis.longGlideCount;
    case EngineKey::IntervalRunCount:
        return analysis.intervalRunCount;
    case EngineKey::OnsetRate:
        return tempo.OnsetRate();
    case EngineKey::PitchPairScore:
        return analysis.pitchPairScore;
    case EngineKey::PitchClusterScore:
        return analysis.pitchClusterScore;
    default:
        return 0.0;
    }
}

} // namespace sonavix
