#pragma once

#include "service/MpegLayer3SideInfo.h"
#include "service/MpegLayer3Tables.h"
#include "service/MpegMainDataReader.h"

#include <cstddef>
#include <cstdint>

namespace sonavix {

// Decodes the Huffman-coded values of one granule and channel: the big-value pairs by the
// tables of their three regions, then count1 quadruples until the granule's bits end at
// endBit or 576 values are reached. A last quadruple that goes beyond endBit is dropped and
// the reader stepped back. Writes all 576 values (zero past the decoded ones) and returns
// the number decoded. Each magnitude is at most 15 + 2^13 - 1.
int decodeMpegSpectrum(MpegMainDataReader& in, std::size_t endBit, const MpegGranuleInfo& info,
                       const MpegBandTable& bands, int32_t values[576]);

} // namespace sonavix
