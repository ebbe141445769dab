#pragma once

#include "service/MpegLayer3SideInfo.h"
#include "service/MpegLayer3Tables.h"
#include "service/MpegMainDataReader.h"
#include "service/MpegScaleFactors.h"

#include <cstddef>
#include <cstdint>

namespace sonavix {

// The requantisation factor 2^(quarters / 4) of each stretch of lines that shares a
// scale-factor band (and window, for short blocks), in line order; a stretch ends at end.
struct MpegGainStretches {
    int count = 0;
    uint16_t end[40];
    float gain[40];
};

// The factors of one granule and channel: global_gain, scalefac_scale, the scale factors
// with pretab, and for short windows the subblock gain.
void mpegGainStretches(const MpegGranuleInfo& info, const MpegScaleFactors& sf,
                       const MpegBandTable& bands, MpegGainStretches& out);

// Where the big values' regions 1 and 2 begin (lines), before the big values' end.
void mpegRegionStarts(const MpegGranuleInfo& info, const MpegBandTable& bands, int& region1,
                      int& region2);

// |x|^(4/3) for a quantised value (any magnitude up to 8206) times its sign.
float mpegRequantisedValue(int32_t value);

// Decodes the Huffman-coded values of one granule and channel and requantises them: the
// big-value pairs by the tables of their three regions, then count1 quadruples until the
// granule's bits end at endBit or 576 values are reached. A last quadruple that goes beyond
// endBit is dropped and the reader stepped back. Writes all 576 values of spectrum (zero
// past the decoded ones) and returns the number decoded.
int decodeMpegSpectrum(MpegMainDataReader& in, std::size_t endBit, const MpegGranuleInfo& info,
                       const MpegBandTable& bands, const MpegGainStretches& gains,
                       float spectrum[576]);

} // namespace sonavix
