#pragma once

#include "service/AudioFile.h"

#include <memory>

namespace sonavix {

// Ogg Vorbis files through libvorbisfile, decoded to 16-bit samples; more than two channels
// are mixed down to stereo. Writing is not supported.
class OggPcmReader : public AudioFile {
public:
    OggPcmReader();
    ~OggPcmReader() override;

    bool create(const std::string&, int, int) override { return false; }
    bool open(const std::string& name) override;
    void writeShort(int16_t) override {}
    void writeFloat(double) override {}
    // Holes and damaged sections are skipped; the read gives up after a long run of them.
    // Chained sections whose rate or channel count differs from the first are left out.
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;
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
