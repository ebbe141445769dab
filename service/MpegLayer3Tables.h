#pragma once

#include <cstdint>

namespace sonavix {

// Scale-factor band boundaries of one sampling frequency, in spectral lines: long band b
// covers [longBounds[b], longBounds[b + 1]) of 576 lines, short band b covers
// [shortBounds[b], shortBounds[b + 1]) of the 192 lines of each short window.
struct MpegBandTable {
    uint16_t longBounds[23];
    uint16_t shortBounds[14];
};

// The table for a band-table index: the sampling-frequency index, plus 3 for MPEG-1
// (0-2: 22050, 24000, 16000 Hz; 3-5: 44100, 48000, 32000 Hz).
const MpegBandTable& mpegBandTable(int index);

// Added to the long-block scale factors when preflag is set.
inline constexpr uint8_t kMpegPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

} // namespace sonavix
