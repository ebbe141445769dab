// The regression corpus: the generated songs of SongFixtures.h with the analysis quantities
// and the print that the engine gives them, kept in tests/analysis/corpus/<song>.txt and
// compared bit for bit (values as hexadecimal doubles), so that any change of the engine's
// numbers shows here. After an intended change, write the files anew with
//   SONAVIX_UPDATE_CORPUS=1 build-asan/tests/analysis/test_analysis
//   --gtest_filter='*AnalysisCorpus*'
// and review their difference like code.
#include "analysis/AnalysisObj.h"
#include "analysis/PrintGeneration.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/SongFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace sonavix {
namespace {

// The quantities of the analysis program's 35 values, in its order.
// The engine quantities in the order of the analysis program's value table.
const EngineKey kSelectors[35] = {
    EngineKey::ChannelDifference,
    EngineKey::MeanLongTrackDuration,
    EngineKey::ChangeHistogramScore,
    EngineKey::ChangeRateScore,
    EngineKey::Tempo,
    EngineKey::LevelJumpFloor,
    EngineKey::RepeatCoverage,
    EngineKey::PitchPairScore,
    EngineKey::ShortGlideCount,
    EngineKey::TrackPeaksPerSecond,
    EngineKey::MeanFrequencySpan,
    EngineKey::BassLevel,
    EngineKey::EnvelopeEventRate,
    EngineKey::SpectrumAboveMean,
    EngineKey::FadeOutBars,
    EngineKey::LongGlideCount,
    EngineKey::LongTracksPerSecond,
    EngineKey::PitchClusterScore,
    EngineKey::LowBandEventRate,
    EngineKey::OnsetRate,
    EngineKey::MidBandEventRate,
    EngineKey::LevelJumpSum,
    EngineKey::IntervalRunCount,
    EngineKey::BroadbandDensity,
    EngineKey::ScaleShareMean,
    EngineKey::EnvelopeMedian,
    EngineKey::LowBandEventLevel,
    EngineKey::DenseShare,
    EngineKey::SpectrumLevelMax,
    EngineKey::HarmonicShare,
    EngineKey::EnvelopeDeviation,
    EngineKey::MidBandEventLevel,
    EngineKey::SpectrumLevelMean,
    EngineKey::StyleBestScore,
    EngineKey::StyleSecondScore,
};

struct CorpusSong {
    const char* name;
    std::function<test::Song()> make;
};

void PrintTo(const CorpusSong& song, std::ostream* out)
{
    *out << song.name;
}

const CorpusSong kSongs[] = {
    {"steady_tone", [] { return test::SteadyTone(12.0); }},
    {"plucked_notes", [] { return test::PluckedNotes(30.0); }},
    {"drum_loop", [] { return test::DrumLoop(20.0); }},
    {"clip_5s", [] { return test::PluckedNotes(5.0); }},
    {"silence", [] { return test::Silence(10.0); }},
};

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a %.9g", v, v);
    return text;
}

void Load(AnalysisObj& analysis, const test::Song& song)
{
    analysis.signal.CreateBuffer(static_cast<int>(song.samples.size()), song.rate, song.stereo);
    std::copy(song.samples.begin(), song.samples.end(), analysis.signal.Samples());
}

// Every result of one song as lines of text.
std::string Results(const test::Song& song)
{
    std::ostringstream out;
    try {
        AnalysisObj analysis;
        Load(analysis, song);
        if (analysis.signal.Channels() == 2)
            analysis.PrepareStereo(analysis.targetRate, 2.2);
        else
            analysis.PrepareSignal(analysis.targetRate, 2.2);
        analysis.Analyze();
        out << "analysis\n";
        for (EngineKey key : kSelectors)
            out << "q " << int(key) << ' ' << Number(engineQuantities(analysis, key)) << '\n';
    } catch (const VantrelError& e) {
        out << "analysis error " << e.Code() << ' ' << e.Message() << '\n';
    }
    try {
        AnalysisObj analysis;
        Load(analysis, song);
        PrintResult print;
        const int result = ComputePrint(analysis, print);
        out << "print " << result << '\n';
        if (result == kPrintComputed) {
            for (double v : print.values)
                out << "v " << Number(v) << '\n';
            out << "codes " << print.noteCodes[0] << ' ' << print.noteCodes[1] << ' '
                << print.noteCodes[2] << ' ' << print.noteCodes[3] << '\n';
        }
    } catch (const VantrelError& e) {
        out << "print error " << e.Code() << ' ' << e.Message() << '\n';
    }
    return out.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

class AnalysisCorpus : public testing::TestWithParam<CorpusSong> {};

TEST_P(AnalysisCorpus, ResultsMatchTheCorpus)
{
    const CorpusSong& song = GetParam();
    const std::string actual = Results(song.make());
    const std::string path = std::string(SONAVIX_ANALYSIS_CORPUS) + "/" + song.name + ".txt";

    const char* update = std::getenv("SONAVIX_UPDATE_CORPUS");
    if (update && std::string(update) == "1") {
        std::ofstream file(path, std::ios::binary);
        file << "# Expected results of the generated song \"" << song.name
             << "\"; see tests/analysis/AnalysisCorpus_test.cpp.\n"
             << actual;
        ASSERT_TRUE(file.good()) << path;
    }

    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << "missing " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    const std::vector<std::string> want = Lines(expected.str());
    const std::vector<std::string> got = Lines(actual);
    int shown = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()) && shown < 10; ++i) {
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        if (w != g) {
            ADD_FAILURE() << song.name << " line " << i + 1 << ": expected " << w << ", got " << g;
            ++shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, AnalysisCorpus, testing::ValuesIn(kSongs),
                         [](const testing::TestParamInfo<CorpusSong>& info) {
                             return std::string(info.param.name);
                         });

TEST(AnalysisRuns, RepeatGiveTheSameBits)
{
    const test::Song clip = test::PluckedNotes(5.0);
    const std::string first = Results(clip);
    EXPECT_EQ(Results(clip), first);

    // Analyses in two threads at once share no state.
    std::string a, b;
    std::thread one([&] { a = Results(clip); });
    std::thread two([&] { b = Results(clip); });
    one.join();
    two.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
}

} // namespace
} // namespace sonavix
