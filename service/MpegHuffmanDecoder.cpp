#include "service/MpegHuffmanDecoder.h"

#include "service/MpegHuffmanCodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace sonavix {

namespace {

// A lookup table decodes a code word in one or two steps. The first step indexes the top
// rootBits bits; an entry there is either a decoded word or, with kLink set, the offset
// (bits 0-19) and index width (bits 20-24) of a second table indexed by the bits that follow.
// A decoded word holds its values in bits 0-7 (a pair: x in bits 4-7, y in bits 0-3; a
// quadruple: v, w, x, y in bits 3 to 0) and the bits it takes in bits 8-12. When the code
// word and the sign bits of its non-zero values fit in the first step's index, the word has
// kSigned set, the signs in bits 16-19 (value k's sign at bit 16 + k, counting from the last
// value) and takes the sign bits too: one lookup gives the signed values. Otherwise (long
// code words, and pairs that hold an escape value followed by linbits) it takes the code word
// alone and the rest is read after it.
constexpr int kMaxRootBits = 10;
constexpr uint32_t kLink = 0x80000000u;
constexpr uint32_t kSigned = 0x8000u;

struct LookupTable {
    std::vector<uint32_t> entries;
    int rootBits = 0;
};

// How the values of a symbol sit in its word: count values of width bits, the first one
// highest; escape is the value that linbits extend (-1: none).
struct WordLayout {
    int count;
    int width;
    int escape;

    uint32_t value(uint32_t word, int k) const { return word >> (k * width) & ((1u << width) - 1); }
};

LookupTable buildLookup(const MpegHuffmanCode& code, const WordLayout& layout)
{
    LookupTable t;
    int count = code.size * code.size;
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, int(code.lengths[i]));
    t.rootBits = std::min(longest + layout.count, kMaxRootBits);
    int root = t.rootBits;
    // Every slot starts as an empty word that consumes the root bits: the codes are complete,
    // so none stays, but nothing can ever stall on one.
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
        // Row i / size above column i % size, each half of the values (quadruples: v * 2 + w
        // and x * 2 + y).
        int rowShift = layout.count / 2 * layout.width;
        uint32_t values = uint32_t((i / code.size) << rowShift | (i % code.size));
        uint32_t symbol = uint32_t(len) << 8 | values;
        if (len <= root) {
            int signs = 0;
            bool escaped = false;
            for (int k = 0; k < layout.count; ++k) {
                uint32_t v = layout.value(values, k);
                signs += v != 0;
                escaped = escaped || int(v) == layout.escape;
            }
            bool fold = !escaped && len + signs <= root;
            uint32_t first = word << (root - len);
            for (uint32_t k = 0; k < (1u << (root - len)); ++k) {
                uint32_t entry = symbol;
                if (fold) {
                    // The bits after the code word: one sign for each non-zero value in turn.
                    entry = uint32_t(len + signs) << 8 | values | kSigned;
                    int left = root - len;
                    for (int f = layout.count - 1; f >= 0; --f)
                        if (layout.value(values, f) != 0)
                            entry |= (k >> --left & 1) << (16 + f);
                }
                t.entries[first + k] = entry;
            }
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
        for (int table = 0; table < 32; ++table) {
            const MpegHuffmanCode& code = mpegPairCode(table);
            if (code.size > 0 && (table < 17 || table == 24))
                l.pairs[table] = buildLookup(code, {2, 4, code.linbits ? 15 : -1});
        }
        for (int table = 17; table < 24; ++table)
            l.pairs[table] = l.pairs[16];
        for (int table = 25; table < 32; ++table)
            l.pairs[table] = l.pairs[24];
        for (int table = 0; table < 2; ++table)
            l.quads[table] = buildLookup(mpegQuadCode(table), {4, 1, -1});
        return l;
    }();
    return all;
}

constexpr int kPowTableSize = 8192;

const float* powerTable()
{
    static const auto table = [] {
        static float t[kPowTableSize];
        for (int i = 0; i < kPowTableSize; ++i)
            t[i] = float(std::pow(double(i), 4.0 / 3.0));
        return t;
    }();
    return table;
}

// 2^(quarters / 4).
float computedQuarterPower(int quarters)
{
    static constexpr float kFraction[4] = {1.0f, 1.18920711500272106672f, 1.41421356237309504880f,
                                           1.68179283050742908606f};
    return std::ldexp(kFraction[quarters & 3], quarters >> 2);
}

// The same from a table over the quarters that side information and scale factors can make
// (down to -210 - 56 - 4 x 255, up to 45), so that the factors of a granule cost no call each.
constexpr int kLowestQuarter = -1536;
constexpr int kQuarterCount = 1536 + 64;

