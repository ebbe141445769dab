#pragma once

#include "analysis/AudioReader.h"

#include <cstdint>
#include <string>

namespace sonavix {

// One audio file as 16-bit samples, interleaved by channel (left, right): the engine's
// reader (AudioReader) with the writing side of the analysis program's files. Every reader
// gives one or two channels: a file with more is mixed down to stereo while it is read.
class AudioFile : public AudioReader {
public:
    // Writes a new 16-bit PCM file; readers that cannot write answer false.
    virtual bool create(const std::string& name, int rate, int channels) = 0;
    virtual void writeShort(int16_t sample) = 0;
    // Appends trunc(x * 32767 + 0.5) through writeShort.
    virtual void writeFloat(double x) = 0;
    virtual void setRate(int rate) = 0;
};

// The readers accept what the analysis can use: 1,000 to 384,000 Hz, 1 to 8 channels.
inline constexpr int kMinAudioRate = 1000;
inline constexpr int kMaxAudioRate = 384000;
inline constexpr int kMaxAudioChannels = 8;

inline bool isUsableAudioFormat(long rate, long channels)
{
    return rate >= kMinAudioRate && rate <= kMaxAudioRate && channels >= 1 &&
           channels <= kMaxAudioChannels;
}

} // namespace sonavix
