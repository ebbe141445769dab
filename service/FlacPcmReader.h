#pragma once

#include "service/AudioFile.h"
#include "service/StereoMixdown.h"

#include <memory>
#include <optional>

namespace sonavix {

// FLAC files through libFLAC's stream decoder. Samples of more than 16 bits are scaled down
// to 16 bits and narrower ones up; more than two channels are mixed down to stereo. Writing
// is not supported.
class FlacPcmReader : public AudioFile {
public:
    FlacPcmReader();
    ~FlacPcmReader() override;

    bool create(const std::string&, int, int) override { return false; }
    // Reads the stream information; false without it or for an unusable rate or channel count.
    bool open(const std::string& name) override;
    void writeShort(int16_t) override {}
    void writeFloat(double) override {}
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;
    // From the stated total; a file that states none gets room for 600 s of one channel.
    int64_t getSampleCount() const override { return totalSamples_; }
    int getRate() const override { return rate_; }
    void setRate(int rate) override { rate_ = rate; }
    bool isStereo() const override { return channels_ > 1; }

    // libFLAC's callbacks.
    void takeStreamInfo(int rate, int channels, int bits, uint64_t totalFrames);
    void takeFrame(int channels, int bits, int frames, const int32_t* const channelData[]);

private:
    struct State;
    std::unique_ptr<State> state_;
    int64_t totalSamples_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    bool haveStreamInfo_ = false;
    uint64_t statedFrames_ = 0;
    std::optional<StereoMixdown> mixdown_;
    // The read in progress.
    int16_t* out_ = nullptr;
    int64_t capacity_ = 0;
    int64_t stored_ = 0;
};

} // namespace sonavix
