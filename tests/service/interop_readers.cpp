// The readers against independent encoders and decoders: FLAC from flac, Ogg Vorbis from
// oggenc (and oggdec's decoding of it), Windows Media from ffmpeg (and its decoding of it).
#include "analysis/AnalysisObj.h"
#include "platform/Text.h"
#include "service/FlacPcmReader.h"
#include "service/OggPcmReader.h"
#include "service/WaveFile.h"
#include "service/WmaPcmReader.h"
#include "tests/service/AudioTestFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <FLAC/stream_encoder.h>
#include <cstdlib>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

// A file of sound that changes over time, made by sox: a sweep on one side, a tone and noise
// on the other (channels beyond two repeat the pair, each a little quieter).
std::string makeWave(const TempDir& dir, const std::string& name, int rate, int channels, int bits,
                     double seconds, const std::string& encoding = "signed-integer")
{
    std::string path = (dir / name).string();
    std::vector<std::string> argv = {"sox",
                                     "-n",
                                     "-r",
                                     std::to_string(rate),
                                     "-c",
                                     std::to_string(channels),
                                     "-b",
                                     std::to_string(bits),
                                     "-e",
                                     encoding,
                                     path,
                                     "synth",
                                     std::to_string(seconds)};
    for (int c = 0; c < channels; ++c) {
        if (c % 2 == 0)
            argv.insert(argv.end(), {"sine", "200-" + std::to_string(rate / 3)});
        else
            argv.insert(argv.end(), {"pinknoise"});
    }
    argv.insert(argv.end(), {"vol", "0.7"});
    EXPECT_EQ(runProgram(argv), 0) << name;
    return path;
}

std::string run(const std::vector<std::string>& argv, const std::string& output)
{
    EXPECT_EQ(runProgram(argv), 0) << argv[0] << " making " << output;
    return output;
}

ReadResult readWith(AudioFile&& reader, const std::string& path)
{
    return readWhole(reader, path);
}

void expectSameSound(const ReadResult& a, const ReadResult& b)
{
    ASSERT_TRUE(a.opened);
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.stereo, b.stereo);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_TRUE(a.samples == b.samples);
}

TEST(ReaderInterop, FlacGivesTheSamplesOfItsWaveFile)
{
    TempDir dir;
    struct Case {
        int channels, bits;
    } cases[] = {{1, 16}, {2, 16}, {2, 24}, {6, 16}, {3, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        std::string base = "s" + std::to_string(c.channels) + "_" + std::to_string(c.bits);
        std::string wav = makeWave(dir, base + ".wav", 44100, c.channels, c.bits, 1.5);
        std::string flac = run({"flac", "-s", "-f", "--channel-map=none", "-o",
                                (dir / (base + ".flac")).string(), wav},
                               (dir / (base + ".flac")).string());
        ReadResult fromWave = readWith(WaveFile(), wav);
        ReadResult fromFlac = readWith(FlacPcmReader(), flac);
        expectSameSound(fromWave, fromFlac);
        EXPECT_EQ(fromFlac.count, int64_t(66150) * (c.channels > 1 ? 2 : 1));
    }
}

// libFLAC's encoder into memory: a stream it cannot seek back into keeps no total.
std::vector<uint8_t> flacWithoutTotal(const std::vector<int32_t>& mono, int rate)
{
    std::vector<uint8_t> bytes;
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, unsigned(rate));
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n, uint32_t,
                    uint32_t, void* client) {
        auto* out = static_cast<std::vector<uint8_t>*>(client);
        out->insert(out->end(), buffer, buffer + n);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &bytes);
    const FLAC__int32* channel = mono.data();
    FLAC__stream_encoder_process(encoder, &channel, unsigned(mono.size()));
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    return bytes;
}

TEST(ReaderInterop, FlacWithoutATotalGetsRoomForTenMinutesOfOneChannel)
{
    TempDir dir;
    std::vector<int32_t> mono(5000);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = int32_t(i % 200) * 100 - 10000;
    std::string path = (dir / "open.flac").string();
    writeFile(path, flacWithoutTotal(mono, 44100));
    ReadResult r = readWith(FlacPcmReader(), path);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.count, 26460000);
    ASSERT_EQ(r.samples.size(), mono.size());
    EXPECT_TRUE(std::equal(mono.begin(), mono.end(), r.samples.begin()));
}

