#pragma once

#include "service/MpegLayerDecoder.h"

namespace sonavix {

// Decodes Layer I and Layer II frames (single channel, stereo, dual channel and joint stereo
// with intensity-coded subbands from the bound up). A frame whose CRC does not match, or
// whose fields run past its end, gives no samples.
class MpegLayer12 : public MpegLayerDecoder {
public:
    MpegLayer12(MpegSynthesis& filter0, MpegSynthesis* filter1);

    bool decodeFrame(const MpegFrame& frame) override;

private:
    bool decodeLayer1(const MpegFrame& frame);
    bool decodeLayer2(const MpegFrame& frame);
    bool crcMatches(const MpegFrame& frame, uint32_t crcWord, std::size_t end) const;
    void synthesize(int slots, int channels);

    MpegSynthesis* filters_[2];
    uint8_t allocation_[2][32] = {};
    uint8_t selection_[2][32] = {};
    float scalefactors_[2][3][32] = {};
    float samples_[2][36][32] = {}; // per channel, time slot and subband
};

// Layer II allocation tables, as a frame writer needs them: the bits of a subband's
// allocation field and the number of quantisation levels an allocation selects (0: none).
int mpegLayer2AllocationBits(const MpegHeader& header, int subband);
int mpegLayer2Levels(const MpegHeader& header, int subband, int allocation);

} // namespace sonavix
