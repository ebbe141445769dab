#pragma once

#include <cstdint>
#include <string>

namespace sonavix {

// One audio file as 16-bit samples, interleaved by channel (left, right). Every reader gives
// one or two channels: a file with more is mixed down to stereo while it is read. Names are
// file-system paths (bytes as Linux holds them).
//
// The loader's order of calls: open, isStereo, getRate, getSampleCount, read into a buffer of
// at most that many samples, close.
class AudioFile {
public:
    AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    virtual ~AudioFile() = default;

    // Writes a new 16-bit PCM file; readers that cannot write answer false.
    virtual bool create(const std::string& name, int rate, int channels) = 0;
    // False when the file cannot be opened or is not of a form the reader understands.
    virtual bool open(const std::string& name) = 0;
    virtual void writeShort(int16_t sample) = 0;
    // Appends trunc(x * 32767 + 0.5) through writeShort.
    virtual void writeFloat(double x) = 0;
    // Stores at most capacity samples (whole frames) and returns how many it stored: fewer
    // than getSampleCount when the file ends early or is damaged part-way. Stops at capacity
    // without decoding the rest of the file.
    virtual int64_t read(int16_t* out, int64_t capacity) = 0;
    virtual void close() = 0;
    // The samples of all channels together that the file holds, as far as the file states
    // it; an upper bound that read may fall short of.
    virtual int64_t getSampleCount() const = 0;
    virtual int getRate() const = 0;
    virtual void setRate(int rate) = 0;
    // Two channels delivered (a file with more than two is mixed down to two).
    virtual bool isStereo() const = 0;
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
