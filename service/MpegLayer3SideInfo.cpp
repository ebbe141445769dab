#include "service/MpegLayer3SideInfo.h"

#include <algorithm>

namespace sonavix {

bool readMpegSideInfo(MpegBitReader& in, const MpegHeader& header, MpegSideInfo& info)
{
    info = MpegSideInfo();
    bool mpeg1 = header.version == 1;
    int channels = header.channels();
    int granules = mpeg1 ? 2 : 1;
    if (mpeg1) {
        info.mainDataBegin = int(in.read(9));
        info.privateBits = int(in.read(channels == 1 ? 5 : 3));
        for (int ch = 0; ch < channels; ++ch)
            for (int group = 0; group < 4; ++group)
                info.scfsi[ch][group] = in.read(1) != 0;
    } else {
        info.mainDataBegin = int(in.read(8));
        info.privateBits = int(in.read(channels == 1 ? 1 : 2));
    }
    for (int gr = 0; gr < granules; ++gr)
        for (int ch = 0; ch < channels; ++ch) {
            MpegGranuleInfo& g = info.granule[gr][ch];
            g.part23Length = int(in.read(12));
            g.bigValues = std::min(int(in.read(9)), 288);
            g.globalGain = int(in.read(8));
            g.scalefacCompress = int(in.read(mpeg1 ? 4 : 9));
            g.windowSwitching = in.read(1) != 0;
            if (g.windowSwitching) {
                g.blockType = int(in.read(2));
                if (g.blockType == 0) {
                    g = MpegGranuleInfo();
                    return !in.overrun();
                }
                g.mixedBlock = in.read(1) != 0;
                for (int r = 0; r < 2; ++r)
                    g.tableSelect[r] = int(in.read(5));
                for (int w = 0; w < 3; ++w)
                    g.subblockGain[w] = int(in.read(3));
                g.region0Count = g.shortBlocks() && !g.mixedBlock ? 8 : 7;
                // Region 2 is empty: regions 0 and 1 cover all big values.
                g.region1Count = 20 - g.region0Count;
            } else {
                for (int r = 0; r < 3; ++r)
                    g.tableSelect[r] = int(in.read(5));
                g.region0Count = int(in.read(4));
                g.region1Count = int(in.read(3));
            }
            if (mpeg1)
                g.preflag = in.read(1) != 0;
            g.scalefacScale = int(in.read(1));
            g.count1Table = int(in.read(1));
        }
    return !in.overrun();
}

} // namespace sonavix
