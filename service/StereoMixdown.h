#pragma once

#include <cstdint>

namespace sonavix {

// Brings one frame of a file's channels to what the analysis takes: one channel stays one,
// two stay two, and more are mixed to two: each side is the mean of the speakers on that side
// and of those in the middle (centre, low-frequency, rear centre, top centre).
class StereoMixdown {
public:
    enum Side : uint8_t { kLeft, kRight, kMiddle };
    static constexpr int kMaxChannels = 8;

    // Channels in the speaker order of RIFF WAVE and FLAC. A nonzero mask names the speakers
    // present (bit 0 front left, 1 front right, 2 centre, ...), in channel order; without one
    // the usual layout for the channel count is taken.
    static StereoMixdown forWaveOrder(int channels, uint32_t mask = 0);
    // Channels in the order that Ogg Vorbis fixes for each channel count.
    static StereoMixdown forVorbisOrder(int channels);

    int inputChannels() const { return channels_; }
    int outputChannels() const { return channels_ == 1 ? 1 : 2; }

    // in: inputChannels values in the 16-bit range; out: outputChannels samples.
    void mix(const int32_t* in, int16_t* out) const
    {
        if (channels_ <= 2) {
            out[0] = static_cast<int16_t>(in[0]);
            if (channels_ == 2)
                out[1] = static_cast<int16_t>(in[1]);
            return;
        }
        int32_t left = 0;
        int32_t right = 0;
        for (int c = 0; c < channels_; ++c) {
            if (sides_[c] != kRight)
                left += in[c];
            if (sides_[c] != kLeft)
                right += in[c];
        }
        out[0] = static_cast<int16_t>(left / leftCount_);
        out[1] = static_cast<int16_t>(right / rightCount_);
    }

private:
    StereoMixdown(int channels, const Side* sides);

    int channels_;
    Side sides_[kMaxChannels] = {};
    int leftCount_ = 1;
    int rightCount_ = 1;
};

} // namespace sonavix