inline float quarterPower(int quarters)
{
    static const std::array<float, kQuarterCount> table = [] {
        std::array<float, kQuarterCount> t;
        for (int i = 0; i < kQuarterCount; ++i)
            t[i] = computedQuarterPower(kLowestQuarter + i);
        return t;
    }();
    unsigned index = unsigned(quarters - kLowestQuarter);
    return index < unsigned(kQuarterCount) ? table[index] : computedQuarterPower(quarters);
}

// The reader's next bits kept in a register between fields: a field is taken by a shift, and
// the register is loaded again only when fewer bits remain in it than the next step needs.
class BitCache {
public:
    explicit BitCache(MpegMainDataReader& in) : in_(in), position_(in.position()) { load(); }

    // At least n (up to 57) valid bits at the top of rest().
    void ensure(int n)
    {
        if (valid_ < n)
            load();
    }
    uint64_t rest() const { return cache_; }
    void take(int n)
    {
        cache_ <<= n;
        valid_ -= n;
        position_ += std::size_t(n);
    }
    uint32_t read(int n)
    {
        uint32_t v = uint32_t(cache_ >> (64 - n));
        take(n);
        return v;
    }
    std::size_t position() const { return position_; }
    // Hands the position back to the reader.
    void finish() { in_.setPosition(position_); }

private:
    void load()
    {
        in_.setPosition(position_);
        cache_ = in_.peekWide();
        valid_ = 64 - int(position_ & 7);
    }

    MpegMainDataReader& in_;
    std::size_t position_;
    uint64_t cache_ = 0;
    int valid_ = 0;
};

// The word of the next code word, which is taken (with its signs when it has kSigned).
inline uint32_t decodeWord(BitCache& bits, const LookupTable& t)
{
    uint64_t rest = bits.rest();
    int root = t.rootBits;
    uint32_t entry = t.entries[rest >> (64 - root)];
    if (entry & kLink) {
        int sub = int(entry >> 20 & 31);
        entry = t.entries[(entry & 0xFFFFF) + ((rest << root) >> (64 - sub))];
    }
    bits.take(int(entry >> 8 & 31));
    return entry;
}

// magnitude with its sign bit set when sign is 1.
inline float signedBy(float magnitude, uint32_t sign)
{
    uint32_t word;
    std::memcpy(&word, &magnitude, 4);
    word ^= sign << 31;
    std::memcpy(&magnitude, &word, 4);
    return magnitude;
}

// A pair's word without kSigned made whole: the sign bits that follow its non-zero values are
// read, x's first.
inline uint32_t readPairSigns(BitCache& bits, uint32_t word)
{
    for (int k = 1; k >= 0; --k) {
        uint32_t present = (word >> (4 * k) & 15) != 0;
        uint32_t sign = uint32_t(bits.rest() >> 63) & present;
        bits.take(int(present));
        word |= sign << (16 + k);
    }
    return word | kSigned;
}

} // namespace

float mpegRequantisedValue(int32_t value)
{
    int32_t magnitude = value < 0 ? -value : value;
    // A 13-bit linbits extension reaches 8206, past the table.
    float p = magnitude < kPowTableSize ? powerTable()[magnitude]
                                        : float(std::pow(double(magnitude), 4.0 / 3.0));
    return value < 0 ? -p : p;
}

void mpegGainStretches(const MpegGranuleInfo& info, const MpegScaleFactors& sf,
                       const MpegBandTable& bands, MpegGainStretches& out)
{
    int base = info.globalGain - 210;
    int step = 2 * (1 + info.scalefacScale);
    int n = 0;
    bool shortBlocks = info.shortBlocks();
    int longEnd = shortBlocks ? (info.mixedBlock ? 36 : 0) : 576;
    for (int b = 0; b < 22 && bands.longBounds[b] < longEnd; ++b) {
        int scale = sf.longs[b] + (sf.preflag ? kMpegPretab[b] : 0);
        out.end[n] = uint16_t(std::min<int>(bands.longBounds[b + 1], longEnd));
        out.gain[n++] = quarterPower(base - step * scale);
    }
    if (shortBlocks)
        for (int b = info.mixedBlock ? 3 : 0; b < 13; ++b) {
            int start = 3 * bands.shortBounds[b];
            int width = bands.shortBounds[b + 1] - bands.shortBounds[b];
            for (int w = 0; w < 3; ++w) {
                out.end[n] = uint16_t(start + (w + 1) * width);
                out.gain[n++] =
                    quarterPower(base - 8 * info.subblockGain[w] - step * sf.shorts[b][w]);
            }
        }
    out.count = n;
}

