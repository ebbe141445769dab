#include "service/MpegError.h"
#include "service/MpegHeader.h"
#include "tests/service/MpegTestStreams.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

struct HeaderCase {
    const char* name;
    FrameDraft draft;
    int subbands;
    int bound;
    int frameBytes;
    int samplesPerFrame;
    int msPerFrame;
};

TEST(MpegHeader, DerivedValues)
{
    const HeaderCase cases[] = {
        {"L2 44.1k 128k stereo", frameDraft(1, 2, 0, 8, 0), 27, 0, 413, 1152, 26},
        {"L2 44.1k 128k stereo padded", frameDraft(1, 2, 0, 8, 0, 0, false, 1), 27, 0, 414, 1152,
         26},
        {"L2 44.1k 256k stereo", frameDraft(1, 2, 0, 12, 0), 30, 0, 831, 1152, 26},
        {"L2 32k 64k stereo: 32k per channel", frameDraft(1, 2, 2, 4, 0), 12, 0, 284, 1152, 36},
        {"L2 32k 32k mono", frameDraft(1, 2, 2, 1, 3), 12, 0, 140, 1152, 36},
        {"L2 48k 48k mono", frameDraft(1, 2, 1, 2, 3), 8, 0, 140, 1152, 24},
        {"L2 48k 192k stereo", frameDraft(1, 2, 1, 10, 0), 27, 0, 572, 1152, 24},
        {"L2 joint, extension 0", frameDraft(1, 2, 0, 10, 1, 0), 30, 4, 622, 1152, 26},
        {"L2 joint, bound above subbands", frameDraft(1, 2, 1, 4, 1, 3), 8, 8, 188, 1152, 24},
        {"L2 largest frame", frameDraft(1, 2, 2, 14, 0, 0, false, 1), 30, 0, 1725, 1152, 36},
        {"MPEG-2 L2 22.05k 64k", frameDraft(0, 2, 0, 8, 3), 30, 0, 413, 1152, 52},
        {"MPEG-2 L2 16k 8k", frameDraft(0, 2, 2, 1, 3), 30, 0, 68, 1152, 72},
        {"L1 44.1k 448k", frameDraft(1, 1, 0, 14, 0), 32, 0, 480, 384, 8},
        {"L1 joint, extension 2", frameDraft(1, 1, 1, 8, 1, 2), 32, 12, 252, 384, 8},
        {"MPEG-2 L1 24k 32k", frameDraft(0, 1, 1, 1, 3), 32, 0, 60, 384, 16},
        {"L3 44.1k 128k", frameDraft(1, 3, 0, 9, 0), 32, 0, 413, 1152, 26},
        {"MPEG-2 L3 22.05k 64k", frameDraft(0, 3, 0, 8, 3), 32, 0, 204, 576, 26},
    };
    for (const HeaderCase& c : cases) {
        MpegHeader h = MpegHeader::parse(c.draft.word());
        EXPECT_EQ(h.layer, c.draft.layer) << c.name;
        EXPECT_EQ(h.subbands, c.subbands) << c.name;
        EXPECT_EQ(h.bound, c.bound) << c.name;
        EXPECT_EQ(h.frameBytes, c.frameBytes) << c.name;
        EXPECT_EQ(h.samplesPerFrame(), c.samplesPerFrame) << c.name;
        EXPECT_EQ(h.msPerFrame(), c.msPerFrame) << c.name;
        EXPECT_LE(h.frameBytes, 1732) << c.name;
    }
}

TEST(MpegHeader, LayerThreeMainData)
{
    EXPECT_EQ(MpegHeader::parse(frameDraft(1, 3, 0, 9, 0).word()).mainDataBytes, 413 - 32);
    EXPECT_EQ(MpegHeader::parse(frameDraft(0, 3, 0, 8, 3, 0, true).word()).mainDataBytes,
              204 - 9 - 2);
}

TEST(MpegHeader, UnknownLayerThrows)
{
    try {
        MpegHeader::parse(0xFFF90000u & ~(3u << 17));
        FAIL() << "no exception";
    } catch (const MpegError& e) {
        EXPECT_STREQ(e.what(), "unknown layer identifier found!\n");
    }
}

} // namespace
} // namespace sonavix::test
