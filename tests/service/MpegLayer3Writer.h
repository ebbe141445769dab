#pragma once

// A test-side Layer III stream writer: frames of random granules that use every block kind,
// scale factors with scfsi and the partitions of the lower rates, every Huffman table and
// both count1 tables, mid/side and intensity stereo, and the bit reservoir.

#include "service/MpegHuffmanCodes.h"
#include "service/MpegHuffmanDecoder.h"
#include "service/MpegLayer3SideInfo.h"
#include "service/MpegLayer3Tables.h"
#include "tests/service/MpegTestStreams.h"

#include <random>
#include <vector>

namespace sonavix::test {

struct Layer3Options {
    bool mixedBlocks = true; // allow mixed short blocks
    bool shortBlocks = true; // allow short, start and stop blocks
    int maxPairs = 80;       // big-value pairs per granule, at most
    int minGlobalGain = 110;
    int maxGlobalGain = 150;
    bool escapes = true; // allow the tables whose values linbits extend
    // Intensity positions over their whole range, with the values that mark a band as not
    // intensity-coded: 7 in MPEG-1, and at the lower rates the largest value of the band's
    // length (which makes a band of length 0 such a band).
    bool everyPosition = false;
};

class Layer3Writer {
public:
    Layer3Writer(const FrameDraft& draft, unsigned seed, Layer3Options options = {})
        : spec_(draft), header_(draft.header()), rng_(seed), options_(options)
    {
    }

    // count frames, each with as much main data of its own as fits and, when the frame
    // before left room, main data that begins there.
    std::vector<uint8_t> stream(int count)
    {
        frames_.clear();
        freeTail_ = 0;
        for (int i = 0; i < count; ++i)
            frames_.push_back(frame());
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& f : frames_)
            out = out + f;
        return out;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool mpeg1() const { return header_.version == 1; }
    int granules() const { return mpeg1() ? 2 : 1; }
    bool intensityRight(int ch) const
    {
        return ch == 1 && header_.mode == MpegHeader::kJointStereo && (header_.modeExtension & 1);
    }

    static int maxValue(int table)
    {
        const MpegHuffmanCode& c = mpegPairCode(table);
        if (c.size == 0)
            return 0;
        return c.linbits ? 15 + (1 << c.linbits) - 1 : c.size - 1;
    }

