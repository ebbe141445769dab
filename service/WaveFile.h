#pragma once

#include "service/AudioFile.h"
#include "service/StereoMixdown.h"

#include <cstdio>
#include <optional>

namespace sonavix {

// RIFF WAVE files. Reading walks the chunks for "fmt " and "data" and takes integer PCM of 8,
// 16, 24 or 32 bits and 32-bit IEEE float (plain or in the extensible format record), every
// one converted to 16 bits; any other format is refused by open. Writing makes a 16-bit PCM
// file.
class WaveFile : public AudioFile {
public:
    WaveFile() = default;
    ~WaveFile() override;

    bool create(const std::string& name, int rate, int channels) override;
    bool open(const std::string& name) override;
    void writeShort(int16_t sample) override;
    void writeFloat(double x) override;
    int64_t read(int16_t* out, int64_t capacity) override;
    // After writing, fixes the sizes in the RIFF and "data" chunk headers.
    void close() override;
    int64_t getSampleCount() const override;
    int getRate() const override { return rate_; }
    void setRate(int rate) override { rate_ = rate; }
    bool isStereo() const override { return mixdown_ && mixdown_->outputChannels() == 2; }

    // After writing: false once a write failed.
    bool writeFailed() const { return writeFailed_; }

private:
    enum class Encoding { kInteger, kFloat };

    bool readFormat(uint32_t chunkSize);
    void reset();

    std::FILE* file_ = nullptr;
    bool writing_ = false;
    bool writeFailed_ = false;
    int rate_ = 0;
    int channels_ = 0;
    int bytesPerSample_ = 0;
    Encoding encoding_ = Encoding::kInteger;
    uint32_t channelMask_ = 0;
    std::optional<StereoMixdown> mixdown_;
    int64_t dataOffset_ = 0;
    int64_t dataBytes_ = 0;
};

} // namespace sonavix
