#include "service/MpegBitReservoir.h"

#include <algorithm>
#include <cstring>

namespace sonavix {

bool MpegBitReservoir::beginFrame(const uint8_t* data, std::size_t bytes, int mainDataBegin)
{
    bytes = std::min(bytes, kCapacity - 512);
    uint64_t frameStart = base_ + fill_;
    if (fill_ + bytes > kCapacity) {
        std::size_t drop = fill_ + bytes - kCapacity;
        std::memmove(buffer_, buffer_ + drop, fill_ - drop);
        fill_ -= drop;
        base_ += drop;
    }
    std::memcpy(buffer_ + fill_, data, bytes);
    fill_ += bytes;
    std::memset(buffer_ + fill_, 0, MpegMainDataReader::kPadding);
    reader_ = MpegMainDataReader(buffer_, fill_);

    uint64_t needed = uint64_t(mainDataBegin);
    if (needed > frameStart || frameStart - needed < readEnd_ || frameStart - needed < base_)
        return false;
    reader_.setPosition(std::size_t(frameStart - needed - base_) * 8);
    return true;
}

void MpegBitReservoir::endFrame()
{
    readEnd_ = base_ + (reader_.position() + 7) / 8;
}

} // namespace sonavix