TEST(ReaderInterop, OggGivesTheSamplesOfItsOggdecWaveFile)
{
    TempDir dir;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::string base = "v" + std::to_string(channels);
        std::string wav = makeWave(dir, base + ".wav", 44100, channels, 16, 2.0);
        std::string ogg =
            run({"oggenc", "-Q", "-q", "3", "-o", (dir / (base + ".ogg")).string(), wav},
                (dir / (base + ".ogg")).string());
        std::string decoded = run({"oggdec", "-Q", "-o", (dir / (base + "_dec.wav")).string(), ogg},
                                  (dir / (base + "_dec.wav")).string());
        expectSameSound(readWith(OggPcmReader(), ogg), readWith(WaveFile(), decoded));
    }
}

double meanMagnitude(const std::vector<int16_t>& samples, int channel)
{
    double sum = 0;
    for (std::size_t i = std::size_t(channel); i < samples.size(); i += 2)
        sum += std::abs(samples[i]);
    return sum / double(samples.size() / 2);
}

// oggenc takes a 5.1 WAV file's channels into the Vorbis order; the reader's mixdown must
// put each speaker on its side again.
TEST(ReaderInterop, OggSurroundMixesEachSpeakerToItsSide)
{
    TempDir dir;
    struct Case {
        int speaker; // in WAV order: front left, front right, centre, LFE, back left, back right
        bool left, right;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speaker " + std::to_string(c.speaker));
        std::string wav = (dir / "surround.wav").string();
        std::vector<std::string> argv = {"sox", "-n", "-r", "44100", "-c", "6",
                                         "-b",  "16", wav,  "synth", "1"};
        for (int ch = 0; ch < 6; ++ch)
            argv.insert(argv.end(), {"sine", ch == c.speaker ? "440" : "0"});
        ASSERT_EQ(runProgram(argv), 0);
        std::string ogg = run({"oggenc", "-Q", "-o", (dir / "surround.ogg").string(), wav},
                              (dir / "surround.ogg").string());
        ReadResult r = readWith(OggPcmReader(), ogg);
        ASSERT_TRUE(r.stereo);
        EXPECT_EQ(meanMagnitude(r.samples, 0) > 1000, c.left);
        EXPECT_EQ(meanMagnitude(r.samples, 1) > 1000, c.right);
    }
}

TEST(ReaderInterop, OggOfFourHundredSecondsKeepsItsFirst135)
{
    TempDir dir;
    std::string wav = makeWave(dir, "long.wav", 8000, 1, 16, 400.0);
    std::string ogg = run({"oggenc", "-Q", "-q", "0", "-o", (dir / "long.ogg").string(), wav},
                          (dir / "long.ogg").string());
    AnalysisObj wholeSong, cutSong;
    OggPcmReader reader;
    ASSERT_TRUE(wholeSong.Open(ogg, &reader, -1));
    ASSERT_TRUE(cutSong.Open(ogg, &reader, 135000));
    const SignalObj& whole = wholeSong.signal;
    const SignalObj& cut = cutSong.signal;
    EXPECT_EQ(whole.Frames(), 400 * 8000);
    ASSERT_EQ(cut.Frames(), 135 * 8000);
    EXPECT_TRUE(std::equal(cut.Samples(), cut.Samples() + cut.Frames(), whole.Samples()));
}

TEST(ReaderInterop, WindowsMediaGivesWhatFfmpegDecodes)
{
    TempDir dir;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::string base = "w" + std::to_string(channels);
        std::string wav = makeWave(dir, base + ".wav", 44100, channels, 16, 2.0);
        std::string wma = run({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a",
                               "128k", (dir / (base + ".wma")).string()},
                              (dir / (base + ".wma")).string());
        std::string decoded = run({"ffmpeg", "-v", "error", "-y", "-i", wma, "-c:a", "pcm_s16le",
                                   (dir / (base + "_dec.wav")).string()},
                                  (dir / (base + "_dec.wav")).string());
        ReadResult ours = readWith(WmaPcmReader(), wma);
        expectSameSound(ours, readWith(WaveFile(), decoded));
        EXPECT_GE(ours.count, int64_t(ours.samples.size()));
    }
    // An ASF file with a picture track only.
    std::string video =
        run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=0.5:s=64x64", "-c:v",
             "msmpeg4", "-f", "asf", (dir / "video.asf").string()},
            (dir / "video.asf").string());
    EXPECT_FALSE(WmaPcmReader().open(video));
}

} // namespace
} // namespace sonavix::test
