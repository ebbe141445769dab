#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavix {

// The CRC-16 that protects a frame's header and side information: generator polynomial
// 0x8005, start value 0xFFFF, fed most significant bit first.
class MpegCrc {
public:
    // Feeds the low n bits of value (n up to 32).
    void update(uint32_t value, int n);
    // Feeds the bits [begin, end) of a byte range, counted from its first byte's top bit.
    void update(const uint8_t* data, std::size_t begin, std::size_t end);
    uint16_t value() const { return crc_; }

private:
    uint16_t crc_ = 0xFFFF;
};

} // namespace sonavix
