#include "service/MpegPcmBuffer.h"
#include "tests/service/MpegTestStreams.h"

#include <gmock/gmock.h>
#include <memory>

namespace sonavix::test {
namespace {

// Blocks of 3 frames stand in for the 30-second blocks: the signal gets every sample, in
// order, however many blocks they fill.
TEST(MpegPcmBuffer, HandsOverAllBlocksInOrder)
{
    struct Case {
        int channels;
        int frames;
    };
    for (Case c :
         {Case{1, 0}, Case{1, 2}, Case{1, 3}, Case{1, 7}, Case{2, 0}, Case{2, 3}, Case{2, 7}}) {
        MpegPcmBuffer buffer(c.channels, 3);
        std::vector<int16_t> expected;
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch) {
                buffer.append(ch, int16_t(10 * i + ch));
                expected.push_back(int16_t(10 * i + ch));
            }
        SignalCapture signal;
        buffer.finish(signal, 32000);
        EXPECT_TRUE(signal.created);
        EXPECT_EQ(signal.rate, 32000);
        EXPECT_EQ(signal.stereo, c.channels == 2);
        EXPECT_EQ(signal.samples, expected) << c.channels << " channels, " << c.frames;
    }
}

// The synthesis hands over runs of one channel: runs that fill a block exactly, stop short
// of its end or cross into the next come out interleaved in order.
TEST(MpegPcmBuffer, RunsOfOneChannelCrossBlocks)
{
    for (int run : {1, 2, 3, 4, 7}) {
        MpegPcmBuffer buffer(2, 3);
        std::vector<int16_t> expected;
        for (int first = 0; first < 12; first += run) {
            std::vector<int16_t> left, right;
            for (int i = first; i < first + run; ++i) {
                left.push_back(int16_t(i + 1));
                right.push_back(int16_t(-i - 1));
                expected.insert(expected.end(), {int16_t(i + 1), int16_t(-i - 1)});
            }
            buffer.append(0, left.data(), run);
            buffer.append(1, right.data(), run);
        }
        SignalCapture signal;
        buffer.finish(signal, 44100);
        EXPECT_EQ(signal.samples, expected) << "runs of " << run;
    }
}

TEST(MpegPcmBuffer, ChannelThatFallsBehindReadsAsSilence)
{
    MpegPcmBuffer buffer(2, 3);
    for (int i = 0; i < 5; ++i)
        buffer.append(0, int16_t(i + 1));
    buffer.append(1, 9);
    SignalCapture signal;
    buffer.finish(signal, 44100);
    EXPECT_EQ(signal.samples, (std::vector<int16_t>{1, 9, 2, 0, 3, 0, 4, 0, 5, 0}));
}

// Blocks are not cleared when made: whatever a channel did not write before channel 0's end
// is silence, over block boundaries too; what it wrote past that end is not handed over.
TEST(MpegPcmBuffer, UnwrittenSamplesAreSilenceAcrossBlocks)
{
    struct Case {
        int left, right;
    };
    for (const Case c : {Case{7, 3}, Case{7, 0}, Case{3, 7}, Case{6, 6}}) {
        MpegPcmBuffer buffer(2, 2);
        for (int i = 0; i < c.left; ++i)
            buffer.append(0, int16_t(i + 1));
        for (int i = 0; i < c.right; ++i)
            buffer.append(1, int16_t(-i - 1));
        SignalCapture signal;
        buffer.finish(signal, 44100);
        std::vector<int16_t> expected;
        for (int i = 0; i < c.left; ++i) {
            expected.push_back(int16_t(i + 1));
            expected.push_back(i < c.right ? int16_t(-i - 1) : int16_t(0));
        }
        EXPECT_EQ(signal.samples, expected) << c.left << " and " << c.right << " samples";
    }
}

// Runs of several buffers (parts of one stream decoded apart) come out as one buffer that held
// them all would give: each channel's runs joined, across blocks, the second channel silent
// past its end or cut at channel 0's.
TEST(MpegPcmBuffer, JoinedPiecesReadAsOneBuffer)
{
    struct Case {
        int channels;
        std::size_t from[2], end[2]; // of each channel in every buffer
    };
    const Case cases[] = {
        {1, {0, 0}, {5, 0}}, {2, {0, 0}, {5, 5}}, {2, {1, 2}, {6, 4}},
        {2, {2, 1}, {4, 7}}, {2, {3, 3}, {3, 3}},
    };
    for (const Case& c : cases) {
        MpegPcmBuffer whole(c.channels, 2);
        std::vector<std::unique_ptr<MpegPcmBuffer>> parts;
        std::vector<MpegPcmBuffer::Piece> pieces;
        for (int part = 0; part < 3; ++part) {
            parts.push_back(std::make_unique<MpegPcmBuffer>(c.channels, 2));
            for (int ch = 0; ch < c.channels; ++ch)
                for (std::size_t i = 0; i < 7; ++i) {
                    const int16_t sample = int16_t((ch ? -1 : 1) * (100 * part + int(i) + 1));
                    parts.back()->append(ch, sample);
                    if (i >= c.from[ch] && i < c.end[ch])
                        whole.append(ch, sample);
                }
            pieces.push_back({parts.back().get(), {c.from[0], c.from[1]}, {c.end[0], c.end[1]}});
        }
        SignalCapture expected, joined;
        whole.finish(expected, 44100);
        MpegPcmBuffer::finishJoined(pieces, c.channels, joined, 44100);
        EXPECT_EQ(joined.samples, expected.samples)
            << c.from[0] << "-" << c.end[0] << ", " << c.from[1] << "-" << c.end[1];
        EXPECT_EQ(joined.stereo, c.channels == 2);
    }
}

} // namespace
} // namespace sonavix::test
