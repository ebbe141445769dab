// The decoder against libmpg123's float output on streams from independent encoders and
// from our own frame writer: full accuracy on the values before truncation, and 16-bit
// samples within one step of the truncated reference.
#include "service/MpegFileDecoder.h"
#include "tests/service/MpegReference.h"
#include "tests/service/MpegTestStreams.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gmock/gmock.h>
#include <mpg123.h>
#include <string>
#include <vector>

namespace sonavix::test {
namespace {

struct EncoderCase {
    int rate;
    int channels;
    int kbps;
};

// Holds no state; it only gives the parameterised test a suite name to be instantiated under.
class FfmpegLayer2 : public testing::TestWithParam<EncoderCase> {};

// Encodes 1.5 seconds of generated audio with ffmpeg and hands the result to expectAccurate. A
// machine without ffmpeg skips the test instead of failing it.
TEST_P(FfmpegLayer2, MatchesReference)
{
    std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const EncoderCase& c = GetParam();
    TempDir dir;
    std::string wav = (dir / "in.wav").string(), mp2 = (dir / "out.mp2").string();
    writeWav(wav, c.rate, c.channels, 1.5);
    // A failed encode ends the test here, before a missing or partial file could be compared. The
    // -nostdin option keeps ffmpeg from reading the test's input, and -y from asking before it
    // overwrites.
    ASSERT_EQ(runProgram({ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", wav,
                          "-c:a", "mp2", "-b:a", std::to_string(c.kbps) + "k", mp2}),
              0);
    expectAccurate(mp2);
}

// Every MPEG-1 allocation table (8, 12, 27 and 30 subbands) and the MPEG-2 one.
INSTANTIATE_TEST_SUITE_P(Rates, FfmpegLayer2,
                         testing::Values(EncoderCase{32000, 1, 32}, EncoderCase{32000, 2, 192},
                                         EncoderCase{44100, 1, 48}, EncoderCase{44100, 1, 96},
                                         EncoderCase{44100, 2, 128}, EncoderCase{44100, 2, 384},
                                         EncoderCase{48000, 1, 56}, EncoderCase{48000, 2, 256},
                                         EncoderCase{22050, 1, 64}, EncoderCase{24000, 2, 160},
                                         EncoderCase{16000, 1, 32}),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. The bitrate is needed for that, as two cases are 44100
                             // Hz mono: 44100Hz_1ch_48k and 44100Hz_1ch_96k.
                             const EncoderCase& c = info.param;
                             return std::to_string(c.rate) + "Hz_" + std::to_string(c.channels) +
                                    "ch_" + std::to_string(c.kbps) + "k";
                         });

// The values are header fields, so the rate and bitrate are table indices, not Hz or kbit/s.
// Version 1 is MPEG-1 and 0 is MPEG-2.
struct WriterCase {
    int version;
    int layer;
    int rateIndex;
    int bitrateIndex;
    int mode;
    int modeExtension;
};

class WrittenFrames : public testing::TestWithParam<WriterCase> {};

// Gives names such as mpeg1_rate0_bitrate14_mono. The layer is left to the suite prefix and the
// mode extension is not named at all, so two cases of one suite that differ only in that extension
// would clash.
std::string writerCaseName(const testing::TestParamInfo<WriterCase>& info)
{
    static const char* const modes[] = {"stereo", "joint", "dual", "mono"};
    const WriterCase& c = info.param;
    return std::string(c.version ? "mpeg1" : "mpeg2") + "_rate" + std::to_string(c.rateIndex) +
           "_bitrate" + std::to_string(c.bitrateIndex) + "_" + modes[c.mode];
}

// Random frames exercise every allocation, quantisation class and intensity bound.
TEST_P(WrittenFrames, MatchesReference)
{
    const WriterCase& c = GetParam();
    FrameDraft draft;
    draft.version = c.version;
    draft.layer = c.layer;
    draft.rateIndex = c.rateIndex;
    draft.bitrateIndex = c.bitrateIndex;
    draft.mode = c.mode;
    draft.modeExtension = c.modeExtension;
    // A seed computed from the case makes a failure repeatable: layer 2, mode 1, extension 0 and
    // rate index 1 give 2101. The generator lives outside the loop, so its state runs on from
    // frame to frame.
    std::mt19937 rng(unsigned(c.layer * 1000 + c.mode * 100 + c.modeExtension * 10 + c.rateIndex));
    std::vector<uint8_t> stream;
    for (int i = 0; i < 40; ++i) {
        // Joint stereo steps through the four extensions, each setting another intensity bound, so
        // 40 frames use each of them ten times. This replaces the value set above and must come
        // before the content is drawn, because randomContent and writeFrame have to see the same
        // draft.
        draft.modeExtension = c.mode == 1 ? (c.modeExtension + i) % 4 : 0;
        std::vector<uint8_t> frame = writeFrame(draft, randomContent(draft, rng, 9));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    TempDir dir;
    std::string path = (dir / "written.mp2").string();
    writeBytes(path, stream);
    expectAccurate(path);
}

// The five cases cover all four channel modes and, for MPEG-1, all three rate indices.
INSTANTIATE_TEST_SUITE_P(Layer1, WrittenFrames,
                         testing::Values(WriterCase{1, 1, 0, 14, 3, 0},
                                         WriterCase{1, 1, 1, 10, 0, 0},
                                         WriterCase{1, 1, 2, 14, 1, 0},
                                         WriterCase{1, 1, 0, 12, 2, 0},
                                         WriterCase{0, 1, 0, 14, 1, 0}),
                         writerCaseName);
// The bitrate indices range from 2 to 14, since in Layer II the bitrate per channel helps to
// choose the allocation table.
INSTANTIATE_TEST_SUITE_P(Layer2, WrittenFrames,
                         testing::Values(WriterCase{1, 2, 0, 14, 1, 0},
                                         WriterCase{1, 2, 1, 12, 1, 0},
                                         WriterCase{1, 2, 2, 4, 2, 0}, WriterCase{1, 2, 1, 2, 3, 0},
                                         WriterCase{0, 2, 1, 14, 1, 0},
                                         WriterCase{0, 2, 2, 8, 3, 0}),
                         writerCaseName);

// Offsets of the frames of a stream that starts with a frame and has nothing between frames.
std::vector<std::size_t> frameOffsets(const std::vector<uint8_t>& bytes)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        uint32_t word = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                        uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (!MpegHeader::hasSync(word))
            break;
        offsets.push_back(at);
        // frameBytes leaves out the four header bytes. A 192 kbit/s frame at 44.1 kHz spans 144 *
        // 192000 / 44100 = 626 bytes, or 627 with padding, so frameBytes is 622 or 623.
        at += std::size_t(MpegHeader::parse(word).frameBytes + 4);
    }
    return offsets;
}

