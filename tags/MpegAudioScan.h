#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonavix {

// One MPEG-1 or MPEG-2 Layer III frame header.
struct MpegFrameHeader {
    int32_t bitrate = 0;    // bits per second
    int32_t sampleRate = 0; // Hz
    int32_t samplesPerFrame = 0;
    int32_t frameLength = 0; // bytes, header included
};

// The header in the four bytes at b, when they are a valid Layer III frame header.
std::optional<MpegFrameHeader> parseMpegFrameHeader(const uint8_t* b);

struct MpegAudioInfo {
    int32_t durationMs = 0;
    int32_t bitrate = 0;
    int32_t sampleRate = 0;
    bool variableBitrate = false;
};

// Length, bitrate and sample rate of the MPEG audio between audioStart and audioEnd of an
// open file, from the first frames: a Xing header's frame count when the first frame has
// one, else the bitrate of the first frames. A variable-bitrate file without that header
// takes its length from lengthText (the tag's length in milliseconds) when not empty, else,
// with exactVbr, from a walk over every frame, else from the first frame's bitrate.
MpegAudioInfo scanMpegAudio(int fd, int64_t audioStart, int64_t audioEnd,
                            std::u16string_view lengthText, bool exactVbr);

} // namespace sonavix
