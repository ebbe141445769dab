#pragma once

#include <cstdint>

namespace sonavix {

// Where a RIFF WAVE file keeps its format and its audio, found by walking its chunks (other
// chunks, "LIST" for one, may come before "data").
struct WavLayout {
    bool valid = false; // a RIFF WAVE file with a "data" chunk
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    int64_t dataStart = 0;
    int64_t dataSize = 0; // cut to what the file holds
    // The data chunk claims more than the file holds (a cut-off recording or download).
    bool truncated = false;
    // The end of the data chunk and its pad byte: where the chunks after the audio begin.
    int64_t dataEnd = 0;
};

WavLayout readWavLayout(int fd, int64_t fileSize);

// The four bytes of a little-endian 32-bit number.
inline uint32_t littleEndian32(const uint8_t* b)
{
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

} // namespace sonavix