    int randomTable()
    {
        static const int tables[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        return tables[pick(0, options_.escapes ? 29 : 13)];
    }

    // A value of the table's range, mostly small.
    int randomValue(int table)
    {
        int top = maxValue(table);
        if (top == 0)
            return 0;
        int v = pick(0, 3) == 0 ? pick(0, top) : pick(0, std::min(top, 4));
        return pick(0, 1) ? -v : v;
    }

    void granuleInfo(MpegGranuleInfo& g)
    {
        g = MpegGranuleInfo();
        g.globalGain = pick(options_.minGlobalGain, options_.maxGlobalGain);
        g.scalefacScale = pick(0, 1);
        g.count1Table = pick(0, 1);
        g.scalefacCompress = mpeg1() ? pick(0, 15) : pick(0, 511);
        int kind = options_.shortBlocks ? pick(0, 5) : 0;
        if (kind >= 2) {
            g.windowSwitching = true;
            g.blockType = kind == 2 ? 1 : kind == 3 ? 3 : 2;
            g.mixedBlock = kind == 5 && options_.mixedBlocks;
            for (int& s : g.subblockGain)
                s = pick(0, 2);
            g.region0Count = g.shortBlocks() && !g.mixedBlock ? 8 : 7;
            g.region1Count = 20 - g.region0Count;
        } else {
            g.region0Count = pick(0, 15);
            g.region1Count = pick(0, 7);
        }
        for (int& t : g.tableSelect)
            t = randomTable();
        if (g.windowSwitching)
            g.tableSelect[2] = 0; // not sent: region 2 is empty
        g.preflag = mpeg1() && pick(0, 1);
        g.bigValues = pick(0, options_.maxPairs);
    }

    // Scale-factor lengths, per band slot in transmission order.
    std::vector<int> scaleLengths(const MpegGranuleInfo& g, int ch, int gr, const bool scfsi[4])
    {
        std::vector<int> lengths;
        if (mpeg1()) {
            static const int slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                            {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
            int s1 = slen[0][g.scalefacCompress], s2 = slen[1][g.scalefacCompress];
            if (g.shortBlocks()) {
                if (g.mixedBlock)
                    lengths.insert(lengths.end(), 8, s1);
                lengths.insert(lengths.end(), g.mixedBlock ? 9 : 18, s1);
                lengths.insert(lengths.end(), 18, s2);
            } else {
                const int groups[4] = {6, 5, 5, 5};
                for (int i = 0; i < 4; ++i)
                    if (!(gr == 1 && scfsi[i]))
                        lengths.insert(lengths.end(), groups[i], i < 2 ? s1 : s2);
            }
            return lengths;
        }
        static const int parts[6][3][4] = {{{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
                                           {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
                                           {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
                                           {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
                                           {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
                                           {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};
        int s[4] = {}, table;
        int sfc = g.scalefacCompress;
        if (!intensityRight(ch)) {
            if (sfc < 400) {
                s[0] = (sfc >> 4) / 5, s[1] = (sfc >> 4) % 5, s[2] = (sfc & 15) >> 2,
                s[3] = sfc & 3;
                table = 0;
            } else if (sfc < 500) {
                sfc -= 400;
                s[0] = (sfc >> 2) / 5, s[1] = (sfc >> 2) % 5, s[2] = sfc & 3;
                table = 1;
            } else {
                sfc -= 500;
                s[0] = sfc / 3, s[1] = sfc % 3;
                table = 2;
            }
        } else {
            int isc = sfc >> 1;
            if (isc < 180) {
                s[0] = isc / 36, s[1] = (isc % 36) / 6, s[2] = isc % 6;
                table = 3;
            } else if (isc < 244) {
                isc -= 180;
                s[0] = (isc & 63) >> 4, s[1] = (isc & 15) >> 2, s[2] = isc & 3;
                table = 4;
            } else {
                isc -= 244;
                s[0] = isc / 3, s[1] = isc % 3;
                table = 5;
            }
        }
        int kind = g.shortBlocks() ? (g.mixedBlock ? 2 : 1) : 0;
        for (int p = 0; p < 4; ++p)
            lengths.insert(lengths.end(), parts[table][kind][p], s[p]);
        return lengths;
    }

    // A random scale factor of a length. Unless every position is asked for, intensity
    // positions avoid the values whose meaning differs between readings of the format (7, and
    // the largest of the length).
    int scaleValue(int length, int ch)
    {
        if (length == 0)
            return 0;
        int top = (1 << length) - 1;
        if (intensityRight(ch)) {
            if (!options_.everyPosition)
                return pick(0, std::min(top - 1, 6));
            // MPEG-1 positions end at 7; larger values mean nothing.
            return pick(0, mpeg1() ? std::min(top, 7) : top);
        }
        return pick(0, top);
    }

    void writeValues(BitWriter& w, const MpegGranuleInfo& g, const std::vector<int>& v,
                     int count1End)
    {
        const MpegBandTable& bands = mpegBandTable(header_.sampleRateIndex + (mpeg1() ? 3 : 0));
        int bigEnd = g.bigValues * 2;
        int r1, r2;
        mpegRegionStarts(g, bands, r1, r2);
        for (int i = 0; i < bigEnd; i += 2) {
            int table = g.tableSelect[i < r1 ? 0 : i < r2 ? 1 : 2];
            const MpegHuffmanCode& c = mpegPairCode(table);
            if (c.size == 0)
                continue;
            int x = std::abs(v[i]), y = std::abs(v[i + 1]);
            int cx = std::min(x, 15), cy = std::min(y, 15);
            int index = cx * c.size + cy;
            w.put(c.codes[index], c.lengths[index]);
            if (c.linbits && cx == 15)
                w.put(uint32_t(x - 15), c.linbits);
            if (x)
                w.put(v[i] < 0, 1);
            if (c.linbits && cy == 15)
                w.put(uint32_t(y - 15), c.linbits);
            if (y)
                w.put(v[i + 1] < 0, 1);
        }
        const MpegHuffmanCode& q = mpegQuadCode(g.count1Table);
        for (int i = bigEnd; i < count1End; i += 4) {
            int index = 0;
            for (int k = 0; k < 4; ++k)
                index = index * 2 + (v[i + k] != 0);
            w.put(q.codes[index], q.lengths[index]);
            for (int k = 0; k < 4; ++k)
                if (v[i + k])
                    w.put(v[i + k] < 0, 1);
        }
    }

    // One granule and channel's main data; sets part2_3_length.
    BitWriter granuleData(MpegGranuleInfo& g, int ch, int gr, const bool scfsi[4])
    {
        BitWriter w;
        for (int length : scaleLengths(g, ch, gr, scfsi))
            w.put(uint32_t(scaleValue(length, ch)), length);
        const MpegBandTable& bands = mpegBandTable(header_.sampleRateIndex + (mpeg1() ? 3 : 0));
        std::vector<int> v(576, 0);
        int bigEnd = g.bigValues * 2;
        int r1, r2;
        mpegRegionStarts(g, bands, r1, r2);
        for (int i = 0; i < bigEnd; ++i)
            v[i] = randomValue(g.tableSelect[i < r1 ? 0 : i < r2 ? 1 : 2]);
        int quads = std::min(pick(0, 30), (576 - bigEnd) / 4);
        int count1End = bigEnd + 4 * quads;
        for (int i = bigEnd; i < count1End; ++i)
            v[i] = pick(-1, 1);
        writeValues(w, g, v, count1End);
        g.part23Length = int(w.bits());
        return w;
    }

    std::vector<uint8_t> frame()
    {
        int channels = spec_.channels();
        MpegSideInfo side;
        std::vector<uint8_t> main;
        int capacity = header_.mainDataBytes;
        int begin = std::min(freeTail_, mpeg1() ? 511 : 255);
        for (int attempt = 0;; ++attempt) {
            side = MpegSideInfo();
            BitWriter data;
            for (int gr = 0; gr < granules(); ++gr)
                for (int ch = 0; ch < channels; ++ch) {
                    granuleInfo(side.granule[gr][ch]);
                    if (attempt > 20)
                        side.granule[gr][ch].bigValues = 0;
                }
            // Joint stereo combines the channels line by line: both use the same blocks.
            if (header_.mode == MpegHeader::kJointStereo)
                for (int gr = 0; gr < granules(); ++gr) {
                    const MpegGranuleInfo& left = side.granule[gr][0];
                    MpegGranuleInfo& right = side.granule[gr][1];
                    right.windowSwitching = left.windowSwitching;
                    right.blockType = left.blockType;
                    right.mixedBlock = left.mixedBlock;
                    right.region0Count = left.region0Count;
                    right.region1Count = left.region1Count;
                    right.tableSelect[2] = left.windowSwitching ? 0 : right.tableSelect[2];
                    // At the lower rates a band of length 0 has only the position 0, which
                    // readings of the format take as legal or as not intensity-coded: avoided.
                    const bool none[4] = {};
                    while (!mpeg1() && intensityRight(1) && !options_.everyPosition) {
                        std::vector<int> lengths = scaleLengths(right, 1, gr, none);
                        if (*std::min_element(lengths.begin(), lengths.end()) > 0)
                            break;
                        right.scalefacCompress = pick(0, 511);
                    }
                }
            // Granule 1 may reuse scale factors only when neither granule has short blocks.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 4; ++i)
                    side.scfsi[ch][i] = mpeg1() && !side.granule[0][ch].shortBlocks() &&
                                        !side.granule[1][ch].shortBlocks() && pick(0, 1);
            for (int gr = 0; gr < granules(); ++gr)
                for (int ch = 0; ch < channels; ++ch) {
                    BitWriter part = granuleData(side.granule[gr][ch], ch, gr, side.scfsi[ch]);
                    for (std::size_t b = 0; b < part.bits(); ++b)
                        data.put((part.bytes()[b / 8] >> (7 - b % 8)) & 1, 1);
                }
            main = data.bytes();
            if (int(main.size()) <= begin + capacity)
                break;
        }
        // The data begins in the room the frames before left, as far back as allowed.
        int fromEarlier = std::min(begin, int(main.size()));
        side.mainDataBegin = fromEarlier;
        for (int i = 0; i < fromEarlier; ++i) {
            std::vector<uint8_t>& last = frames_.back();
            last[last.size() - std::size_t(fromEarlier - i)] = main[std::size_t(i)];
        }

        BitWriter w;
        w.put(spec_.word(), 32);
        if (spec_.crc)
            w.put(0, 16);
        w.put(uint32_t(side.mainDataBegin), mpeg1() ? 9 : 8);
        w.put(uint32_t(side.privateBits),
              mpeg1() ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        if (mpeg1())
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 4; ++i)
                    w.put(side.scfsi[ch][i], 1);
        for (int gr = 0; gr < granules(); ++gr)
            for (int ch = 0; ch < channels; ++ch) {
                const MpegGranuleInfo& g = side.granule[gr][ch];
                w.put(uint32_t(g.part23Length), 12);
                w.put(uint32_t(g.bigValues), 9);
                w.put(uint32_t(g.globalGain), 8);
                w.put(uint32_t(g.scalefacCompress), mpeg1() ? 4 : 9);
                w.put(g.windowSwitching, 1);
                if (g.windowSwitching) {
                    w.put(uint32_t(g.blockType), 2);
                    w.put(g.mixedBlock, 1);
                    w.put(uint32_t(g.tableSelect[0]), 5);
                    w.put(uint32_t(g.tableSelect[1]), 5);
                    for (int s : g.subblockGain)
                        w.put(uint32_t(s), 3);
                } else {
                    for (int t : g.tableSelect)
                        w.put(uint32_t(t), 5);
                    w.put(uint32_t(g.region0Count), 4);
                    w.put(uint32_t(g.region1Count), 3);
                }
                if (mpeg1())
                    w.put(g.preflag, 1);
                w.put(uint32_t(g.scalefacScale), 1);
                w.put(uint32_t(g.count1Table), 1);
            }
        std::vector<uint8_t> bytes = w.bytes();
        bytes.insert(bytes.end(), main.begin() + fromEarlier, main.end());
        std::size_t size = std::size_t(header_.frameBytes + 4);
        freeTail_ = int(size - bytes.size());
        bytes.resize(size, 0);
        return bytes;
    }

    FrameDraft spec_;
    MpegHeader header_;
    std::mt19937 rng_;
    Layer3Options options_;
    int freeTail_ = 0; // unused bytes at the end of the last frame
    std::vector<std::vector<uint8_t>> frames_;
};

} // namespace sonavix::test
