#include "service/AnalysisValues.h"

#include <algorithm>
#include <cmath>

namespace sonavix {

const std::array<AnalysisValueRow, kAnalysisValueCount> kAnalysisValueRows = {{
    {EngineKey::ChannelDifference, -11913.0, 2.75052463695123},
    {EngineKey::MeanLongTrackDuration, -1643.0394999999999, 25.769934499679717},
    {EngineKey::ChangeHistogramScore, -655.745, 49.96911909355009},
    {EngineKey::ChangeRateScore, -2918.44, 11.227573635229781},
    {EngineKey::Tempo, -110.55175, 382.5898108768437},
    {EngineKey::LevelJumpFloor, -41.80955, 783.7204657787515},
    {EngineKey::RepeatCoverage, -49.9091, 656.5335780448856},
    {EngineKey::PitchPairScore, -528.095, 62.0475482630966},
    {EngineKey::ShortGlideCount, -283.5, 115.58024691358024},
    {EngineKey::TrackPeaksPerSecond, -54.91131, 627.0153346744819},
    {EngineKey::MeanFrequencySpan, -145.051, 225.89985591274797},
    {EngineKey::BassLevel, 37.645799999999994, 1196.7057448595745},
    {EngineKey::EnvelopeEventRate, -26.44475, 1239.0739182635496},
    {EngineKey::SpectrumAboveMean, -22.839850000000002, 1631.444909420876},
    {EngineKey::FadeOutBars, -17.5, 1872.4},
    {EngineKey::LongGlideCount, -43.5, 753.264367816092},
    {EngineKey::LongTracksPerSecond, -9.7939361, 3354.15965494913},
    {EngineKey::PitchClusterScore, -18.53566, 1223.5102762615782},
    {EngineKey::LowBandEventRate, -2.52493, 12977.389472183388},
    {EngineKey::OnsetRate, -3.75151, 8734.349635213553},
    {EngineKey::MidBandEventRate, -3.14045, 10433.855020777279},
    {EngineKey::LevelJumpSum, -7.72275, 4242.918649444822},
    {EngineKey::IntervalRunCount, -3.5, 9362.000000000002},
    {EngineKey::BroadbandDensity, -0.4716449, 71344.26246641211},
    {EngineKey::ScaleShareMean, -0.3408635, 96129.38903696055},
    {EngineKey::EnvelopeMedian, -0.4139287231184951, 80712.17472436745},
    {EngineKey::LowBandEventLevel, -0.3210585, 102059.28203115633},
    {EngineKey::DenseShare, -0.44466031486499996, 73689.9581649155},
    {EngineKey::SpectrumLevelMax, -0.532917, 67734.98045490158},
    {EngineKey::HarmonicShare, -0.3947955, 82997.39991970526},
    {EngineKey::EnvelopeDeviation, -0.1909794207741942, 198755.87357903857},
    {EngineKey::MidBandEventLevel, -0.137091, 239016.4197503848},
    {EngineKey::SpectrumLevelMean, -0.0059133265, 5656335.2136860285},
    {EngineKey::StyleBestScore, -0.487013, 67281.57153915809},
    {EngineKey::StyleSecondScore, -0.1509435, 217081.22575665728},
}};

int16_t mapAnalysisValue(double quantity, const AnalysisValueRow& row)
{
    const double c = (quantity + row.offset) * row.scale;
    if (std::isnan(c))
        return 0;
    // Limited in double first: converting a double outside the target range is undefined.
    // Truncation toward zero keeps -32768.9 at -32768 and 32767.9 at 32767 either way.
    return int16_t(std::clamp(c, -32768.0, 32767.0));
}

} // namespace sonavix
