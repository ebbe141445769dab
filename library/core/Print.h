#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/RecordPool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sonavix {

// The acoustic print of one song: 7 bands of 40 signed 16-bit values and 4 key bytes.
// The key bytes give a cheap first test (keysMatch), the values a distance test (isClose).
class Print {
public:
    // A library holds one per analysed song.
    SONAVIX_POOLED_RECORD(Print)

    static constexpr int kBands = 7;
    static constexpr int kBandSize = 40;
    static constexpr int kValueCount = kBands * kBandSize;
    static constexpr int kKeyCount = 4;
    // The stream form: a version byte, the raw form (values big-endian, then the key bytes).
    static constexpr size_t kRawSize = kValueCount * 2 + kKeyCount;
    static constexpr size_t kStreamSize = 1 + kRawSize;
    static constexpr int kVersion = 1;

    // Value i of band b is at b * kBandSize + i.
    std::array<int16_t, kValueCount> values{};
    // Descending in a print built by fromValues; in the stored order in a print that was read.
    std::array<uint8_t, kKeyCount> keys{};

    // Each value times 32767, truncated toward zero, keeps its low 16 bits; each key code
    // keeps its lowest byte, and the key bytes are sorted largest first.
    void fromValues(std::span<const double, kValueCount> bandValues,
                    std::span<const int, kKeyCount> keyCodes);

    void writeVersioned(DataOutput& out) const;
    void writeRaw(DataOutput& out) const;
    void read(DataInput& in);
    // Fails the stream with "Unsupported version" when the version byte is not 1; the print
    // is read in any case and the caller decides by the stream's failed flag.
    static Print readVersioned(DataInput& in);

    // The stream form as a block of kStreamSize bytes; with no destination, only the size.
    size_t toBlob(uint8_t* destination) const;
    // False, leaving the print unchanged, unless the block is kStreamSize bytes starting with
    // the version byte.
    bool fromBlob(const uint8_t* block, size_t length);

    // True when at least 3 of this print's key bytes each occur among the other's. Not
    // symmetric when this print repeats a key byte.
    bool keysMatch(const Print& other) const
    {
        return keysMatch(packKeys(keys), packKeys(other.keys));
    }
    // The same test on key bytes packed first byte highest, the form a library keeps beside
    // each song: a mix asks it of every candidate against every song it took.
    static bool keysMatch(uint32_t mine, uint32_t other)
    {
        int count = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t key = (mine >> shift) & 0xff;
            count += (((other >> 24) & 0xff) == key) | (((other >> 16) & 0xff) == key) |
                     (((other >> 8) & 0xff) == key) | ((other & 0xff) == key);
        }
        return count >= 3;
    }
    static uint32_t packKeys(const std::array<uint8_t, kKeyCount>& keys)
    {
        return (uint32_t{keys[0]} << 24) | (uint32_t{keys[1]} << 16) | (uint32_t{keys[2]} << 8) |
               keys[3];
    }
    // The sum of the band distances that a tolerance of 1 allows.
    static constexpr double kDistanceScale = 2293.69;

    // The tolerance of a fresh start (the library settings' printTolerance).
    static constexpr double kDefaultTolerance = 50.0;
    // True when the band distances add up to no more than 2293.69 * tolerance. Each caller
    // gives its own tolerance, so a search that widens it changes no other comparison.
    bool isClose(const Print& other, double tolerance = kDefaultTolerance) const;

    bool operator==(const Print&) const = default;
};

} // namespace sonavix
