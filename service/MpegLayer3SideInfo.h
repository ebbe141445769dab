#pragma once

#include "service/MpegBitReader.h"
#include "service/MpegHeader.h"

namespace sonavix {

// The side information of one granule and channel.
struct MpegGranuleInfo {
    int part23Length = 0; // bits of scale factors and Huffman data
    int bigValues = 0;    // pairs, at most 288 (576 values)
    int globalGain = 0;
    int scalefacCompress = 0;
    bool windowSwitching = false;
    int blockType = 0; // 0 normal, 1 start, 2 short, 3 stop
    bool mixedBlock = false;
    int tableSelect[3] = {};
    int subblockGain[3] = {};
    int region0Count = 0;
    int region1Count = 0;
    bool preflag = false;
    int scalefacScale = 0;
    int count1Table = 0;

    bool shortBlocks() const { return windowSwitching && blockType == 2; }
};

struct MpegSideInfo {
    int mainDataBegin = 0; // bytes of this frame's main data held by earlier frames
    int privateBits = 0;
    bool scfsi[2][4] = {}; // MPEG-1: granule 1 reuses granule 0's scale factors per group
    MpegGranuleInfo granule[2][2];
};

// Reads the side information of a Layer III frame (MPEG-1, or the single-granule form of
// the lower sampling rates) that follows the header and CRC word. big_values above 288 are
// lowered to 288. A window switch with block type 0, which the format forbids, ends the
// reading: that granule and every later one in the frame stay empty (silent). False when
// the side information is cut short.
bool readMpegSideInfo(MpegBitReader& in, const MpegHeader& header, MpegSideInfo& info);

} // namespace sonavix
