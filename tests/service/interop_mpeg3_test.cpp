// Layer III against libmpg123's float output on streams from independent encoders.
#include "service/MpegLayer3SideInfo.h"
#include "tests/service/MpegLayer3Writer.h"
#include "tests/service/MpegReference.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sonavix::test {
namespace {

// Input audio: tones and noise (writeWav), or square waves whose edges make an encoder
// switch to short blocks.
std::string makeInput(const TempDir& dir, int rate, int channels, bool transients)
{
    std::string wav = (dir / "in.wav").string();
    if (!transients) {
        writeWav(wav, rate, channels, 2.0);
        return wav;
    }
    EXPECT_EQ(runProgram({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                          wav, "synth", "2", "square", "3", "square", "5", "vol", "0.4"}),
              0);
    return wav;
}

// Calls visit(offset, header) for each Layer III frame of bytes, in order.
template <typename Visit> void forEachFrame(const std::vector<uint8_t>& bytes, Visit visit)
{
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        uint32_t word = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                        uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        MpegHeader h = MpegHeader::hasSync(word) ? MpegHeader::parse(word) : MpegHeader();
        if (h.layer != 3 || h.frameBytes <= 0 ||
            at + 4 + std::size_t(h.frameBytes) > bytes.size()) {
            ++at;
            continue;
        }
        visit(at, h);
        at += 4 + std::size_t(h.frameBytes);
    }
}

// How many granules of a Layer III file (and which channels of them) meet a condition.
template <typename Condition> int countGranules(const std::string& path, Condition condition)
{
    std::vector<uint8_t> bytes = readBytes(path);
    int count = 0;
    forEachFrame(bytes, [&](std::size_t at, const MpegHeader& h) {
        MpegBitReader in(bytes.data() + at + 4 + (h.hasCrc ? 2 : 0),
                         std::size_t(h.sideInfoBytes()));
        MpegSideInfo side;
        if (readMpegSideInfo(in, h, side)) {
            for (int gr = 0; gr < (h.version == 1 ? 2 : 1); ++gr)
                for (int ch = 0; ch < h.channels(); ++ch)
                    count += condition(h, side.granule[gr][ch], ch);
        }
    });
    return count;
}

int shortGranules(const std::string& path)
{
    return countGranules(
        path, [](const MpegHeader&, const MpegGranuleInfo& g, int) { return g.shortBlocks(); });
}

struct EncoderCase {
    const char* name;
    int rate;
    int channels;
    bool transients;
    std::vector<std::string> options;
};

