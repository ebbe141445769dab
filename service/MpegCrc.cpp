#include "service/MpegCrc.h"

namespace sonavix {

namespace {

uint16_t feedBit(uint16_t crc, unsigned bit)
{
    bool carry = ((crc >> 15) & 1u) != bit;
    crc = uint16_t(crc << 1);
    return carry ? uint16_t(crc ^ 0x8005) : crc;
}

} // namespace

void MpegCrc::update(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i)
        crc_ = feedBit(crc_, (value >> i) & 1u);
}

void MpegCrc::update(const uint8_t* data, std::size_t begin, std::size_t end)
{
    for (std::size_t bit = begin; bit < end; ++bit)
        crc_ = feedBit(crc_, (data[bit >> 3] >> (7 - (bit & 7))) & 1u);
}

} // namespace sonavix
