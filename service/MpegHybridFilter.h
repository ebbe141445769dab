#pragma once

#include "service/MpegLayer3SideInfo.h"

namespace sonavix {

// The hybrid filter bank of one channel: turns a granule's 576 requantised (and
// stereo-processed) spectral values into 18 time slots of 32 subband samples. It reorders
// short blocks, cancels the aliasing between long-block subbands, runs the IMDCT with the
// window of the block type, adds the previous granule's second half, and negates every odd
// sample of every odd subband for the synthesis.
class MpegHybridFilter {
public:
    // spectrum holds 576 values, zero from index nonzero on; it is changed in place.
    // bandIndex selects the band table (as mpegBandTable). out[t][sb]: slot t, subband sb.
    void run(float* spectrum, int nonzero, const MpegGranuleInfo& info, int bandIndex,
             float out[18][32]);

    // Forgets the overlap (as a new stream would start).
    void reset();

private:
    alignas(32) float overlap_[18][32] = {};
};

} // namespace sonavix
