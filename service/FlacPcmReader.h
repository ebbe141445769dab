#pragma once

#include "service/DecodedAudioFile.h"
#include "service/StereoMixdown.h"

#include <memory>
#include <optional>

namespace sonavix {

// FLAC files through libFLAC's stream decoder. Samples of more than 16 bits are scaled down
// to 16 bits and narrower ones up; more than two channels are mixed down to stereo. The
// sample count is the stated total; a file that states none gets room for 600 s of one
// channel.
class FlacPcmReader : public DecodedAudioFile {
public:
    FlacPcmReader();
    ~FlacPcmReader() override;

    // Reads the stream information; false without it or for an unusable rate or channel count.
    bool open(const std::string& name) override;
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;

    // libFLAC's callbacks.
    void takeStreamInfo(int rate, int channels, int bits, uint64_t totalFrames);
    void takeFrame(int channels, int bits, int frames, const int32_t* const channelData[]);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool haveStreamInfo_ = false;
    uint64_t statedFrames_ = 0;
    std::optional<StereoMixdown> mixdown_;
    // The read in progress.
    int16_t* out_ = nullptr;
    int64_t capacity_ = 0;
    int64_t stored_ = 0;
};

} // namespace sonavix
