#pragma once

#include "service/MpegBitReservoir.h"
#include "service/MpegHybridFilter.h"
#include "service/MpegLayer3SideInfo.h"
#include "service/MpegLayer3Tables.h"
#include "service/MpegLayerDecoder.h"
#include "service/MpegScaleFactors.h"

#include <cstdint>

namespace sonavix {

class MpegSynthesis;

// Decodes Layer III frames of MPEG-1 and of the lower sampling rates: side information, the
// bit reservoir, scale factors, Huffman decoding, requantisation, mid/side and intensity
// stereo, and the hybrid filter bank, whose 18 slots of 32 subband samples per granule and
// channel go to the channel's synthesis filter.
class MpegLayer3Decoder final : public MpegLayerDecoder {
public:
    MpegLayer3Decoder(MpegSynthesis& filter0, MpegSynthesis* filter1);

    // False when the frame gave no samples: its main data is not (or no longer) held, as
    // at the start of a stream, or the frame is too damaged to read.
    bool decodeFrame(const MpegFrame& frame) override;

private:
    MpegSynthesis* filters_[2];
    MpegBitReservoir reservoir_;
    MpegSideInfo side_;
    MpegScaleFactors scale_[2];
    MpegHybridFilter hybrid_[2];
    alignas(32) float spectrum_[2][576];
    alignas(32) float slots_[18][32];
};

// Mid/side and intensity stereo of one granule, as the frame's mode extension asks: the
// left and right spectra (with their counts of values that may be non-zero, both set to
// the larger afterwards), the right channel's side information and scale factors.
void mpegJointStereo(const MpegHeader& header, float* left, float* right, int nonzero[2],
                     const MpegGranuleInfo& rightInfo, const MpegScaleFactors& rightSf,
                     const MpegBandTable& bands);

} // namespace sonavix
