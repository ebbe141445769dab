#pragma once

#include "library/core/SongFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonavix {

class SignalObj;

// The reading side of the analysis program's audio files, as the engine's loader
// (AnalysisObj::Open) drives it: open, isStereo, getRate, getSampleCount, read into a buffer
// of at most that many samples, close. Samples are 16-bit, interleaved by channel. Names are
// file-system paths (UTF-8, bytes as Linux holds them). The engine never decodes a file
// format itself.
class AudioReader {
public:
    AudioReader() = default;
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;
    virtual ~AudioReader() = default;

    // False when the file cannot be opened or is not of a form the reader understands.
    virtual bool open(const std::string& name) = 0;
    // Two channels delivered.
    virtual bool isStereo() const = 0;
    // Samples per second.
    virtual int getRate() const = 0;
    // The samples of all channels together that the file holds, as far as the file states
    // it; an upper bound that read may fall short of.
    virtual int64_t getSampleCount() const = 0;
    // Stores at most capacity samples (whole frames) and returns how many it stored: fewer
    // than getSampleCount when the file ends early or is damaged part-way. Stops at capacity
    // without decoding the rest of the file.
    virtual int64_t read(int16_t* out, int64_t capacity) = 0;
    virtual void close() = 0;
};

// How the analysis program reads songs of one format: through a PCM reader that the loader
// drives, or through a decoder that fills the signal itself. A decoder creates the buffer
// through SignalObj::CreateBuffer, stops decoding at limitMs (-1: none) and answers false
// when it decoded nothing; the loader then cuts the signal to the limit.
struct SongDecoder {
    std::function<std::unique_ptr<AudioReader>()> makeReader;
    std::function<bool(SignalObj& signal, const std::string& path, int limitMs)> decode;
};

// What the analysis program lends the engine for loading songs. The engine library links no
// decoder, so it can be built and tested alone; the program registers its hooks once at
// start (RegisterDecoderHooks) before it opens any song.
struct DecoderHooks {
    // The decoder for songs of a format; for a name of no known format, the one that looks
    // at the file's bytes. An empty decoder means such songs cannot be loaded.
    std::function<SongDecoder(std::optional<SongFormat> format)> decoderFor;
};

// Replaces the registered hooks (empty hooks: no song can be loaded).
void RegisterDecoderHooks(DecoderHooks hooks);
// A copy of the registered hooks.
DecoderHooks RegisteredDecoderHooks();

} // namespace sonavix
