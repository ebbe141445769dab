#include "service/MpegLayer12.h"

#include "service/MpegBitReader.h"
#include "service/MpegCrc.h"
#include "service/MpegSynthesis.h"

#include <cmath>

namespace sonavix {

namespace {

// A quantisation class of Layer II (and, by its bits, of Layer I): a sample of code v is
// requantised as step * v + offset, the standard's C * (v * 2^(1 - bits) - 1 + D).
struct QuantClass {
    int levels;
    int codeBits; // bits of one codeword (of a grouped triple for 3, 5 and 9 levels)
    bool grouped;
    double step;
    double offset;
};

QuantClass makeClass(int levels, int codeBits, bool grouped)
{
    int bits = grouped ? (levels == 3 ? 2 : levels == 5 ? 3 : 4) : codeBits;
    double c = std::ldexp(1.0, bits) / levels;
    double d = grouped ? 0.5 : std::ldexp(1.0, 1 - bits);
    return {levels, codeBits, grouped, c * std::ldexp(1.0, 1 - bits), c * (d - 1.0)};
}

// One row of an allocation table: the field's bits and the class each allocation selects.
struct AllocationRow {
    int bits;
    uint8_t classes[16];
};

constexpr AllocationRow kRowHigh = {4, {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
constexpr AllocationRow kRowMid = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}};
constexpr AllocationRow kRowLow = {3, {0, 1, 2, 3, 4, 5, 6, 17}};
constexpr AllocationRow kRowTop = {2, {0, 1, 2, 17}};
constexpr AllocationRow kRowNarrowHigh = {4,
                                          {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
constexpr AllocationRow kRowNarrowLow = {3, {0, 1, 2, 4, 5, 6, 7, 8}};
constexpr AllocationRow kRowLsfHigh = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
constexpr AllocationRow kRowLsfTop = {2, {0, 1, 2, 4}};

struct Tables {
    QuantClass classes[18];
    // Layer I by allocation: the class of allocation + 1 bits; allocation 15 is silent.
    QuantClass layer1[16];
    float scalefactors[64];
    // Grouped triples, already requantised, by codeword: 3, 5 and 9 levels.
    float ungroup3[32][3];
    float ungroup5[128][3];
    float ungroup9[1024][3];
    // Rows by subband: MPEG-1 with 8, 12, 27 and 30 subbands, and MPEG-2.
    const AllocationRow* narrow8[30];
    const AllocationRow* narrow12[30];
    const AllocationRow* wide27[30];
    const AllocationRow* wide30[30];
    const AllocationRow* lsf[30];
};

template <int N> void fillUngroup(float (&table)[N][3], const QuantClass& q)
{
    int levels = q.levels;
    for (int code = 0; code < N; ++code) {
        bool valid = code < levels * levels * levels;
        int rest = code;
        for (int i = 0; i < 3; ++i) {
            // Codewords no encoder writes (past levels^3) are silent.
            table[code][i] = valid ? float(q.step * (rest % levels) + q.offset) : 0.0f;
            rest /= levels;
        }
    }
}

Tables makeTables()
{
    Tables t{};
    t.classes[0] = {0, 0, false, 0.0, 0.0};
    t.classes[1] = makeClass(3, 5, true);
    t.classes[2] = makeClass(5, 7, true);
    t.classes[3] = makeClass(7, 3, false);
    t.classes[4] = makeClass(9, 10, true);
    for (int i = 5; i <= 17; ++i) {
        int bits = i - 1; // 15 levels in 4 bits up to 65535 in 16
        t.classes[i] = makeClass((1 << bits) - 1, bits, false);
    }
    t.layer1[0] = t.classes[0];
    for (int a = 1; a < 15; ++a)
        t.layer1[a] = makeClass((1 << (a + 1)) - 1, a + 1, false);
    t.layer1[15] = {0, 16, false, 0.0, 0.0};
    for (int i = 0; i < 63; ++i)
        t.scalefactors[i] = float(std::exp2(1.0 - i / 3.0));
    t.scalefactors[63] = 0.0f; // not a valid index
    fillUngroup(t.ungroup3, t.classes[1]);
    fillUngroup(t.ungroup5, t.classes[2]);
    fillUngroup(t.ungroup9, t.classes[4]);
    for (int sb = 0; sb < 30; ++sb) {
        const AllocationRow* wide = sb < 3    ? &kRowHigh
                                    : sb < 11 ? &kRowMid
                                    : sb < 23 ? &kRowLow
                                              : &kRowTop;
        t.wide27[sb] = wide;
        t.wide30[sb] = wide;
        t.narrow8[sb] = sb < 2 ? &kRowNarrowHigh : &kRowNarrowLow;
        t.narrow12[sb] = t.narrow8[sb];
        t.lsf[sb] = sb < 4 ? &kRowLsfHigh : sb < 11 ? &kRowNarrowLow : &kRowLsfTop;
    }
    return t;
}

const Tables& tables()
{
    static const Tables t = makeTables();
    return t;
}

const AllocationRow* const* allocationRows(const MpegHeader& h)
{
    const Tables& t = tables();
    if (h.version == 0)
        return t.lsf;
    switch (h.subbands) {
    case 8:
        return t.narrow8;
    case 12:
        return t.narrow12;
    case 27:
        return t.wide27;
    default:
        return t.wide30;
    }
}

} // namespace

MpegLayer12::MpegLayer12(MpegSynthesis& filter0, MpegSynthesis* filter1)
    : filters_{&filter0, filter1}
{
    tables();
}

bool MpegLayer12::decodeFrame(const MpegFrame& frame)
{
    return frame.header.layer == 1 ? decodeLayer1(frame) : decodeLayer2(frame);
}

bool MpegLayer12::crcMatches(const MpegFrame& frame, uint32_t crcWord, std::size_t end) const
{
    // Protected: the header's last 16 bits and the side information up to end.
    MpegCrc crc;
    crc.update(frame.header.word & 0xFFFF, 16);
    crc.update(frame.data, 16, end);
    return crc.value() == crcWord;
}

bool MpegLayer12::decodeLayer1(const MpegFrame& frame)
{
    const Tables& t = tables();
    const MpegHeader& h = frame.header;
    int channels = filters_[1] ? h.channels() : 1;
    int bound = h.mode == MpegHeader::kJointStereo ? h.bound : 32;
    MpegBitReader bits(frame.data, std::size_t(frame.size));
    uint32_t crcWord = h.hasCrc ? bits.read(16) : 0;

    for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
            for (int ch = 0; ch < channels; ++ch)
                allocation_[ch][sb] = uint8_t(bits.read(4));
        } else {
            allocation_[0][sb] = allocation_[1][sb] = uint8_t(bits.read(4));
        }
    }
    if (bits.overrun() || (h.hasCrc && !crcMatches(frame, crcWord, bits.position())))
        return false;

    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            scalefactors_[ch][0][sb] = allocation_[ch][sb] ? t.scalefactors[bits.read(6)] : 0.0f;