void mpegRegionStarts(const MpegGranuleInfo& info, const MpegBandTable& bands, int& region1,
                      int& region2)
{
    if (info.shortBlocks()) {
        // Short and mixed blocks: region 1 begins at line 36 at every rate. (Counting
        // region0_count + 1 long bands would say the same for MPEG-1 but 54 at the lower rates,
        // where a mixed block's long part ends at 36 too.)
        region1 = 36;
        region2 = 576;
        return;
    }
    // region0_count (4 bits) and region1_count (3 bits) may point past the last band.
    region1 = bands.longBounds[std::min(info.region0Count + 1, 22)];
    region2 = bands.longBounds[std::min(info.region0Count + info.region1Count + 2, 22)];
}

int decodeMpegSpectrum(MpegMainDataReader& in, std::size_t endBit, const MpegGranuleInfo& info,
                       const MpegBandTable& bands, const MpegGainStretches& gains,
                       float spectrum[576])
{
    const Lookups& l = lookups();
    const float* pow43 = powerTable();
    int bigEnd = std::min(info.bigValues * 2, 576);
    int region1, region2;
    mpegRegionStarts(info, bands, region1, region2);
    int ends[3] = {std::min(region1, bigEnd), std::min(region2, bigEnd), bigEnd};

    // Lines and their factor: the stretches cover all 576 lines and end on even lines.
    int stretch = 0;
    int stretchEnd = gains.count > 0 ? gains.end[0] : 576;
    float gain = gains.count > 0 ? gains.gain[0] : 0.0f;
    auto nextStretch = [&](int line) {
        while (line >= stretchEnd) {
            if (++stretch < gains.count) {
                stretchEnd = gains.end[stretch];
                gain = gains.gain[stretch];
            } else {
                stretchEnd = 576;
                gain = 0.0f;
            }
        }
    };

    int i = 0;
    BitCache bits(in);
    for (int region = 0; region < 3; ++region) {
        int end = std::max(ends[region], i);
        int table = info.tableSelect[region];
        const MpegHuffmanCode& code = mpegPairCode(table);
        if (code.size == 0) {
            // Table 0 codes only zeros; tables 4 and 14 do not exist and give zeros too.
            for (; i < end; ++i)
                spectrum[i] = 0.0f;
            continue;
        }
        const LookupTable& t = l.pairs[table];
        int linbits = code.linbits;
        if (linbits) {
            for (; i < end; i += 2) {
                if (i >= stretchEnd)
                    nextStretch(i);
                bits.ensure(48); // a code, two extensions and two signs
                uint32_t word = decodeWord(bits, t);
                uint32_t x = word >> 4 & 15, y = word & 15;
                if (word & kSigned) {
                    spectrum[i] = signedBy(pow43[x] * gain, word >> 17 & 1);
                    spectrum[i + 1] = signedBy(pow43[y] * gain, word >> 16 & 1);
                    continue;
                }
                float fx = 0.0f, fy = 0.0f;
                if (x == 15)
                    x += bits.read(linbits);
                if (x)
                    fx = signedBy(
                        (x < kPowTableSize ? pow43[x] : mpegRequantisedValue(int32_t(x))) * gain,
                        bits.read(1));
                if (y == 15)
                    y += bits.read(linbits);
                if (y)
                    fy = signedBy(
                        (y < kPowTableSize ? pow43[y] : mpegRequantisedValue(int32_t(y))) * gain,
                        bits.read(1));
                spectrum[i] = fx;
                spectrum[i + 1] = fy;
            }
        } else {
            for (; i < end; i += 2) {
                if (i >= stretchEnd)
                    nextStretch(i);
                bits.ensure(21); // a code of up to 19 bits and two signs
                uint32_t word = decodeWord(bits, t);
                if (!(word & kSigned))
                    word = readPairSigns(bits, word);
                spectrum[i] = signedBy(pow43[word >> 4 & 15] * gain, word >> 17 & 1);
                spectrum[i + 1] = signedBy(pow43[word & 15] * gain, word >> 16 & 1);
            }
        }
    }

    // Every quadruple's code word (up to 6 bits) and its four signs fit in the first step.
    const LookupTable& quad = l.quads[info.count1Table & 1];
    while (i + 4 <= 576 && bits.position() < endBit) {
        bits.ensure(10);
        uint32_t word = decodeWord(bits, quad);
        if (bits.position() > endBit)
            break; // the quadruple went beyond the granule's bits: not part of it
        if (i + 4 <= stretchEnd) {
            for (int k = 0; k < 4; ++k)
                spectrum[i + k] = signedBy(gain * float(word >> (3 - k) & 1), word >> (19 - k) & 1);
        } else {
            for (int k = 0; k < 4; ++k) {
                if (i + k >= stretchEnd)
                    nextStretch(i + k);
                spectrum[i + k] = signedBy(gain * float(word >> (3 - k) & 1), word >> (19 - k) & 1);
            }
        }
        i += 4;
    }
    bits.finish();
    if (in.position() > endBit)
        in.setPosition(endBit);
    for (int k = i; k < 576; ++k)
        spectrum[k] = 0.0f;
    return i;
}

} // namespace sonavix
