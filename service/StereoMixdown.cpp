#include "service/StereoMixdown.h"

#include <algorithm>

namespace sonavix {

namespace {

using Side = StereoMixdown::Side;
constexpr Side L = StereoMixdown::kLeft;
constexpr Side R = StereoMixdown::kRight;
constexpr Side M = StereoMixdown::kMiddle;

// The side of each speaker bit of a WAVE channel mask, bit 0 first.
constexpr Side kWaveSpeakers[] = {L, R, M, M, L, R, L, R, M, L, R, M, L, M, R, L, M, R};
constexpr int kWaveSpeakerCount = sizeof(kWaveSpeakers) / sizeof(kWaveSpeakers[0]);

// The usual speakers for 1 to 8 channels without a mask.
constexpr uint32_t kDefaultWaveMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

constexpr Side kVorbisSides[9][8] = {
    {},
    {M},
    {L, R},
    {L, M, R},
    {L, R, L, R},
    {L, M, R, L, R},
    {L, M, R, L, R, M},
    {L, M, R, L, R, M, M},
    {L, M, R, L, R, L, R, M},
};

int clampChannels(int channels)
{
    return std::clamp(channels, 1, StereoMixdown::kMaxChannels);
}

} // namespace

StereoMixdown::StereoMixdown(int channels, const Side* sides) : channels_(clampChannels(channels))
{
    std::copy(sides, sides + channels_, sides_);
    leftCount_ = int(std::count_if(sides_, sides_ + channels_, [](Side s) { return s != kRight; }));
    rightCount_ = int(std::count_if(sides_, sides_ + channels_, [](Side s) { return s != kLeft; }));
    // Every layout has a speaker on each side or in the middle; a mask that names only one
    // side still gives a usable (if one-sided) mix.
    leftCount_ = std::max(leftCount_, 1);
    rightCount_ = std::max(rightCount_, 1);
}

StereoMixdown StereoMixdown::forWaveOrder(int channels, uint32_t mask)
{
    channels = clampChannels(channels);
    if (mask == 0)
        mask = kDefaultWaveMasks[channels];
    Side sides[kMaxChannels];
    int c = 0;
    for (int bit = 0; bit < kWaveSpeakerCount && c < channels; ++bit)
        if (mask & (1u << bit))
            sides[c++] = kWaveSpeakers[bit];
    // Channels beyond the speakers the mask names belong to no side: both get them.
    for (; c < channels; ++c)
        sides[c] = M;
    return StereoMixdown(channels, sides);
}

StereoMixdown StereoMixdown::forVorbisOrder(int channels)
{
    channels = clampChannels(channels);
    return StereoMixdown(channels, kVorbisSides[channels]);
}

} // namespace sonavix
