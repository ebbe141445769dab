#pragma once

#include "service/DecodedAudioFile.h"

#include <memory>

namespace sonavix {

// Windows Media (ASF) files through libavformat's ASF demuxer and libavcodec: the first audio
// stream, decoded to 16-bit samples; more than two channels are mixed down to stereo. The
// sample count comes from the stated duration (with a second to spare), or is room for 600 s
// of one channel when the file states none.
class WmaPcmReader : public DecodedAudioFile {
public:
    WmaPcmReader();
    ~WmaPcmReader() override;

    // False when the file is no ASF file, has no audio stream or no decoder for it.
    bool open(const std::string& name) override;
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sonavix
