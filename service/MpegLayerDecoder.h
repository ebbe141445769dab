#pragma once

#include "service/MpegHeader.h"

#include <cstdint>
#include <memory>

namespace sonavix {

class MpegSynthesis;

// One frame as the frame loop hands it to a layer decoder: its header and the frame's bytes
// after the 4 header bytes (the CRC word first when the header says so).
struct MpegFrame {
    const MpegHeader& header;
    const uint8_t* data;
    int size;
};

// Decodes the frames of one layer into subband samples and drives the channels' synthesis
// filters with them. The frame loop keeps one decoder while the layer stays the same.
class MpegLayerDecoder {
public:
    virtual ~MpegLayerDecoder() = default;
    // Decodes one frame; false when the frame gave no samples (damaged, or its data is not
    // complete yet).
    virtual bool decodeFrame(const MpegFrame& frame) = 0;
};

// The Layer III decoder for a stream whose channels go to filter0 and filter1 (none for a
// single-channel stream); none when this build cannot decode Layer III, whose frames are
// then skipped.
std::unique_ptr<MpegLayerDecoder> makeMpegLayer3Decoder(MpegSynthesis& filter0,
                                                        MpegSynthesis* filter1);

} // namespace sonavix
