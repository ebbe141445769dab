#include "service/MpegPcmBuffer.h"

#include "platform/LargePages.h"

#include <algorithm>

namespace sonavix {

MpegPcmBuffer::MpegPcmBuffer(int channels, std::size_t blockFrames)
    : channels_(channels == 2 ? 2 : 1), blockFrames_(blockFrames > 0 ? blockFrames : 1)
{
    rewind();
}

void MpegPcmBuffer::rewind()
{
    for (int c = 0; c < 2; ++c) {
        blocks_[c].clear();
        cursors_[c] = Cursor{std::size_t(-1), blockFrames_, nullptr};
    }
}

void MpegPcmBuffer::nextBlock(int channel)
{
    Cursor& c = cursors_[channel];
    ++c.block;
    c.offset = 0;
    // Blocks are not cleared by us: the decoder writes every sample of channel 0 that is
    // handed over, and finish() silences what a lagging channel left unwritten. Clearing
    // would touch every page of the signal one more time.
    std::vector<LargeArray<int16_t>>& blocks = blocks_[channel];
    while (blocks.size() <= c.block) {
        // A block is megabytes written once from start to end: its pages are made present
        // at once rather than by one fault each.
        blocks.push_back(allocateLargeArray<int16_t>(blockFrames_));
    }
    c.data = blocks[c.block].get();
}

std::size_t MpegPcmBuffer::framesOf(int channel) const
{
    const Cursor& c = cursors_[channel];
    if (c.data == nullptr)
        return 0;
    return c.block * blockFrames_ + c.offset;
}

std::size_t MpegPcmBuffer::frames() const
{
    return framesOf(0);
}

void MpegPcmBuffer::copyChannel(int channel, std::size_t from, std::size_t count, int16_t* out,
                                std::size_t stride) const
{
    const std::vector<LargeArray<int16_t>>& blocks = blocks_[channel];
    while (count > 0) {
        const std::size_t offset = from % blockFrames_;
        const std::size_t n = std::min(count, blockFrames_ - offset);
        const int16_t* in = blocks[from / blockFrames_].get() + offset;
        if (stride == 1) {
            std::copy(in, in + n, out);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                out[i * stride] = in[i];
        }
        out += n * stride;
        from += n;
        count -= n;
    }
}

void MpegPcmBuffer::finishJoined(const std::vector<Piece>& pieces, int channels,
                                 MpegSignalSink& sink, int rate)
{
    channels = channels == 2 ? 2 : 1;
    std::size_t frameCount = 0;
    for (const Piece& piece : pieces)
        frameCount += piece.end[0] - piece.from[0];
    int16_t* out = sink.createBuffer(frameCount * std::size_t(channels), rate, channels == 2);
    if (!out)
        return;
    const std::size_t stride = std::size_t(channels);
    for (int c = 0; c < channels; ++c) {
        // Channel 0 sets the length: a second channel that fell behind ends in silence, one
        // that ran ahead is cut.
        std::size_t at = 0;
        for (const Piece& piece : pieces) {
            const std::size_t n = std::min(piece.end[c] - piece.from[c], frameCount - at);
            piece.buffer->copyChannel(c, piece.from[c], n, out + at * stride + std::size_t(c),
                                      stride);
            at += n;
        }
        for (; at < frameCount; ++at)
            out[at * stride + std::size_t(c)] = 0;
    }
}

void MpegPcmBuffer::finish(MpegSignalSink& sink, int rate)
{
    const std::size_t frameCount = frames();
    int16_t* out = sink.createBuffer(frameCount * std::size_t(channels_), rate, channels_ == 2);
    // What the second channel wrote up to channel 0's end; the rest of its frames is silence.
    const std::size_t written = channels_ == 2 ? std::min(framesOf(1), frameCount) : 0;
    for (std::size_t b = 0; out && b * blockFrames_ < frameCount; ++b) {
        const std::size_t first = b * blockFrames_;
        const std::size_t n = std::min(blockFrames_, frameCount - first);
        const int16_t* left = blocks_[0][b].get();
        if (channels_ == 1) {
            std::copy(left, left + n, out + first);
        } else {
            int16_t* to = out + 2 * first;
            const std::size_t both = written > first ? std::min(n, written - first) : 0;
            const int16_t* right = both > 0 ? blocks_[1][b].get() : nullptr;
            for (std::size_t f = 0; f < both; ++f) {
                to[2 * f] = left[f];
                to[2 * f + 1] = right[f];
            }
            for (std::size_t f = both; f < n; ++f) {
                to[2 * f] = left[f];
                to[2 * f + 1] = 0;
            }
            if (b < blocks_[1].size())
                blocks_[1][b].reset();
        }
        blocks_[0][b].reset(); // each block goes as soon as it is copied
    }
    rewind();
}

} // namespace sonavix
