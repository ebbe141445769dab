#include "analysis/AnalysisObj.h"
#include "analysis/EngineMath.h"
#include "analysis/SpectrumObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/FakeAudio.h"
#include "tests/analysis/Signals.h"
#include "tests/analysis/SongFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix {
namespace {

// 3 s of stereo at 44100 Hz: half a second of silence, then a tone on the left and the same
// tone at half level plus an offset of 40 on the right.
std::vector<int16_t> StereoSong()
{
    const int frames = 3 * 44100;
    const std::vector<int16_t> tone = test::Sine(44100, 440, 12000, frames);
    std::vector<int16_t> v(2 * frames, 0);
    for (int i = 22050; i < frames; ++i) {
        v[2 * i] = tone[i];
        v[2 * i + 1] = static_cast<int16_t>(tone[i] / 2 + 40);
    }
    return v;
}

TEST(AnalysisObj, PrepareStereoGivesAMonoFullLevelSignalAtTheTargetRate)
{
    AnalysisObj analysis("song.wav");
    EXPECT_EQ(analysis.targetRate, 22050);
    test::Fill(analysis.signal, 44100, StereoSong(), true);
    analysis.PrepareStereo(analysis.targetRate, 2.2);

    const SignalObj& s = analysis.signal;
    EXPECT_EQ(s.Channels(), 1);
    EXPECT_TRUE(s.IsStereo());
    EXPECT_EQ(s.Rate(), 22050);
    EXPECT_DOUBLE_EQ(s.Duration(), 3000.0); // the length before the silence was cut
    // Kept from 22021 (one sample before the 242-sample block that holds the tone's start) to
    // the end: 110279 frames at 44100 Hz, converted to half as many.
    EXPECT_EQ(s.Frames(), 110279 / 2);
    const auto [low, high] = std::minmax_element(s.Samples(), s.Samples() + s.Frames());
    EXPECT_TRUE(*high == 32767 || *low == -32767 || *low == -32768);
    // Mean |L - R| over all frames (silence included), scaled by the level gain.
    const double difference = (12000 * 2 / M_PI / 2) * 2.5 / 3;
    EXPECT_NEAR(s.ChannelDifference(), difference * s.LevelGain(),
                0.02 * difference * s.LevelGain());
}

TEST(AnalysisObj, PrepareSignalAtTheSignalsOwnRateLeavesTheRateAlone)
{
    // Full level and no offset: after the trim nothing else may change the samples, which a
    // pass through the rate converter would.
    std::vector<int16_t> v = test::Sine(22050, 1000, 32767, 44100);
    AnalysisObj analysis;
    test::Fill(analysis.signal, 22050, v);
    analysis.PrepareSignal(22050, 2.2);
    ASSERT_EQ(analysis.signal.Frames(), 44100);
    EXPECT_EQ(test::SamplesOf(analysis.signal), v);
    EXPECT_EQ(analysis.signal.LevelGain(), 1.0);
}

TEST(AnalysisObj, SilenceIsRejected)
{
    AnalysisObj analysis;
    test::Fill(analysis.signal, 44100, std::vector<int16_t>(88200, 0), true);
    try {
        analysis.PrepareStereo(22050, 2.2);
        FAIL() << "no error";
    } catch (const VantrelError& e) {
        EXPECT_EQ(e.Message(), "Signal has silence only");
        EXPECT_EQ(e.Code(), 1);
    }
}

// Prepares a song at 48000 Hz and takes its spectrum and statistics: every result as bytes.
std::vector<unsigned char> PrepareAndMeasure()
{
    AnalysisObj analysis;
    std::vector<int16_t> v = test::Noise(5 * 48000, 9000, 7);
    const std::vector<int16_t> tone = test::Sine(48000, 3000, 9000, 5 * 48000, -25);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(v[i] / 2 + tone[i]);
    test::Fill(analysis.signal, 48000, v);
    analysis.PrepareSignal(analysis.targetRate, 2.2);

    SpectrumObj spectrum;
    spectrum.Attach(analysis.signal);
    spectrum.windowKind = SpectrumObj::kHamming;
    spectrum.SetFrameSize(ScaledSize(analysis.signal.Rate(), 1024));
    spectrum.Compute(0.5);
    spectrum.ComputeStatistics();

    std::vector<unsigned char> bytes;
    auto append = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const unsigned char*>(p),
                     static_cast<const unsigned char*>(p) + n);
    };
    append(analysis.signal.Samples(), sizeof(int16_t) * analysis.signal.Frames());
    append(spectrum.Values(), sizeof(float) * spectrum.Count());
    append(&spectrum.Statistics(), sizeof(SpectrumStatistics));
    return bytes;
}