void PrintTo(const EncoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class LameStreams : public testing::TestWithParam<EncoderCase> {};

TEST_P(LameStreams, MatchReference)
{
    if (!programOnPath("lame") || !programOnPath("sox"))
        GTEST_SKIP() << "lame or sox is not installed";
    const EncoderCase& c = GetParam();
    TempDir dir;
    std::string wav = makeInput(dir, c.rate, c.channels, c.transients);
    std::string mp3 = (dir / "out.mp3").string();
    // The rate is kept even where lame would pick a lower one for the bitrate.
    std::vector<std::string> argv = {"lame", "--quiet", "--resample",
                                     std::to_string(c.rate / 1000.0)};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    ASSERT_EQ(runProgram(argv), 0);
    if (c.transients) {
        ASSERT_GT(shortGranules(mp3), 0) << "the input gave no short blocks";
    }
    expectAccurate(mp3);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LameStreams,
    testing::Values(EncoderCase{"cbr32_32k", 32000, 2, false, {"-b", "32"}},
                    EncoderCase{"cbr128_32k", 32000, 2, false, {"-b", "128"}},
                    EncoderCase{"cbr320_32k", 32000, 2, false, {"-b", "320"}},
                    EncoderCase{"cbr32_44k", 44100, 2, false, {"-b", "32"}},
                    EncoderCase{"cbr128_44k", 44100, 2, false, {"-b", "128"}},
                    EncoderCase{"cbr320_44k", 44100, 2, false, {"-b", "320"}},
                    EncoderCase{"cbr32_48k", 48000, 2, false, {"-b", "32"}},
                    EncoderCase{"cbr128_48k", 48000, 2, false, {"-b", "128"}},
                    EncoderCase{"cbr320_48k", 48000, 2, false, {"-b", "320"}},
                    EncoderCase{"vbr_44k", 44100, 2, false, {"-V", "2"}},
                    EncoderCase{"mono_44k", 44100, 1, false, {"-b", "96", "-m", "m"}},
                    EncoderCase{"stereo_44k", 44100, 2, false, {"-b", "160", "-m", "s"}},
                    EncoderCase{"joint_44k", 44100, 2, false, {"-b", "160", "-m", "j"}},
                    EncoderCase{"forced_ms_48k", 48000, 2, false, {"-b", "128", "-m", "f"}},
                    EncoderCase{"mpeg2_16k", 16000, 1, false, {"-b", "32"}},
                    EncoderCase{"mpeg2_22k", 22050, 2, false, {"-b", "64", "-m", "j"}},
                    EncoderCase{"mpeg2_24k", 24000, 2, false, {"-b", "96", "-m", "s"}},
                    EncoderCase{"short_blocks_44k", 44100, 2, true, {"-b", "128"}},
                    EncoderCase{"short_blocks_22k", 22050, 1, true, {"-b", "48"}}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

bool shineAvailable()
{
    std::string encoders;
    return programOnPath("ffmpeg") &&
           runProgram({"ffmpeg", "-hide_banner", "-encoders"}, &encoders) == 0 &&
           encoders.find("libshine") != std::string::npos;
}

class ShineStreams : public testing::TestWithParam<EncoderCase> {};

TEST_P(ShineStreams, MatchReference)
{
    if (!shineAvailable() || !programOnPath("sox"))
        GTEST_SKIP() << "ffmpeg with the shine encoder, or sox, is not installed";
    const EncoderCase& c = GetParam();
    TempDir dir;
    std::string wav = makeInput(dir, c.rate, c.channels, c.transients);
    std::string mp3 = (dir / "out.mp3").string();
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                     "error",  "-y",       "-i",           wav,
                                     "-c:a",   "libshine"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(mp3);
    ASSERT_EQ(runProgram(argv), 0);
    expectAccurate(mp3);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ShineStreams,
    testing::Values(EncoderCase{"stereo_44k", 44100, 2, false, {"-b:a", "128k"}},
                    EncoderCase{"mono_32k", 32000, 1, false, {"-b:a", "64k"}},
                    EncoderCase{"stereo_48k_edges", 48000, 2, true, {"-b:a", "192k"}},
                    EncoderCase{"mpeg2_22k", 22050, 2, false, {"-b:a", "64k"}}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

struct WriterCase {
    const char* name;
    FrameDraft draft;
    Layer3Options options;
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrittenLayer3 : public testing::TestWithParam<WriterCase> {};

// Random granules reach what encoders leave out: intensity stereo (with mid/side and with
// short and mixed blocks), mixed blocks, scfsi, preflag, every table and the reservoir.
TEST_P(WrittenLayer3, MatchesReference)
{
    const WriterCase& c = GetParam();
    Layer3Writer writer(c.draft, 11, c.options);
    TempDir dir;
    std::string path = (dir / "written.mp3").string();
    writeBytes(path, writer.stream(40));
    expectAccurate(path);
}

Layer3Options noMixed()
{
    Layer3Options o;
    o.mixedBlocks = false;
    return o;
}

Layer3Options everyPosition()
{
    Layer3Options o;
    o.everyPosition = true;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WrittenLayer3,
    testing::Values(
        WriterCase{"mono_44k", frameDraft(1, 3, 0, 14, 3), {}},
        WriterCase{"stereo_48k", frameDraft(1, 3, 1, 14, 0), {}},
        WriterCase{"mid_side_32k", frameDraft(1, 3, 2, 14, 1, 2), {}},
        WriterCase{"intensity_44k", frameDraft(1, 3, 0, 14, 1, 1), {}},
        WriterCase{"intensity_mid_side_44k", frameDraft(1, 3, 0, 14, 1, 3), {}},
        WriterCase{"dual_channel_crc_44k", frameDraft(1, 3, 0, 14, 2, 0, true), {}},
        WriterCase{"lower_rate_mono_22k", frameDraft(0, 3, 0, 14, 3), noMixed()},
        WriterCase{"lower_rate_intensity_24k", frameDraft(0, 3, 1, 14, 1, 1), noMixed()},
        WriterCase{"lower_rate_both_16k", frameDraft(0, 3, 2, 14, 1, 3), noMixed()},
        // Intensity positions 7 (not intensity-coded) among the others, with short,
        // mixed and long blocks, alone and with mid/side.
        WriterCase{"intensity_every_position_44k", frameDraft(1, 3, 0, 14, 1, 1), everyPosition()},
        WriterCase{"intensity_mid_side_every_position_48k", frameDraft(1, 3, 1, 14, 1, 3),
                   everyPosition()},
        WriterCase{"intensity_mid_side_every_position_32k", frameDraft(1, 3, 2, 14, 1, 3),
                   everyPosition()},
        // Mixed blocks at the lower rates, whose Huffman region 1 begins at line 36.
        WriterCase{"lower_rate_mixed_stereo_22k", frameDraft(0, 3, 0, 14, 0), {}},
        WriterCase{"lower_rate_mixed_mid_side_16k", frameDraft(0, 3, 2, 14, 1, 2), {}}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Real files of another encoder than lame: 22.05 kHz joint stereo whose frames use intensity
// stereo, where the right channel marks a band as not intensity-coded by the largest value of
// the band's position length. libmpg123 reads position 7 as that mark at every rate (and the
// largest value as a position), so that its output differs from the format's by thousands of
// steps in those granules; libmad reads the mark as the format defines it and is the reference
// here. A stretch of each file keeps the test quick: a stream cut at frame boundaries, whose
// first frames (their main data lies before the cut) give no samples in either decoder.
struct InstalledCase {
    const char* file;
    int firstFrame;
    int frames;
};

void PrintTo(const InstalledCase& c, std::ostream* os)
{
    *os << c.file;
}

class InstalledStreams : public testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledStreams, MatchReference)
{
    const InstalledCase& c = GetParam();
    const std::string path = std::string("/usr/share/games/asc/music/") + c.file + ".mp3";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    std::vector<uint8_t> bytes = readBytes(path);
    std::vector<std::size_t> starts;
    forEachFrame(bytes, [&](std::size_t at, const MpegHeader&) { starts.push_back(at); });
    starts.push_back(bytes.size());
    ASSERT_GT(starts.size(), std::size_t(c.firstFrame + c.frames));
    TempDir dir;
    const std::string stretch = (dir / "stretch.mp3").string();
    writeBytes(stretch, std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(starts[c.firstFrame]),
                                             bytes.begin() +
                                                 std::ptrdiff_t(starts[c.firstFrame + c.frames])));
    int intensityGranules =
        countGranules(stretch, [](const MpegHeader& h, const MpegGranuleInfo&, int ch) {
            return ch == 1 && h.version == 0 && h.mode == MpegHeader::kJointStereo &&
                   (h.modeExtension & 1);
        });
    EXPECT_GT(intensityGranules, c.frames / 4) << "too little intensity stereo at the lower rates";
    expectAccurate(stretch, madReferenceDecode(stretch));
}

// The stretches hold the granules where the two readings of the mark differ most.
INSTANTIATE_TEST_SUITE_P(Lower_rate_intensity, InstalledStreams,
                         testing::Values(InstalledCase{"machine_wars", 0, 1532},
                                         InstalledCase{"frontiers", 0, 400},
                                         InstalledCase{"time_to_strike", 1150, 1150}),
                         [](const testing::TestParamInfo<InstalledCase>& info) {
                             return std::string(info.param.file);
                         });

// A stream decoded in runs of frames side by side gives exactly the samples of one run: lame's
// streams whose main data reaches back over many small frames or few large ones, a stream
// damaged in the middle (its runs may not agree, and then it is decoded in one), and the
// installed lower-rate intensity-stereo file.
TEST(DecodingInParts, GivesTheSamplesOfOneRun)
{
    if (!programOnPath("lame") || !programOnPath("sox"))
        GTEST_SKIP() << "lame or sox is not installed";
    TempDir dir;
    struct Case {
        std::string name;
        int rate, channels;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"vbr_44k", 44100, 2, {"-V2"}},
        {"cbr32_16k_mono", 16000, 1, {"-b", "32"}},
        {"cbr24_22k", 22050, 2, {"-b", "24"}},
        {"cbr320_48k", 48000, 2, {"-b", "320", "-m", "s"}},
    };
    std::vector<std::string> songs;
    for (const Case& c : cases) {
        const std::string wav = (dir / (c.name + ".wav")).string();
        const std::string mp3 = (dir / (c.name + ".mp3")).string();
        ASSERT_EQ(runProgram({"sox", "-R", "-n", "-r", std::to_string(c.rate), "-c",
                              std::to_string(c.channels), wav, "synth", "12", "pinknoise", "square",
                              "50-3000", "tremolo", "3", "80", "vol", "0.4"}),
                  0);
        // The rate is kept even where lame would pick a lower one for the bitrate.
        std::vector<std::string> argv = {"lame", "--quiet", "--resample",
                                         std::to_string(c.rate / 1000.0)};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {wav, mp3});
        ASSERT_EQ(runProgram(argv), 0);
        songs.push_back(mp3);
    }
    std::vector<uint8_t> damaged = readBytes(songs[0]);
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 3000; i += 7)
        damaged[i] = uint8_t(i * 37);
    songs.push_back((dir / "damaged.mp3").string());
    writeBytes(songs.back(), damaged);
    const std::string installed = "/usr/share/games/asc/music/machine_wars.mp3";
    if (std::filesystem::exists(installed))
        songs.push_back(installed);

    for (const std::string& song : songs) {
        SignalCapture one;
        MpegFileDecoder single;
        single.setParts(1);
        ASSERT_TRUE(single.decodeInto(song, one, false, false, 60000)) << song;
        for (int parts : {2, 3, 5}) {
            SignalCapture many;
            MpegFileDecoder decoder;
            decoder.setParts(parts, 24);
            ASSERT_TRUE(decoder.decodeInto(song, many, false, false, 60000)) << song;
            EXPECT_EQ(many.rate, one.rate) << song;
            EXPECT_EQ(many.stereo, one.stereo) << song;
            EXPECT_TRUE(many.samples == one.samples) << song << " in " << parts << " parts";
        }
    }
}

} // namespace
} // namespace sonavix::test
