#include "service/MpegLayer12.h"
#include "tests/service/MpegTestStreams.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

// Joint stereo with mode extension 0: subbands from 4 up carry one sample for both channels,
// each channel with its own scale factor (here 1.0 left, 0.5 right).
TEST(MpegLayer12, IntensitySubbandsShareOneSample)
{
    for (int layer : {1, 2}) {
        FrameDraft draft = frameDraft(1, layer, 0, 10, 1);
        ASSERT_EQ(draft.header().bound, 4);
        std::mt19937 rng(4);
        std::vector<uint8_t> stream;
        for (int f = 0; f < 3; ++f) {
            FrameContent c;
            int sb = 6;
            c.allocation[0][sb] = 5;
            c.selection[0][sb] = c.selection[1][sb] = 2;
            c.scalefactor[0][0][sb] = 3;
            c.scalefactor[1][0][sb] = 6;
            int levels = layer == 1 ? (1 << 6) - 1 : mpegLayer2Levels(draft.header(), sb, 5);
            for (auto& slot : c.code[0])
                slot[sb] = uint16_t(std::uniform_int_distribution<int>(0, levels - 1)(rng));
            stream = stream + writeFrame(draft, c);
        }
        DecodeRun run;
        decodeBytes(stream, run);
        ASSERT_TRUE(run.ok);
        const std::vector<float>& left = run.floats.values[0];
        const std::vector<float>& right = run.floats.values[1];
        ASSERT_EQ(left.size(), right.size());
        float loudest = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(right[i], left[i] * 0.5f) << "layer " << layer << " sample " << i;
            loudest = std::max(loudest, std::fabs(left[i]));
        }
        EXPECT_GT(loudest, 1000.0f) << "layer " << layer;
    }
}

// Allocation 15 of Layer I is forbidden: its 16-bit codes are read and the subband is silent.
TEST(MpegLayer12, LayerOneAllocationFifteenIsSilent)
{
    FrameDraft draft = frameDraft(1, 1, 0, 14, 3);
    std::mt19937 rng(8);
    FrameContent quiet = randomContent(draft, rng);
    quiet.allocation[0][0] = 0;
    FrameContent forbidden = quiet;
    forbidden.allocation[0][0] = 15;
    for (auto& slot : forbidden.code[0])
        slot[0] = 0xFFFF;
    DecodeRun expected, run;
    decodeBytes(writeFrame(draft, quiet) + writeFrame(draft, quiet), expected);
    decodeBytes(writeFrame(draft, forbidden) + writeFrame(draft, forbidden), run);
    EXPECT_EQ(run.signal.samples, expected.signal.samples);
    EXPECT_EQ(run.signal.frames(), 2u * 384);
}

// A frame whose CRC does not match gives no samples; the frames around it still do.
TEST(MpegLayer12, WrongCrcDropsTheFrame)
{
    for (int layer : {1, 2}) {
        FrameDraft draft = frameDraft(1, layer, 0, 10, 0, 0, true);
        std::mt19937 rng(9);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 5; ++i)
            frames.push_back(writeFrame(draft, randomContent(draft, rng)));
        std::size_t perFrame = layer == 1 ? 384 : 1152;
        for (int damaged : {-1, 0, 2, 4}) {
            std::vector<uint8_t> stream;
            for (int i = 0; i < 5; ++i) {
                std::vector<uint8_t> frame = frames[std::size_t(i)];
                if (i == damaged)
                    frame[5] ^= 0x01; // the CRC word
                stream = stream + frame;
            }
            DecodeRun run;
            decodeBytes(stream, run);
            EXPECT_EQ(run.signal.frames(), (damaged < 0 ? 5 : 4) * perFrame)
                << "layer " << layer << ", damaged frame " << damaged;
        }
    }
}

// Allocations that ask for more bits than the frame holds: the frame gives no samples and
// nothing is read past its end.
TEST(MpegLayer12, FieldsPastTheFrameEndDropTheFrame)
{
    for (int layer : {1, 2}) {
        FrameDraft draft = frameDraft(1, layer, 0, 1, 3);
        std::vector<uint8_t> overfull(std::size_t(draft.header().frameBytes + 4), 0xEE);
        std::vector<uint8_t> word = writeFrame(draft, FrameContent{});
        std::copy(word.begin(), word.begin() + 4, overfull.begin());
        std::mt19937 rng(10);
        std::vector<uint8_t> good = writeFrame(draft, randomContent(draft, rng));
        DecodeRun run;
        decodeBytes(good + overfull + good, run);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.signal.frames(), 2u * std::size_t(draft.header().samplesPerFrame()))
            << "layer " << layer;
    }
}

} // namespace
} // namespace sonavix::test
