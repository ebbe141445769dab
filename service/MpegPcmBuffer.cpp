#include "service/MpegPcmBuffer.h"

#include "platform/LargePages.h"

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
    // Blocks are not cleared by us: the decoder writes every sample of channel 0 that is
    // handed over, and finish() silences what a lagging channel left unwritten. Clearing
    // would touch every page of the signal one more time.
    while (blocks_.size() <= index) {
        // A block is megabytes written once from start to end: its pages are made present
        // at once rather than by one fault each.
        blocks_.push_back(allocateLargeArray<int16_t>(blockSamples_));
    }
    return blocks_[index].get();
}

std::size_t MpegPcmBuffer::framesOf(int channel) const
{
    const Cursor& c = cursors_[channel];
    if (c.data == nullptr)
        return 0;
    return c.block * blockFrames_ + c.offset / std::size_t(channels_);
}

std::size_t MpegPcmBuffer::frames() const
{
    return framesOf(0);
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
    // A channel that fell behind reads as silence.
    const std::size_t frameCount = frames();
    for (int channel = 1; out && channel < channels_; ++channel) {
        for (std::size_t f = std::min(framesOf(channel), frameCount); f < frameCount; ++f)
            out[f * std::size_t(channels_) + std::size_t(channel)] = 0;
    }
    rewind();
}

} // namespace sonavix
