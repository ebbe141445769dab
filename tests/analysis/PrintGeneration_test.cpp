#include "analysis/AnalysisObj.h"
#include "analysis/PrintGeneration.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/FakeAudio.h"
#include "tests/analysis/Signals.h"
#include "tests/analysis/SongFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

int PrintOf(const test::Song& song, PrintResult& print)
{
    AnalysisObj analysis;
    test::Fill(analysis.signal, song.rate, song.samples, song.stereo);
    return ComputePrint(analysis, print);
}

TEST(PrintVectors, AreUnitRightSingularVectorsEvenOfLowRank)
{
    // Rank one: every row is a multiple of (1, 2, ..., 40), so the first vector points there.
    // (A decomposition in single precision alone would never end on this matrix.)
    std::vector<float> m(60 * 40);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 40; ++c)
            m[r * 40 + c] = static_cast<float>((r % 7 + 1) * (c + 1)) * 0.01f;
    const std::vector<double> v = PrintVectors(m.data(), 60);
    ASSERT_EQ(v.size(), 280u);
    const double norm = std::sqrt(40.0 * 41 * 81 / 6); // |(1, ..., 40)|
    for (int c = 0; c < 40; ++c)
        EXPECT_NEAR(std::abs(v[c]), (c + 1) / norm, 1e-5) << c;
    for (int k = 0; k < 7; ++k) {
        double length = 0;
        for (int c = 0; c < 40; ++c)
            length += v[k * 40 + c] * v[k * 40 + c];
        EXPECT_NEAR(length, 1.0, 1e-5) << k;
    }
}

TEST(PrintVectors, RefuseValuesThatAreNotFinite)
{
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        std::vector<float> m(40 * 40, 0.5f);
        m[17 * 40 + 3] = bad;
        EXPECT_EQ(test::ErrorOf([&] { PrintVectors(m.data(), 40); }),
                  "Print spectrum holds a value that is not finite");
    }
    std::vector<float> m(39 * 40, 0.5f);
    EXPECT_TRUE(test::IsProgrammingError([&] { PrintVectors(m.data(), 39); }));
}

TEST(PrintGeneration, ReadsTenToOneHundredThirtySecondsOfLongSongs)
{
    // At 100 Hz: 130.0 s is whole, 130.1 s gives 120 s from 10 s.
    struct Case {
        int frames;
        int sectionFrames;
        int offset;
    } cases[] = {{13000, 13000, 0}, {13010, 12000, 1000}, {5000, 5000, 0}};
    for (const Case& c : cases) {
        SignalObj signal;
        signal.CreateBuffer(c.frames, 100, false);
        SignalObj& section = PrintSection(signal);
        EXPECT_EQ(section.Frames(), c.sectionFrames) << c.frames;
        EXPECT_EQ(section.Samples() - signal.Samples(), c.offset) << c.frames;
    }
}

TEST(PrintGeneration, NeedsFortyFrames)
{
    // 40 frames of 8192 samples at 44100 Hz last about 7.43 s.
    PrintResult print;
    print.noteCodes = {1, 2, 3, 4};
    EXPECT_EQ(PrintOf(test::SteadyTone(7.3), print), kPrintTooShort);
    EXPECT_EQ(print.noteCodes, (std::array<int, 4>{1, 2, 3, 4})); // untouched
    EXPECT_EQ(PrintOf(test::SteadyTone(7.5), print), kPrintComputed);
    // The tone's strongest notes: 440 Hz (48), its octave (60) and fifth above (67).
    EXPECT_EQ(print.noteCodes[0], 48);
    EXPECT_NE(print.values, PrintResult().values);
}

TEST(PrintGeneration, SilenceIsRefused)
{
    AnalysisObj analysis;
    test::Fill(analysis.signal, 44100, std::vector<int16_t>(20 * 44100, 0));
    PrintResult print;
    try {
        ComputePrint(analysis, print);
        FAIL() << "no error";
    } catch (const VantrelError& e) {
        EXPECT_EQ(e.Message(), "Signal has silence only");
        EXPECT_EQ(e.Code(), 1);
    }
}

TEST(PrintGeneration, AStereoSongPrintsAsItsMonoMix)
{
    const test::Song stereo = test::PluckedNotes(10.0);
    test::Song mono;
    mono.rate = stereo.rate;
    for (size_t i = 0; i + 1 < stereo.samples.size(); i += 2)
        mono.samples.push_back(
            static_cast<int16_t>((stereo.samples[i] + stereo.samples[i + 1]) / 2));
    PrintResult fromStereo, fromMono;
    ASSERT_EQ(PrintOf(stereo, fromStereo), kPrintComputed);
    ASSERT_EQ(PrintOf(mono, fromMono), kPrintComputed);
    EXPECT_EQ(fromStereo.values, fromMono.values);
    EXPECT_EQ(fromStereo.noteCodes, fromMono.noteCodes);
}

TEST(PrintGeneration, FromFileLoadsThroughTheReaderOfTheFormat)
{
    std::vector<std::optional<SongFormat>> asked;
    bool opens = false;
    DecoderHooks hooks;
    hooks.decoderFor = [&](std::optional<SongFormat> format) {
        asked.push_back(format);
        SongDecoder decoder;
        decoder.makeReader = [&] {
            auto reader =
                std::make_unique<test::FakeReader>(44100, false, test::SteadyTone(8.0).samples);
            reader->opens = opens;
            return reader;
        };
        return decoder;
    };
    test::ScopedHooks scoped(hooks);

    struct Case {
        const char* path;
        std::optional<SongFormat> format;
    } cases[] = {
        {"song.wma", SongFormat::WindowsMedia}, {"SONG.ASF", SongFormat::WindowsMedia},
        {"x.Wma", SongFormat::WindowsMedia},    {".wma", std::nullopt},
        {"song.wav", SongFormat::Wav},          {"song.wma.flac", SongFormat::Flac},
    };
    PrintResult print;
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(test::ErrorOf([&] { GeneratePrintFromFile(c.path, print); }),
                  std::string("ERROR: ") + c.path + ": could not load");
        ASSERT_EQ(asked.size(), 1u) << c.path;
        EXPECT_EQ(asked[0], c.format) << c.path;
    }

    opens = true;
    EXPECT_EQ(GeneratePrintFromFile("song.wav", print), kPrintComputed);
    EXPECT_EQ(print.noteCodes[0], 48);

    RegisterDecoderHooks({});
    EXPECT_EQ(test::ErrorOf([&] { GeneratePrintFromFile("song.wav", print); }),
              "ERROR: song.wav: could not load");
}

} // namespace
} // namespace sonavix
