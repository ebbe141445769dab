#pragma once

#include "service/MpegLayer3SideInfo.h"
#include "service/MpegMainDataReader.h"

#include <cstdint>

namespace sonavix {

// The scale factors of one granule and channel: long bands 0-21 and short bands 0-12 per
// window (the last band of each has none and reads 0), and for intensity stereo the value
// of each band that marks it as not intensity-coded.
struct MpegScaleFactors {
    uint8_t longs[22] = {};
    uint8_t shorts[13][3] = {};
    uint8_t illegalLong[22] = {};
    uint8_t illegalShort[13] = {};
    bool preflag = false;
};

// MPEG-1: the lengths from scalefac_compress; in granule 1 the groups of long bands whose
// scfsi bit is set keep granule 0's values (sf holds them on entry).
void readMpeg1ScaleFactors(MpegMainDataReader& in, const MpegGranuleInfo& info, const bool scfsi[4],
                           int granule, MpegScaleFactors& sf);

// The lower sampling rates: the lengths and band partitions from the 9-bit
// scalefac_compress, in the intensity form for the right channel of an intensity-stereo
// frame (intensityRight). Sets preflag.
void readMpeg2ScaleFactors(MpegMainDataReader& in, const MpegGranuleInfo& info, bool intensityRight,
                           MpegScaleFactors& sf);

} // namespace sonavix
