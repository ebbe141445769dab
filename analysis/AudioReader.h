#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sonavix {

class AnalysisObj;

// The reading side of the analysis program's audio files, as the engine loads a song through
// it (AnalysisObj::Open): open, then the format, then every sample at once, then close. The
// program's file readers implement it; the engine never decodes a file format itself.
class AudioReader {
public:
    virtual ~AudioReader() = default;

    // False when the file cannot be read.
    virtual bool open(const std::string& name) = 0;
    // True for two channels.
    virtual bool isStereo() = 0;
    // Samples per second.
    virtual int getRate() = 0;
    // Samples of all channels together.
    virtual int getSampleCount() = 0;
    // Fills up to count samples, interleaved by channel; returns how many it delivered.
    virtual int read(int16_t* samples, int count) = 0;
    virtual void close() = 0;
};

// What the analysis program lends the engine for loading songs. The engine library itself
// links no decoder, so it can be built and tested alone; the program registers these once at
// start (RegisterDecoderHooks) before it opens any song.
struct DecoderHooks {
    // Decodes an MPEG audio file into analysis.signal (through SignalObj::CreateBuffer),
    // keeping at most limitMs (-1: all). False when the file cannot be decoded.
    std::function<bool(AnalysisObj& analysis, const std::string& path, int limitMs)> decodeMpeg;

    enum class ReaderKind { Wave, WindowsMedia };
    // A new reader of that kind, for the songs GeneratePrintFromFile loads.
    std::function<std::unique_ptr<AudioReader>(ReaderKind kind)> makeReader;
};

// Whether name is longer than ending and ends with it, ASCII letters compared without case:
// how the engine tells an ".mp3", ".wma" or ".asf" song by its name.
bool HasNameEnding(const std::string& name, const char* ending);

// Replaces the registered hooks (an empty function means that kind of input cannot be loaded).
void RegisterDecoderHooks(DecoderHooks hooks);
// A copy of the registered hooks.
DecoderHooks RegisteredDecoderHooks();

} // namespace sonavix