    for (int slot = 0; slot < 12; ++slot) {
        for (int sb = 0; sb < 32; ++sb) {
            if (sb < bound) {
                for (int ch = 0; ch < channels; ++ch) {
                    const QuantClass& q = t.layer1[allocation_[ch][sb]];
                    double value = q.codeBits ? q.step * bits.read(q.codeBits) + q.offset : 0.0;
                    samples_[ch][slot][sb] = float(value * scalefactors_[ch][0][sb]);
                }
            } else {
                // Intensity stereo: one sample, scaled for each channel by its own factor.
                const QuantClass& q = t.layer1[allocation_[0][sb]];
                double value = q.codeBits ? q.step * bits.read(q.codeBits) + q.offset : 0.0;
                for (int ch = 0; ch < channels; ++ch)
                    samples_[ch][slot][sb] = float(value * scalefactors_[ch][0][sb]);
            }
        }
    }
    if (bits.overrun())
        return false;
    synthesize(12, channels);
    return true;
}

bool MpegLayer12::decodeLayer2(const MpegFrame& frame)
{
    const Tables& t = tables();
    const MpegHeader& h = frame.header;
    const AllocationRow* const* rows = allocationRows(h);
    int channels = filters_[1] ? h.channels() : 1;
    int subbands = h.subbands;
    int bound = h.mode == MpegHeader::kJointStereo ? h.bound : subbands;
    MpegBitReader bits(frame.data, std::size_t(frame.size));
    uint32_t crcWord = h.hasCrc ? bits.read(16) : 0;

    for (int sb = 0; sb < subbands; ++sb) {
        if (sb < bound) {
            for (int ch = 0; ch < channels; ++ch)
                allocation_[ch][sb] = uint8_t(bits.read(rows[sb]->bits));
        } else {
            allocation_[0][sb] = allocation_[1][sb] = uint8_t(bits.read(rows[sb]->bits));
        }
    }
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            selection_[ch][sb] = allocation_[ch][sb] ? uint8_t(bits.read(2)) : 0;
    if (bits.overrun() || (h.hasCrc && !crcMatches(frame, crcWord, bits.position())))
        return false;

    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            float& part1 = scalefactors_[ch][0][sb];
            float& part2 = scalefactors_[ch][1][sb];
            float& part3 = scalefactors_[ch][2][sb];
            if (!allocation_[ch][sb]) {
                part1 = part2 = part3 = 0.0f;
                continue;
            }
            switch (selection_[ch][sb]) {
            case 0:
                part1 = t.scalefactors[bits.read(6)];
                part2 = t.scalefactors[bits.read(6)];
                part3 = t.scalefactors[bits.read(6)];
                break;
            case 1:
                part1 = part2 = t.scalefactors[bits.read(6)];
                part3 = t.scalefactors[bits.read(6)];
                break;
            case 2:
                part1 = part2 = part3 = t.scalefactors[bits.read(6)];
                break;
            default:
                part1 = t.scalefactors[bits.read(6)];
                part2 = part3 = t.scalefactors[bits.read(6)];
                break;
            }
        }
    }

    for (int group = 0; group < 12; ++group) {
        int part = group / 4;
        for (int sb = 0; sb < 32; ++sb) {
            int readChannels = sb < bound ? channels : 1;
            for (int ch = 0; ch < readChannels; ++ch) {
                float triple[3] = {0.0f, 0.0f, 0.0f};
                int a = sb < subbands ? allocation_[ch][sb] : 0;
                if (a) {
                    const QuantClass& q = t.classes[rows[sb]->classes[a]];
                    if (q.grouped) {
                        uint32_t code = bits.read(q.codeBits);
                        const float* values = q.levels == 3   ? t.ungroup3[code & 31]
                                              : q.levels == 5 ? t.ungroup5[code & 127]
                                                              : t.ungroup9[code & 1023];
                        triple[0] = values[0];
                        triple[1] = values[1];
                        triple[2] = values[2];
                    } else {
                        for (float& v : triple)
                            v = float(q.step * bits.read(q.codeBits) + q.offset);
                    }
                }
                // Below the bound each channel has its own samples; above it (intensity
                // stereo) the one triple serves both channels with their own scale factors.
                int last = sb < bound ? ch : channels - 1;
                for (int out = ch; out <= last; ++out)
                    for (int i = 0; i < 3; ++i)
                        samples_[out][group * 3 + i][sb] = triple[i] * scalefactors_[out][part][sb];
            }
        }
    }
    if (bits.overrun())
        return false;
    synthesize(36, channels);
    return true;
}

void MpegLayer12::synthesize(int slots, int channels)
{
    // Each channel has its own filter and its own place in the output.
    for (int ch = 0; ch < channels; ++ch)
        filters_[ch]->synthesize(samples_[ch], slots);
}

int mpegLayer2AllocationBits(const MpegHeader& header, int subband)
{
    if (subband < 0 || subband >= header.subbands || subband >= 30)
        return 0;
    return allocationRows(header)[subband]->bits;
}

int mpegLayer2Levels(const MpegHeader& header, int subband, int allocation)
{
    int bits = mpegLayer2AllocationBits(header, subband);
    if (bits == 0 || allocation < 0 || allocation >= (1 << bits))
        return 0;
    return tables().classes[allocationRows(header)[subband]->classes[allocation]].levels;
}

} // namespace sonavix
