#pragma once

#include "service/MpegMainDataReader.h"

#include <cstddef>
#include <cstdint>

namespace sonavix {

// The main data of the last Layer III frames. A frame's main data may begin up to 511
// bytes back, in the frames before it; the reservoir keeps the newest bytes and tells
// where the current frame's data begins, or that it is not there.
class MpegBitReservoir {
public:
    static constexpr std::size_t kCapacity = 4096;

    // Appends a frame's main data (at most kCapacity - 512 bytes are kept) and places the
    // reader at the frame's first main-data bit, mainDataBegin bytes before the appended
    // bytes. False when those bytes are not held, or overlap bits that the previous frames
    // already read (the frame then gives no samples, as at the start of a stream).
    bool beginFrame(const uint8_t* data, std::size_t bytes, int mainDataBegin);

    // Reads the held bytes; valid until the next beginFrame.
    MpegMainDataReader& reader() { return reader_; }

    // Notes where the frame's reading ended: the reader's position, rounded up to a byte.
    void endFrame();

private:
    uint8_t buffer_[kCapacity + MpegMainDataReader::kPadding] = {};
    std::size_t fill_ = 0; // bytes held
    uint64_t base_ = 0;    // stream offset of buffer_[0] among all main-data bytes
    uint64_t readEnd_ = 0; // stream offset where the last decoded frame's reading ended
    MpegMainDataReader reader_{buffer_, 0};
};

} // namespace sonavix
