#pragma once

#include "platform/LargePages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sonavix {

// Where a decoded signal finally goes (the analysis engine's signal): asked once, at the end,
// for room for all samples.
class MpegSignalSink {
public:
    virtual ~MpegSignalSink() = default;
    // Room for totalSamples 16-bit samples of all channels, interleaved, at rate Hz; two
    // channels when stereo, else one. Returns where the samples go.
    virtual int16_t* createBuffer(std::size_t totalSamples, int rate, bool stereo) = 0;
};

// Collects the decoded samples of each channel in blocks of a fixed number of frames, one
// row of blocks a channel, so that nothing is copied while decoding and the signal is made
// once at its exact final size. The synthesis hands over whole runs of one channel: kept
// apart, they are stored as they come and interleaved once, on the way into the signal.
class MpegPcmBuffer {
public:
    static constexpr std::size_t kBlockFrames = 1323000; // 30 s at 44100 Hz

    explicit MpegPcmBuffer(int channels, std::size_t blockFrames = kBlockFrames);

    int channels() const { return channels_; }

    void append(int channel, int16_t sample)
    {
        Cursor& c = cursors_[channel];
        if (c.offset >= blockFrames_)
            nextBlock(channel);
        c.data[c.offset++] = sample;
    }

    // count samples of one channel in a row.
    void append(int channel, const int16_t* samples, int count)
    {
        Cursor& c = cursors_[channel];
        if (count > 0 && c.offset + std::size_t(count) <= blockFrames_) {
            std::memcpy(c.data + c.offset, samples, std::size_t(count) * sizeof(int16_t));
            c.offset += std::size_t(count);
            return;
        }
        for (int i = 0; i < count; ++i)
            append(channel, samples[i]);
    }

    // Frames (samples per channel) that channel 0 holds.
    std::size_t frames() const;
    // Samples that channel holds.
    std::size_t framesOf(int channel) const;

    // Copies count samples of channel from sample from on (all held) to out, stride apart.
    void copyChannel(int channel, std::size_t from, std::size_t count, int16_t* out,
                     std::size_t stride) const;

    // Hands all samples to the sink, interleaved: total = channel 0's frames times the
    // channels; a channel that fell behind is padded with zeros. The buffer is empty
    // afterwards.
    void finish(MpegSignalSink& sink, int rate);

    // A run of one buffer's samples: from[c] to end[c] of each channel c.
    struct Piece {
        const MpegPcmBuffer* buffer;
        std::size_t from[2];
        std::size_t end[2];
    };
    // Hands the pieces to the sink one after the other, each channel's runs joined, as finish
    // hands one buffer that held them (same channel count). The buffers are left as they are.
    static void finishJoined(const std::vector<Piece>& pieces, int channels, MpegSignalSink& sink,
                             int rate);

private:
    // A channel's next write position. Before the first sample it stands just past the end
    // of a block before block 0, so that blocks are made only when samples arrive.
    struct Cursor {
        std::size_t block = 0;
        std::size_t offset = 0; // in frames within the block
        int16_t* data = nullptr;
    };

    void nextBlock(int channel);
    void rewind();

    int channels_;
    std::size_t blockFrames_;
    std::vector<LargeArray<int16_t>> blocks_[2];
    Cursor cursors_[2];
};

} // namespace sonavix
