#include "service/MpegPcmBuffer.h"

#include <algorithm>

namespace sonavix {

MpegPcmBuffer::MpegPcmBuffer(int channels, std::size_t blockFrames)
    : channels_(channels == 2 ? 2 : 1), blockFrames_(blockFrames > 0 ? blockFrames : 1),
      blockSamples_(blockFrames_ * std::size_t(channels_))
{
    rewind();
}

void MpegPcmBuffer::rewind()
{
    blocks_.clear();
    for (int c = 0; c < channels_; ++c)
        cursors_[c] = Cursor{std::size_t(-1), blockSamples_ + std::size_t(c), nullptr};
}

int16_t* MpegPcmBuffer::blockAt(std::size_t index)
{
    // Blocks are cleared when made: a channel that lags behind reads as silence.
    while (blocks_.size() <= index)
        blocks_.push_back(std::make_unique<int16_t[]>(blockSamples_));
    return blocks_[index].get();
}

std::size_t MpegPcmBuffer::frames() const
{
    const Cursor& c = cursors_[0];
    if (c.data == nullptr)
        return 0;
    return c.block * blockFrames_ + c.offset / std::size_t(channels_);
}

void MpegPcmBuffer::finish(MpegSignalSink& sink, int rate)
{
    std::size_t total = frames() * std::size_t(channels_);
    int16_t* out = sink.createBuffer(total, rate, channels_ == 2);
    std::size_t copied = 0;
    for (auto& block : blocks_) {
        std::size_t n = std::min(blockSamples_, total - copied);
        if (out && n > 0)
            std::copy(block.get(), block.get() + n, out + copied);
        copied += n;
        block.reset(); // each block goes as soon as it is copied
    }
    rewind();
}

} // namespace sonavix