TEST(AnalysisObj, RepeatedRunsGiveIdenticalBits)
{
    const std::vector<unsigned char> first = PrepareAndMeasure();
    EXPECT_EQ(PrepareAndMeasure(), first);

    // Two analyses at once in one process do not disturb each other.
    std::vector<unsigned char> a, b;
    std::thread one([&] { a = PrepareAndMeasure(); });
    std::thread two([&] { b = PrepareAndMeasure(); });
    one.join();
    two.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
}

// A ramp of n samples, so that a cut shows where it was made.
std::vector<int16_t> Ramp(int n)
{
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(i % 30000);
    return v;
}

TEST(AnalysisObj, OpenReadsThroughTheReaderAndKeepsTheLimit)
{
    const std::string all = "open isStereo getRate getSampleCount read close";
    struct Case {
        const char* name;
        bool stereo;
        int rate;
        int samples;
        int delivers;
        int limitMs;
        int frames;       // in the signal
        int64_t askedFor; // the read's capacity: reading stops at the limit
    } cases[] = {
        // At 100 Hz, 72000 samples of mono are 12 minutes: 10 minutes are kept.
        {"song.wav", false, 100, 72000, 72000, 600000, 60000, 60000},
        {"song.wav", false, 100, 72000, 72000, -1, 72000, 72000},
        {"song.wav", true, 100, 72000, 72000, 600000, 36000, 72000},
        {".mp3", false, 100, 500, 500, 600000, 500, 500}, // no name before ".mp3"
        {"tune.mp3.wav", false, 100, 500, 500, 1000, 100, 100},
        {"limit of a fraction of a frame", false, 3, 30, 30, 1500, 4, 4},
        // A file that ends early keeps what it delivered, no silence after it.
        {"delivers fewer", true, 8000, 16000, 9, -1, 4, 16000},
    };
    test::ScopedHooks hooks({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeReader reader(c.rate, c.stereo, Ramp(c.samples));
        reader.Deliver(c.delivers);
        AnalysisObj analysis;
        ASSERT_TRUE(analysis.Open(c.name, &reader, c.limitMs));
        EXPECT_EQ(reader.calls, all);
        EXPECT_EQ(reader.opened, c.name);
        EXPECT_EQ(reader.askedFor, c.askedFor);
        EXPECT_EQ(analysis.inputName, c.name);
        EXPECT_EQ(analysis.signal.Frames(), c.frames);
        EXPECT_EQ(analysis.signal.IsStereo(), c.stereo);
        EXPECT_EQ(analysis.signal.Channels(), c.stereo ? 2 : 1);
        EXPECT_EQ(analysis.signal.Samples()[analysis.signal.TotalSamples() - 1],
                  (analysis.signal.TotalSamples() - 1) % 30000);
    }
}

TEST(AnalysisObj, OpenAsksTheRegisteredDecoderOfTheNamesFormat)
{
    std::vector<std::string> decoded;
    std::vector<std::optional<SongFormat>> asked;
    DecoderHooks hooks;
    hooks.decoderFor = [&](std::optional<SongFormat> format) {
        asked.push_back(format);
        SongDecoder decoder;
        if (format == SongFormat::Mp3) {
            decoder.decode = [&](SignalObj& signal, const std::string& path, int limitMs) {
                decoded.push_back(path + " " + std::to_string(limitMs));
                if (path.find("broken") != std::string::npos)
                    return false;
                signal.CreateBuffer(400, 100, true);
                std::fill(signal.Samples(), signal.Samples() + 400, int16_t{7});
                return true;
            };
        } else if (format == SongFormat::Ogg) {
            decoder.makeReader = [] {
                return std::make_unique<test::FakeReader>(100, false, Ramp(300));
            };
        }
        return decoder;
    };
    test::ScopedHooks scoped(hooks);

    test::FakeReader reader(100, false, Ramp(100));
    AnalysisObj analysis;
    ASSERT_TRUE(analysis.Open("Some Song.MP3", &reader, 135000));
    EXPECT_EQ(reader.calls, ""); // a decoder of its own goes first, whatever reader was given
    EXPECT_EQ(analysis.signal.Channels(), 2);
    EXPECT_TRUE(analysis.signal.IsStereo());
    // The decoder's signal is cut to the limit too.
    AnalysisObj cut;
    ASSERT_TRUE(cut.Open("cut.mp3", nullptr, 1000));
    EXPECT_EQ(cut.signal.Frames(), 100);
    EXPECT_FALSE(analysis.Open("broken.mp3", &reader, -1));
    EXPECT_EQ(decoded,
              (std::vector<std::string>{"Some Song.MP3 135000", "cut.mp3 1000", "broken.mp3 -1"}));

    // Without a reader given, the format's own reader is made.
    AnalysisObj ogg;
    ASSERT_TRUE(ogg.Open("a.OGG", nullptr, -1));
    EXPECT_EQ(ogg.signal.Frames(), 300);
    AnalysisObj flac;
    EXPECT_FALSE(flac.Open("a.flac", nullptr, -1)); // nothing registered for it
    EXPECT_TRUE(flac.Open("a.flac", &reader, -1));
    EXPECT_EQ(asked.back(), SongFormat::Flac);
    EXPECT_FALSE(flac.Open("a.aac", nullptr, -1));
    EXPECT_EQ(asked.back(), std::nullopt);

    RegisterDecoderHooks({}); // without hooks only a given reader loads
    AnalysisObj other;
    EXPECT_FALSE(other.Open("a.mp3", nullptr, -1));
    test::FakeReader again(100, false, Ramp(100));
    EXPECT_TRUE(other.Open("a.mp3", &again, -1));
}

TEST(AnalysisObj, OpenFailsCleanlyOnReadersThatCannotDeliver)
{
    test::ScopedHooks hooks({});
    {
        test::FakeReader reader(100, false, Ramp(100));
        reader.opens = false;
        AnalysisObj analysis;
        EXPECT_FALSE(analysis.Open("missing.wav", &reader, -1));
        EXPECT_EQ(reader.calls, "open ");
        EXPECT_EQ(analysis.signal.Frames(), 0);
    }
    struct Case {
        const char* name;
        int rate;
        int samples;
        int delivers;
        const char* calls;
    } cases[] = {
        {"no rate", 0, 100, 100, "open isStereo getRate getSampleCount close"},
        {"negative rate", -44100, 100, 100, "open isStereo getRate getSampleCount close"},
        {"states nothing", 8000, 0, 0, "open isStereo getRate getSampleCount close"},
        {"delivers nothing", 8000, 100, 0, "open isStereo getRate getSampleCount read close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeReader reader(c.rate, false, Ramp(c.samples));
        reader.Deliver(c.delivers);
        AnalysisObj analysis;
        EXPECT_FALSE(analysis.Open("bad.wav", &reader, -1));
        EXPECT_EQ(reader.calls, c.calls);
        EXPECT_EQ(analysis.signal.Frames(), 0);
    }
    AnalysisObj analysis;
    EXPECT_FALSE(analysis.Open("no reader.wav", nullptr, -1));
}

TEST(AnalysisObj, ChannelDifferenceIsReadOnlyForStereoInput)
{
    std::vector<int16_t> stereo = StereoSong();
    std::vector<int16_t> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = stereo[2 * i];

    AnalysisObj fromStereo, fromMono;
    test::Fill(fromStereo.signal, 44100, stereo, true);
    test::Fill(fromMono.signal, 44100, mono);
    fromStereo.PrepareStereo(22050, 2.2);
    fromMono.PrepareSignal(22050, 2.2);
    EXPECT_GT(engineQuantities(fromStereo, EngineKey::ChannelDifference), 0.0);
    EXPECT_EQ(engineQuantities(fromStereo, EngineKey::ChannelDifference),
              fromStereo.signal.ChannelDifference());
    EXPECT_FALSE(fromMono.signal.IsStereo());
    EXPECT_EQ(engineQuantities(fromMono, EngineKey::ChannelDifference), 0.0);
    // Keys that name no quantity.
    for (int key : {-1, 1, 2, 3, 4, 11, 12, 14, 15, 18, 21, 36, 44, 46, 48, 49, 53, 57, 1000})
        EXPECT_EQ(engineQuantities(fromStereo, EngineKey(key)), 0.0) << key;
}

TEST(AnalysisObj, StagesAreNumberedOneToThirteen)
{
    AnalysisObj analysis;
    for (int stage : {0, 14, -1})
        EXPECT_TRUE(test::IsProgrammingError([&] { analysis.RunStage(AnalysisStage(stage)); }))
            << stage;
}

TEST(AnalysisObj, AFallbackTempoLeavesTheRhythmAndStyleAlone)
{
    // A steady tone has no beat for the main detection.
    const test::Song tone = test::SteadyTone(8.0);
    AnalysisObj analysis;
    test::Fill(analysis.signal, tone.rate, tone.samples);
    analysis.PrepareSignal(analysis.targetRate, 2.2);
    for (AnalysisStage stage :
         {AnalysisStage::Tempo, AnalysisStage::BarLevels, AnalysisStage::RhythmStyle})
        analysis.RunStage(stage);
    ASSERT_TRUE(analysis.tempo.FallbackUsed());
    EXPECT_GT(analysis.tempo.Tempo(), 0.0);
    EXPECT_EQ(analysis.rhythm.BarCount(), 0);
    EXPECT_FALSE(analysis.style.Initialised());
    EXPECT_EQ(engineQuantities(analysis, EngineKey::StyleBestScore), 0.0);
    EXPECT_EQ(engineQuantities(analysis, EngineKey::StyleSecondScore), 0.0);
}

// A 100 Hz tone at 22050 Hz (whole periods in every second) whose level in each 2-second bar
// of 120 BPM is given.
std::vector<int16_t> Bars(const std::vector<double>& levels)
{
    const int bar = 44100;
    std::vector<int16_t> v;
    for (double level : levels) {
        const std::vector<int16_t> tone = test::Sine(22050, 100, level, bar);
        v.insert(v.end(), tone.begin(), tone.end());
    }
    return v;
}

TEST(AnalysisObj, BarLevelStageFindsFadesAndLevelSteps)
{
    auto fade = [](int falling) {
        std::vector<double> levels(10, 16000.0);
        for (int k = 1; k <= falling; ++k)
            levels.push_back(16000.0 * std::pow(0.8, k));
        return levels;
    };
    std::vector<double> step(10, 16000.0);
    step.insert(step.end(), 10, 4000.0);
    // The dB level of a half-bar window of the tone at amplitude a.
    auto windowDb = [](double a) {
        const std::vector<int16_t> tone = test::Sine(22050, 100, a, 22050);
        return 20 * std::log10(test::Rms(tone, 0, tone.size()) + 1);
    };

    struct Case {
        const char* what;
        std::vector<double> levels;
        int fadeOutBars;
        double jumpSum; // NaN: not looked at (a fade falls in steps too)
        double jumpFloor;
    } cases[] = {
        {"abrupt end", std::vector<double>(16, 16000.0), 0, 0.0, 0.0},
        {"fade over 6 bars", fade(6), 6, NAN, NAN},
        {"fade over 4 bars", fade(4), 0, NAN, NAN},
        {"12 dB step", step, 0, (windowDb(16000) - windowDb(4000)) / 128, windowDb(4000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisObj analysis;
        test::Fill(analysis.signal, 22050, Bars(c.levels));
        analysis.tempo.SetTempo(120.0); // bars of 2000 ms, half bars of 1000 ms
        analysis.RunStage(AnalysisStage::BarLevels);
        EXPECT_EQ(analysis.fadeOutBars, c.fadeOutBars);
        if (!std::isnan(c.jumpSum)) {
            EXPECT_NEAR(analysis.levelJumpSum, c.jumpSum, 1e-4);
            EXPECT_NEAR(analysis.levelJumpFloor, c.jumpFloor, 1e-3);
        }
    }
}

} // namespace
} // namespace sonavix
