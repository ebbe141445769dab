#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sonavix {

// Reads bits, most significant first, from a byte range that is followed by at least
// kPadding zero bytes. The position may run past the end of the range (a damaged granule
// that claims more bits than there are); every read there gives zero bits and no byte
// beyond the padding is ever touched.
class MpegMainDataReader {
public:
    static constexpr std::size_t kPadding = 8;

    MpegMainDataReader(const uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}

    // The next bits at the top of a 64-bit word, of which at least the top 57 are valid.
    uint64_t peekWide() const
    {
        std::size_t byte = position_ >> 3;
        if (byte >= bytes_)
            return 0;
        uint64_t word;
        std::memcpy(&word, data_ + byte, 8);
        return __builtin_bswap64(word) << (position_ & 7);
    }

    // The next 32 bits without moving on.
    uint32_t peek() const { return uint32_t(peekWide() >> 32); }

    void skip(int n) { position_ += std::size_t(n); }

    // The next n bits (0 to 24).
    uint32_t read(int n)
    {
        if (n <= 0)
            return 0;
        uint32_t value = peek() >> (32 - n);
        position_ += std::size_t(n);
        return value;
    }

    std::size_t position() const { return position_; }
    void setPosition(std::size_t bit) { position_ = bit; }
    std::size_t endBit() const { return bytes_ * 8; }

private:
    const uint8_t* data_;
    std::size_t bytes_;
    std::size_t position_ = 0;
};

} // namespace sonavix
