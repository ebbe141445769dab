#include "service/MpegHuffmanDecoder.h"

#include "service/MpegHuffmanCodes.h"

#include <algorithm>
#include <vector>

namespace sonavix {

namespace {

// A lookup table decodes a code word in one or two steps. The first step indexes the top
// kRootBits bits; an entry there is either a symbol (its value in bits 0-7, its code length
// in bits 8-12) or, with kLink set, the offset (bits 0-19) and index width (bits 20-24) of a
// second table indexed by the bits that follow.
constexpr int kRootBits = 8;
constexpr uint32_t kLink = 0x80000000u;

struct LookupTable {
    std::vector<uint32_t> entries;
    int rootBits = 0;
};

LookupTable buildLookup(const MpegHuffmanCode& code)
{
    LookupTable t;
    int count = code.size * code.size;
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, int(code.lengths[i]));
    t.rootBits = std::min(longest, kRootBits);
    int root = t.rootBits;
    // Every slot starts as an empty symbol that consumes the root bits: the codes are
    // complete, so none stays, but nothing can ever stall on one.
    t.entries.assign(std::size_t(1) << root, uint32_t(root) << 8);

    // The longest code under each root prefix sizes its second table.
    std::vector<int> subBits(std::size_t(1) << root, 0);
    for (int i = 0; i < count; ++i) {
        int len = code.lengths[i];
        if (len > root) {
            uint32_t prefix = uint32_t(code.codes[i]) >> (len - root);
            subBits[prefix] = std::max(subBits[prefix], len - root);
        }
    }
    for (std::size_t prefix = 0; prefix < subBits.size(); ++prefix)
        if (subBits[prefix] > 0) {
            std::size_t offset = t.entries.size();
            int bits = subBits[prefix];
            t.entries.resize(offset + (std::size_t(1) << bits), uint32_t(root + bits) << 8);
            t.entries[prefix] = kLink | uint32_t(bits) << 20 | uint32_t(offset);
        }
    for (int i = 0; i < count; ++i) {
        int len = code.lengths[i];
        uint32_t word = code.codes[i];
        uint32_t symbol = uint32_t(len) << 8 | uint32_t((i / code.size) << 4 | (i % code.size));
        if (len <= root) {
            uint32_t first = word << (root - len);
            for (uint32_t k = 0; k < (1u << (root - len)); ++k)
                t.entries[first + k] = symbol;
        } else {
            uint32_t prefix = word >> (len - root);
            uint32_t link = t.entries[prefix];
            int bits = int(link >> 20 & 31);
            std::size_t offset = link & 0xFFFFF;
            int rest = len - root;
            uint32_t first = (word & ((1u << rest) - 1)) << (bits - rest);
            for (uint32_t k = 0; k < (1u << (bits - rest)); ++k)
                t.entries[offset + first + k] = symbol;
        }
    }
    return t;
}

struct Lookups {
    LookupTable pairs[32];
    LookupTable quads[2];
};

const Lookups& lookups()
{
    static const Lookups all = [] {
        Lookups l;
        for (int table = 0; table < 32; ++table)
            if (mpegPairCode(table).size > 0 && (table < 17 || table == 24))
                l.pairs[table] = buildLookup(mpegPairCode(table));
        for (int table = 17; table < 24; ++table)
            l.pairs[table] = l.pairs[16];
        for (int table = 25; table < 32; ++table)
            l.pairs[table] = l.pairs[24];
        for (int table = 0; table < 2; ++table)
            l.quads[table] = buildLookup(mpegQuadCode(table));
        return l;
    }();
    return all;
}

// The symbol (bits 0-7) of the next code word, which is consumed.
inline uint32_t decodeSymbol(MpegMainDataReader& in, const LookupTable& t)
{
    uint32_t bits = in.peek();
    int root = t.rootBits;
    uint32_t entry = t.entries[bits >> (32 - root)];
    if (entry & kLink) {
        int sub = int(entry >> 20 & 31);
        entry = t.entries[(entry & 0xFFFFF) + ((bits << root) >> (32 - sub))];
    }
    in.skip(int(entry >> 8 & 31));
    return entry & 0xFF;
}

inline int32_t withSign(MpegMainDataReader& in, int32_t magnitude)
{
    if (magnitude == 0)
        return 0;
    return in.read(1) ? -magnitude : magnitude;
}

} // namespace

int decodeMpegSpectrum(MpegMainDataReader& in, std::size_t endBit, const MpegGranuleInfo& info,
                       const MpegBandTable& bands, int32_t values[576])
{
    const Lookups& l = lookups();
    int bigEnd = std::min(info.bigValues * 2, 576);
    int region1, region2;
    if (info.shortBlocks() && !info.mixedBlock) {
        region1 = 36;
        region2 = 576;
    } else {
        // region0_count (4 bits) and region1_count (3 bits) may point past the last band.
        region1 = bands.longBounds[std::min(info.region0Count + 1, 22)];
        region2 = bands.longBounds[std::min(info.region0Count + info.region1Count + 2, 22)];
    }
    int ends[3] = {std::min(region1, bigEnd), std::min(region2, bigEnd), bigEnd};

    int i = 0;
    for (int region = 0; region < 3; ++region) {
        int end = std::max(ends[region], i);
        int table = info.tableSelect[region];
        const MpegHuffmanCode& code = mpegPairCode(table);
        if (code.size == 0) {
            // Table 0 codes only zeros; tables 4 and 14 do not exist and give zeros too.
            for (; i < end; ++i)
                values[i] = 0;
            continue;
        }
        const LookupTable& t = l.pairs[table];
        int linbits = code.linbits;
        for (; i < end; i += 2) {
            uint32_t symbol = decodeSymbol(in, t);
            int32_t x = int32_t(symbol >> 4), y = int32_t(symbol & 15);
            if (linbits && x == 15)
                x += int32_t(in.read(linbits));
            values[i] = withSign(in, x);
            if (linbits && y == 15)
                y += int32_t(in.read(linbits));
            values[i + 1] = withSign(in, y);
        }
    }

    const LookupTable& quad = l.quads[info.count1Table & 1];
    while (i + 4 <= 576 && in.position() < endBit) {
        // The symbol holds v * 2 + w as its row and x * 2 + y as its column.
        uint32_t symbol = decodeSymbol(in, quad);
        const int shifts[4] = {5, 4, 1, 0};
        int32_t v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = withSign(in, int32_t(symbol >> shifts[k] & 1));
        if (in.position() > endBit) {
            // The quadruple went beyond the granule's bits: it is not part of the granule.
            in.setPosition(endBit);
            break;
        }
        for (int k = 0; k < 4; ++k)
            values[i + k] = v[k];
        i += 4;
    }
    for (int k = i; k < 576; ++k)
        values[k] = 0;
    return i;
}

} // namespace sonavix
