#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavix {

// Reads bit fields, most significant bit first, from a byte range. Every read is checked
// against the end of the range: a read that would pass it gives 0, moves to the end and
// marks the reader overrun, so a damaged frame can never make a decoder read beyond it.
class MpegBitReader {
public:
    MpegBitReader(const uint8_t* data, std::size_t bytes)
        : data_(data), bytes_(bytes), endBit_(bytes * 8)
    {
    }

    // The next n bits (0 to 32) as an unsigned number.
    uint32_t read(int n)
    {
        if (n <= 0)
            return 0;
        if (std::size_t(n) > endBit_ - position_) {
            overrun_ = true;
            position_ = endBit_;
            return 0;
        }
        std::size_t byte = position_ >> 3;
        int skip = int(position_ & 7);
        uint64_t window = 0;
        for (int i = 0; i < 5; ++i) {
            window <<= 8;
            if (byte + i < bytes_)
                window |= data_[byte + i];
        }
        position_ += std::size_t(n);
        return uint32_t((window >> (40 - skip - n)) & ((uint64_t(1) << n) - 1));
    }

    std::size_t position() const { return position_; } // in bits from the start
    std::size_t bitsLeft() const { return endBit_ - position_; }
    bool overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    std::size_t bytes_;
    std::size_t endBit_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

} // namespace sonavix
