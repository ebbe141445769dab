#include "service/MpegHeader.h"

#include "service/MpegError.h"

namespace sonavix {

namespace {

// kbit/s by version (0 MPEG-2, 1 MPEG-1), layer - 1 and index.
constexpr int kBitrates[2][3][16] = {
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
};

constexpr int kSampleRates[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};

// Layer II subbands of MPEG-1, from the bitrate per channel and the sampling frequency.
int layer2Subbands(int bitrateIndex, int mode, int sampleRateIndex)
{
    int perChannel = bitrateIndex;
    if (mode != MpegHeader::kSingleChannel)
        perChannel = bitrateIndex == 4 ? 1 : bitrateIndex - 4;
    if (perChannel == 1 || perChannel == 2)
        return sampleRateIndex == 2 ? 12 : 8;
    if (sampleRateIndex == 1 || (perChannel >= 3 && perChannel <= 5))
        return 27;
    return 30;
}

} // namespace

MpegHeader MpegHeader::parse(uint32_t word)
{
    MpegHeader h;
    h.word = word;
    int layerBits = (word >> 17) & 3;
    if (layerBits == 0)
        throw MpegError("unknown layer identifier found!\n");
    h.layer = 4 - layerBits;
    h.version = (word >> 19) & 1;
    h.hasCrc = ((word >> 16) & 1) == 0;
    h.bitrateIndex = (word >> 12) & 15;
    h.sampleRateIndex = (word >> 10) & 3;
    h.padding = (word >> 9) & 1;
    h.mode = (word >> 6) & 3;
    h.modeExtension = (word >> 4) & 3;

    if (h.layer == 2)
        // MPEG-2 has a single allocation table of 30 subbands for every bitrate.
        h.subbands =
            h.version == 1 ? layer2Subbands(h.bitrateIndex, h.mode, h.sampleRateIndex) : 30;
    else
        h.subbands = 32;
    h.bound = h.mode == kJointStereo ? 4 * h.modeExtension + 4 : 0;
    if (h.bound > h.subbands)
        h.bound = h.subbands;

    // 64-bit: the numerator exceeds 32 bits for the largest bitrates.
    int64_t br = int64_t(h.bitrate()) * 1000;
    int64_t rate = h.sampleRate();
    int64_t size;
    if (h.layer == 1)
        size = (12 * br / rate + h.padding) * 4;
    else if (h.layer == 2 || h.version == 1)
        size = 144 * br / rate + h.padding;
    else
        size = 72 * br / rate + h.padding; // MPEG-2 Layer III frames hold half the samples
    h.frameBytes = int(size) - 4;
    if (h.layer == 3) {
        h.mainDataBytes = h.frameBytes - h.sideInfoBytes() - (h.hasCrc ? 2 : 0);
        if (h.mainDataBytes < 0)
            h.mainDataBytes = 0;
    }
    return h;
}

int MpegHeader::sampleRate() const
{
    return kSampleRates[version][sampleRateIndex];
}

int MpegHeader::bitrate() const
{
    return kBitrates[version][layer - 1][bitrateIndex];
}

int MpegHeader::samplesPerFrame() const
{
    if (layer == 1)
        return 384;
    if (layer == 3 && version == 0)
        return 576;
    return 1152;
}

int MpegHeader::msPerFrame() const
{
    return samplesPerFrame() * 1000 / sampleRate();
}

int MpegHeader::sideInfoBytes() const
{
    if (version == 1)
        return singleChannel() ? 17 : 32;
    return singleChannel() ? 9 : 17;
}

} // namespace sonavix
