#pragma once

#include "service/DecodedAudioFile.h"

#include <memory>

namespace sonavix {

// Ogg Vorbis files through libvorbisfile, decoded to 16-bit samples; more than two channels
// are mixed down to stereo.
class OggPcmReader : public DecodedAudioFile {
public:
    OggPcmReader();
    ~OggPcmReader() override;

    bool open(const std::string& name) override;
    // Holes and damaged sections are skipped; the read gives up after a long run of them.
    // Chained sections whose rate or channel count differs from the first are left out.
    int64_t read(int16_t* out, int64_t capacity) override;
    void close() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sonavix
