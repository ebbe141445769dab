#pragma once

#include <cstdint>

namespace sonavix {

// One MPEG audio frame header (MPEG-1 and the MPEG-2 lower sampling rates) with the values
// derived from it that the frame reader and the layer decoders need.
struct MpegHeader {
    uint32_t word = 0;       // the 32 header bits as read, most significant first
    int layer = 0;           // 1, 2 or 3
    bool hasCrc = false;     // protection bit 0: a 16-bit CRC word follows the header
    int bitrateIndex = 0;    // 0 free format, 15 forbidden
    int padding = 0;         // 0 or 1
    int modeExtension = 0;   // 0 to 3
    int version = 1;         // 1 MPEG-1, 0 MPEG-2 lower sampling rates
    int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int sampleRateIndex = 0; // 0 to 2; 3 is reserved
    int subbands = 0;        // subbands that carry data (Layers I and II)
    int bound = 0;           // first intensity-stereo subband in joint stereo, else 0
    int frameBytes = 0;      // frame size without the 4 header bytes; not positive: unusable
    int mainDataBytes = 0;   // Layer III: frame bytes after the side information and CRC

    static constexpr int kSingleChannel = 3;
    static constexpr int kJointStereo = 1;

    // The 12-bit sync word: 0xFF and a second byte whose high nibble is 0xF.
    static bool hasSync(uint32_t word) { return (word & 0xFFF00000u) == 0xFFF00000u; }

    // Fills every field from a header word that has the sync word. Layer bits 00 throw
    // MpegError("unknown layer identifier found!\n").
    static MpegHeader parse(uint32_t word);

    bool singleChannel() const { return mode == kSingleChannel; }
    int channels() const { return singleChannel() ? 1 : 2; }
    int sampleRate() const;      // Hz; 1 for the reserved index
    int bitrate() const;         // kbit/s; 0 for free format and index 15
    int samplesPerFrame() const; // per channel
    // The frame's duration in whole milliseconds (truncated), as the time limit counts it.
    int msPerFrame() const;
    // Layer III side information in bytes.
    int sideInfoBytes() const;
};

} // namespace sonavix
