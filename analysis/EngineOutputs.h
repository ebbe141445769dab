#pragma once

#include <array>

namespace sonavix {

// The keys under which the engine names the quantities it leaves behind for one song
// (engineQuantities). The analysis program's value table picks its 35 analysis values by
// these numbers, so they are part of what the stored values mean: never renumber them. Any
// other number names no quantity.
enum class EngineKey : int {
    Tempo = 0,                  // beats per minute (stage 1)
    LowBandEventRate = 5,       // low-band events per second (stage 1)
    MidBandEventRate = 6,       // middle-band events per second (stage 1)
    LevelJumpSum = 7,           // stage 2
    LevelJumpFloor = 8,         // stage 2
    FadeOutBars = 9,            // stage 2
    EnvelopeEventRate = 10,     // stage 5's envelope events per 10 s
    BassLevel = 13,             // stage 7
    BroadbandDensity = 16,      // stage 8
    ChannelDifference = 17,     // of a stereo input; 0 for mono
    ChangeRateScore = 19,       // stage 9
    ChangeHistogramScore = 20,  // stage 9
    RepeatCoverage = 25,        // stage 4
    LowBandEventLevel = 27,     // stage 1
    ScaleShareMean = 28,        // stage 12
    EnvelopeDeviation = 29,     // stage 5: deviation / maximum
    EnvelopeMedian = 30,        // stage 5: median / maximum
    SpectrumLevelMean = 33,     // stage 6
    SpectrumLevelMax = 34,      // stage 6
    SpectrumAboveMean = 35,     // stage 6: percent of bins above the mean
    MidBandEventLevel = 37,     // stage 1
    DenseShare = 38,            // stage 8: denseTimeFraction x denseBandDensity
    TrackPeaksPerSecond = 39,   // stage 11, the five tracker statistics in their order
    LongTracksPerSecond = 40,   //
    MeanLongTrackDuration = 41, //
    HarmonicShare = 42,         //
    MeanFrequencySpan = 43,     //
    StyleBestScore = 45,        // stage 3
    StyleSecondScore = 47,      // stage 3
    ShortGlideCount = 50,       // stage 10
    LongGlideCount = 51,        // stage 10
    IntervalRunCount = 52,      // stage 10
    OnsetRate = 54,             // stage 1: peaks per second
    PitchPairScore = 55,        // stage 13
    PitchClusterScore = 56,     // stage 13
};

inline constexpr std::array<EngineKey, 35> kEngineKeys = {
    EngineKey::Tempo,
    EngineKey::LowBandEventRate,
    EngineKey::MidBandEventRate,
    EngineKey::LevelJumpSum,
    EngineKey::LevelJumpFloor,
    EngineKey::FadeOutBars,
    EngineKey::EnvelopeEventRate,
    EngineKey::BassLevel,
    EngineKey::BroadbandDensity,
    EngineKey::ChannelDifference,
    EngineKey::ChangeRateScore,
    EngineKey::ChangeHistogramScore,
    EngineKey::RepeatCoverage,
    EngineKey::LowBandEventLevel,
    EngineKey::ScaleShareMean,
    EngineKey::EnvelopeDeviation,
    EngineKey::EnvelopeMedian,
    EngineKey::SpectrumLevelMean,
    EngineKey::SpectrumLevelMax,
    EngineKey::SpectrumAboveMean,
    EngineKey::MidBandEventLevel,
    EngineKey::DenseShare,
    EngineKey::TrackPeaksPerSecond,
    EngineKey::LongTracksPerSecond,
    EngineKey::MeanLongTrackDuration,
    EngineKey::HarmonicShare,
    EngineKey::MeanFrequencySpan,
    EngineKey::StyleBestScore,
    EngineKey::StyleSecondScore,
    EngineKey::ShortGlideCount,
    EngineKey::LongGlideCount,
    EngineKey::IntervalRunCount,
    EngineKey::OnsetRate,
    EngineKey::PitchPairScore,
    EngineKey::PitchClusterScore,
};

// The stages of Analyze, numbered 1 to 13 in the order it runs them. Stages 2 to 4 need
// stage 1.
enum class AnalysisStage : int {
    Tempo = 1,         // tempo and rhythm record
    BarLevels,         // bar-level envelope
    RhythmStyle,       // rhythm style
    Repeats,           // repeated runs
    Envelope,          // 60 ms envelope statistics
    Spectrum,          // spectrum statistics
    Bass,              // bass level
    DenseSegments,     // 2100-2600 Hz density segments
    LevelChanges,      // level changes across bands
    Glides,            // gliding tracks and interval runs
    TrackerStatistics, // tracker statistics
    ScaleShare,        // mid-band track measure
    NoteBins,          // note-bin scores
};

inline constexpr int kAnalysisStageCount = 13;

} // namespace sonavix
