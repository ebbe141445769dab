#include "service/MpegScaleFactors.h"

namespace sonavix {

namespace {

constexpr uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                  {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Bands per partition, by partition table and block kind (long, short, mixed); short
// counts are band-windows.
constexpr uint8_t kPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

constexpr uint8_t kIllegalMpeg1 = 7;

void clearIllegal(MpegScaleFactors& sf, uint8_t value)
{
    for (uint8_t& v : sf.illegalLong)
        v = value;
    for (uint8_t& v : sf.illegalShort)
        v = value;
}

} // namespace

void readMpeg1ScaleFactors(MpegMainDataReader& in, const MpegGranuleInfo& info, const bool scfsi[4],
                           int granule, MpegScaleFactors& sf)
{
    int slen1 = kSlen[0][info.scalefacCompress & 15];
    int slen2 = kSlen[1][info.scalefacCompress & 15];
    clearIllegal(sf, kIllegalMpeg1);
    sf.preflag = info.preflag;
    if (info.shortBlocks()) {
        int firstShort = 0;
        if (info.mixedBlock) {
            for (int b = 0; b < 8; ++b)
                sf.longs[b] = uint8_t(in.read(slen1));
            firstShort = 3;
        }
        for (int b = firstShort; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sf.shorts[b][w] = uint8_t(in.read(b < 6 ? slen1 : slen2));
        for (int w = 0; w < 3; ++w)
            sf.shorts[12][w] = 0;
        return;
    }
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        if (granule == 1 && scfsi[group])
            continue;
        int len = group < 2 ? slen1 : slen2;
        for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b)
            sf.longs[b] = uint8_t(in.read(len));
    }
    sf.longs[21] = 0;
}

void readMpeg2ScaleFactors(MpegMainDataReader& in, const MpegGranuleInfo& info, bool intensityRight,
                           MpegScaleFactors& sf)
{
    int slen[4] = {};
    int table;
    int sfc = info.scalefacCompress;
    sf.preflag = false;
    if (!intensityRight) {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            table = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            sf.preflag = true;
            table = 2;
        }
    } else {
        int isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = isc / 36;
            slen[1] = (isc % 36) / 6;
            slen[2] = (isc % 36) % 6;
            table = 3;
        } else if (isc < 244) {
            isc -= 180;
            slen[0] = (isc & 63) >> 4;
            slen[1] = (isc & 15) >> 2;
            slen[2] = isc & 3;
            table = 4;
        } else {
            isc -= 244;
            slen[0] = isc / 3;
            slen[1] = isc % 3;
            table = 5;
        }
    }
    int kind = info.shortBlocks() ? (info.mixedBlock ? 2 : 1) : 0;

    // The values in transmission order, each with the largest value its length allows.
    uint8_t values[39] = {};
    uint8_t limits[39] = {};
    int n = 0;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kPartitions[table][kind][p]; ++k) {
            values[n] = uint8_t(in.read(slen[p]));
            limits[n] = uint8_t((1 << slen[p]) - 1);
            ++n;
        }

    // Without intensity the illegal position never matters; with it, the largest value of
    // a band's length marks the band as not intensity-coded.
    clearIllegal(sf, 0);
    n = 0;
    int firstShort = 0;
    if (kind != 1) {
        int longBands = kind == 0 ? 21 : 6;
        for (int b = 0; b < longBands; ++b, ++n) {
            sf.longs[b] = values[n];
            sf.illegalLong[b] = limits[n];
        }
        firstShort = kind == 0 ? 12 : 3;
    }
    for (int b = firstShort; b < 12; ++b)
        for (int w = 0; w < 3; ++w, ++n) {
            sf.shorts[b][w] = values[n];
            sf.illegalShort[b] = limits[n];
        }
    sf.longs[21] = 0;
    sf.illegalLong[21] = sf.illegalLong[20];
    for (int w = 0; w < 3; ++w)
        sf.shorts[12][w] = 0;
    sf.illegalShort[12] = sf.illegalShort[11];
}

} // namespace sonavix