TEST(ProtectedFrames, DecodeAndDropExactlyTheDamagedOnes)
{
    std::string twolame = findProgram("twolame");
    if (twolame.empty())
        GTEST_SKIP() << "twolame is not installed";
    TempDir dir;
    std::string wav = (dir / "in.wav").string(), mp2 = (dir / "protected.mp2").string();
    writeWav(wav, 44100, 2, 1.5);
    ASSERT_EQ(runProgram({twolame, "--quiet", "--protect", "-m", "j", "-b", "192", wav, mp2}), 0);
    std::vector<uint8_t> bytes = readBytes(mp2);
    std::vector<std::size_t> offsets = frameOffsets(bytes);
    // Leaves plenty of intact frames after the last one damaged below, number 17.
    ASSERT_GT(offsets.size(), 30u);
    // The lowest bit of the second header byte is 0 when a CRC follows the header. Without one,
    // damage would go unnoticed and the counts below would mean nothing.
    for (std::size_t at : offsets)
        ASSERT_EQ(bytes[at + 1] & 1, 0) << "frame without CRC at " << at;

    expectAccurate(mp2);
    DecodeRun intact;
    decode(mp2, intact);
    // A Layer II frame holds 1152 samples per channel, so this shows that no frame is lost before
    // the damage is done.
    ASSERT_EQ(intact.signal.frames(), offsets.size() * 1152);

    // A flipped byte in the allocations of three frames: those three give no samples, every
    // other frame still does, and the output before the first damage is unchanged.
    const std::size_t damaged[] = {3, 10, 17};
    // Four header bytes and two CRC bytes come first, so offset 6 is the first allocation byte,
    // which the CRC covers. The header stays intact, so the frame's length and the start of the
    // next one can still be found.
    for (std::size_t frame : damaged)
        bytes[offsets[frame] + 6] ^= 0xFF;
    std::string flipped = (dir / "flipped.mp2").string();
    writeBytes(flipped, bytes);
    DecodeRun broken;
    decode(flipped, broken);
    ASSERT_TRUE(broken.ok);
    EXPECT_EQ(broken.signal.frames(), (offsets.size() - 3) * 1152);
    // The 3 is the index of the first damaged frame, not the number of them: frames 0 to 2 give 3
    // * 1152 * 2 = 6912 interleaved values. Later samples are not compared, because the synthesis
    // filter carries state from one frame to the next.
    std::size_t before = 3 * 1152 * 2;
    EXPECT_TRUE(std::equal(intact.signal.samples.begin(),
                           intact.signal.samples.begin() + long(before),
                           broken.signal.samples.begin()));
}

} // namespace
} // namespace sonavix::test
