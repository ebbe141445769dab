#pragma once

#include "service/AudioFile.h"

namespace sonavix {

// An audio file that a decoder reads: it cannot be written, and it knows the stream's rate,
// channel count and (stated) sample count once open.
class DecodedAudioFile : public AudioFile {
public:
    bool create(const std::string&, int, int) override { return false; }
    void writeShort(int16_t) override {}
    void writeFloat(double) override {}
    int64_t getSampleCount() const override { return totalSamples_; }
    int getRate() const override { return rate_; }
    void setRate(int rate) override { rate_ = rate; }
    // More than one channel in the file: two are delivered.
    bool isStereo() const override { return channels_ > 1; }

protected:
    int outputChannels() const { return channels_ > 1 ? 2 : 1; }

    int64_t totalSamples_ = 0;
    int rate_ = 0;
    int channels_ = 0; // in the file
};

} // namespace sonavix
