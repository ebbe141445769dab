#pragma once

#include "service/MpegHeader.h"
#include "service/MpegLayerDecoder.h"

#include <cstdint>
#include <cstdio>

namespace sonavix {

// Reads an MPEG audio file frame by frame: skips a leading ID3v2 tag, finds the first frame
// header (confirmed by the header that follows its frame), then finds each later header by
// the strict rule (same sync word, version, sampling frequency and single-channel mode as the
// first) and reads the frame's bytes into a fixed buffer.
class MpegBitStream {
public:
    // The largest frame without its header: MPEG-1 Layer II at 384 kbit/s, 32 kHz, padded.
    static constexpr int kFrameBufferBytes = 1732;

    // Reads from file's current position (the stream's start); the file stays the caller's.
    explicit MpegBitStream(std::FILE* file) : file_(file) {}

    // Finds and reads the first frame. False when the stream has none (a reserved sampling
    // frequency that cannot be resolved writes "Unknown sample frequency!" to the error
    // stream). Throws VantrelError for a stream that starts with an MPEG 2.5 header.
    bool readFirstHeader();

    // Finds and reads the next frame; false at the end of the stream or of a truncated frame.
    bool readNextHeader();

    const MpegHeader& header() const { return header_; }
    MpegFrame frame() const { return {header_, buffer_, header_.frameBytes}; }
    // Frames found so far, the current one included.
    long frameCount() const { return frames_; }

private:
    bool readWord(uint32_t& word);
    bool seek(int64_t position);
    int64_t tell();
    bool readFrameBody();
    bool nextHeaderConfirms(int64_t frameEnd);
    bool acceptFirst(uint32_t word);
    bool findTrustworthyHeader();
    bool strictSync(uint32_t word) const;

    std::FILE* file_;
    MpegHeader header_;
    uint32_t pattern_ = 0; // sync word, version and sampling-frequency bits of the first header
    bool singleChannel_ = false;
    long frames_ = 0;
    uint8_t buffer_[kFrameBufferBytes] = {};
};

} // namespace sonavix
