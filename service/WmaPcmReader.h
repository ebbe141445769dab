#pragma once

#include "service/AudioFile.h"

#include <memory>

namespace sonavix {

// Windows Media (ASF) files through libavformat's ASF demuxer and libavcodec: the first audio
// stream, decoded to 16-bit samples; more than two channels are mixed down to stereo. Writing
// is not supported.
class WmaPcmReader : public AudioFile {
public:
    WmaPcmReader();
    ~WmaPcmReader() override;

    bool create(const std::string&, int, int) override { return false; }
    // False when the file is no ASF file, has no audio stream or no decoder for it.
    bool open(const std::string& name) override;
    void writeShort(int16_t) override {}
    void writeFloat(double) override {}
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;
    // From the stated duration (with a second to spare), or room for 600 s of one channel
    // when the file states none.
    int64_t getSampleCount() const override { return totalSamples_; }
    int getRate() const override { return rate_; }
    void setRate(int rate) override { rate_ = rate; }
    bool isStereo() const override { return channels_ > 1; }

private:
    struct State;
    std::unique_ptr<State> state_;
    int64_t totalSamples_ = 0;
    int rate_ = 0;
    int channels_ = 0;
};

} // namespace sonavix
