#pragma once

// Test-side tools for MPEG audio: a frame writer for Layers I and II (chosen or random
// content that fits the frame), a WAV writer, and captures of what the decoder delivers.

#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "service/MpegFileDecoder.h"
#include "service/MpegHeader.h"
#include "service/MpegLayer12.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavix::test {

// What the decoder hands the signal.
struct SignalCapture : MpegSignalSink {
    std::vector<int16_t> samples;
    int rate = 0;
    bool stereo = false;
    bool created = false;

    int16_t* createBuffer(std::size_t total, int r, bool s) override
    {
        samples.assign(total, 0);
        rate = r;
        stereo = s;
        created = true;
        return samples.data();
    }
    int channels() const { return stereo ? 2 : 1; }
    std::size_t frames() const { return samples.size() / std::size_t(channels()); }
};

// The synthesis values before truncation, per channel.
struct FloatCapture : MpegFloatHook {
    std::vector<float> values[2];
    void synthesized(int channel, const float* v, int count) override
    {
        values[channel].insert(values[channel].end(), v, v + count);
    }
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class BitWriter {
public:
    void put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (bits_ % 8 == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    std::size_t bits() const { return bits_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t bits_ = 0;
};

// CRC-16, polynomial 0x8005, start 0xFFFF, over bits [begin, end) of data.
inline uint16_t crc16(const std::vector<uint8_t>& data, std::size_t begin, std::size_t end,
                      uint16_t crc = 0xFFFF)
{
    for (std::size_t i = begin; i < end; ++i) {
        unsigned bit = (data[i / 8] >> (7 - i % 8)) & 1;
        bool carry = ((crc >> 15) & 1) != bit;
        crc = uint16_t(crc << 1);
        if (carry)
            crc ^= 0x8005;
    }
    return crc;
}

struct FrameDraft {
    int version = 1; // 1 MPEG-1, 0 MPEG-2
    int layer = 2;
    int bitrateIndex = 8;
    int rateIndex = 0;
    int mode = 3; // 0 stereo, 1 joint, 2 dual, 3 single channel
    int modeExtension = 0;
    int padding = 0;
    bool crc = false;

    uint32_t word() const
    {
        return 0xFFF00000u | uint32_t(version) << 19 | uint32_t(4 - layer) << 17 |
               uint32_t(crc ? 0 : 1) << 16 | uint32_t(bitrateIndex) << 12 |
               uint32_t(rateIndex) << 10 | uint32_t(padding) << 9 | uint32_t(mode) << 6 |
               uint32_t(modeExtension) << 4;
    }
    MpegHeader header() const { return MpegHeader::parse(word()); }
    int channels() const { return mode == 3 ? 1 : 2; }
    int subbands() const { return layer == 1 ? 32 : header().subbands; }
    int bound() const { return mode == 1 ? header().bound : subbands(); }
};

inline FrameDraft frameDraft(int version, int layer, int rateIndex, int bitrateIndex, int mode,
                             int modeExtension = 0, bool crc = false, int padding = 0)
{
    FrameDraft s;
    s.version = version;
    s.layer = layer;
    s.rateIndex = rateIndex;
    s.bitrateIndex = bitrateIndex;
    s.mode = mode;
    s.modeExtension = modeExtension;
    s.crc = crc;
    s.padding = padding;
    return s;
}

// The frame's fields. Above the bound (joint stereo) only channel 0's allocation and codes
// are written. Layer I uses code slots 0-11; Layer II slots 3g to 3g+2 for group g, a grouped
// triple's codeword in slot 3g.
struct FrameContent {
    uint8_t allocation[2][32] = {};
    uint8_t selection[2][32] = {};
    uint8_t scalefactor[2][3][32] = {};
    uint16_t code[2][36][32] = {};
};

// Bits of one Layer II codeword, and whether it carries a grouped triple.
inline int layer2CodeBits(int levels, bool& grouped)
{
    grouped = levels == 3 || levels == 5 || levels == 9;
    if (grouped)
        return levels == 3 ? 5 : levels == 5 ? 7 : 10;
    int bits = 0;
    while ((1 << bits) - 1 < levels)
        ++bits;
    return bits;
}

inline int scalefactorCount(int selection)
{
    return selection == 0 ? 3 : selection == 2 ? 1 : 2;
}

// The scale factor index used in each of the three parts for a selection.
inline int scalefactorSlot(int selection, int part)
{
    static const int slots[4][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}};
    return slots[selection][part];
}

inline std::vector<uint8_t> writeFrame(const FrameDraft& draft, const FrameContent& in)
{
    MpegHeader h = draft.header();
    int channels = draft.channels();
    int subbands = draft.subbands();
    int bound = draft.bound();
    FrameContent c = in;
    for (int sb = bound; sb < 32; ++sb)
        c.allocation[1][sb] = c.allocation[0][sb];

    BitWriter w;
    w.put(draft.word(), 32);
    if (draft.crc)
        w.put(0, 16);
    for (int sb = 0; sb < subbands; ++sb) {
        int bits = draft.layer == 1 ? 4 : mpegLayer2AllocationBits(h, sb);
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
            w.put(c.allocation[ch][sb], bits);
    }
    if (draft.layer == 2)
        for (int sb = 0; sb < subbands; ++sb)
            for (int ch = 0; ch < channels; ++ch)
                if (c.allocation[ch][sb])
                    w.put(c.selection[ch][sb], 2);
    std::size_t protectedEnd = w.bits();
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (c.allocation[ch][sb]) {
                int count = draft.layer == 1 ? 1 : scalefactorCount(c.selection[ch][sb]);
                for (int i = 0; i < count; ++i)
                    w.put(c.scalefactor[ch][i][sb], 6);
            }
    int groups = 12;
    for (int g = 0; g < groups; ++g)
        for (int sb = 0; sb < subbands; ++sb)
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                int a = c.allocation[ch][sb];
                if (!a)
                    continue;
                if (draft.layer == 1) {
                    w.put(c.code[ch][g][sb], a + 1);
                    continue;
                }
                bool grouped;
                int bits = layer2CodeBits(mpegLayer2Levels(h, sb, a), grouped);
                for (int i = 0; i < (grouped ? 1 : 3); ++i)
                    w.put(c.code[ch][3 * g + i][sb], bits);
            }
    std::size_t size = std::size_t(h.frameBytes + 4);
    if (w.bits() > size * 8)
        throw std::runtime_error("frame content does not fit");
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(size, 0);
    if (draft.crc) {
        uint16_t crc = crc16(bytes, 16, 32);
        crc = crc16(bytes, 48, protectedEnd, crc);
        bytes[4] = uint8_t(crc >> 8);
        bytes[5] = uint8_t(crc);
    }
    return bytes;
}

// Bits that content takes in a frame as the draft describes it.
inline std::size_t contentBits(const FrameDraft& draft, const FrameContent& c)
{
    MpegHeader h = draft.header();
    int channels = draft.channels();
    int bound = draft.bound();
    std::size_t bits = 32 + (draft.crc ? 16 : 0);
    for (int sb = 0; sb < draft.subbands(); ++sb) {
        int readChannels = sb < bound ? channels : 1;
        int allocationBits = draft.layer == 1 ? 4 : mpegLayer2AllocationBits(h, sb);
        bits += std::size_t(allocationBits * readChannels);
        for (int ch = 0; ch < readChannels; ++ch) {
            int a = c.allocation[ch][sb];
            if (!a)
                continue;
            int sides = sb < bound ? 1 : channels;
            if (draft.layer == 1) {
                bits += std::size_t(6 * sides + 12 * (a + 1));
            } else {
                bool grouped;
                int codeBits = layer2CodeBits(mpegLayer2Levels(h, sb, a), grouped);
                for (int s = 0; s < sides; ++s)
                    bits += std::size_t(2 + 6 * scalefactorCount(c.selection[ch + s][sb]));
                bits += std::size_t(12 * codeBits * (grouped ? 1 : 3));
            }
        }
    }
    return bits;
}

// Random fields that fit the frame: allocations (lowered until they fit), selections, scale
// factor indexes from minScalefactor to 62, and valid codes.
inline FrameContent randomContent(const FrameDraft& draft, std::mt19937& rng,
                                  int minScalefactor = 20)
{
    MpegHeader h = draft.header();
    int channels = draft.channels();
    int bound = draft.bound();
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    FrameContent c;
    for (int sb = 0; sb < draft.subbands(); ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            int bits = draft.layer == 1 ? 4 : mpegLayer2AllocationBits(h, sb);
            int top = draft.layer == 1 ? 14 : (1 << bits) - 1; // Layer I allocation 15 is forbidden
            c.allocation[ch][sb] = uint8_t(pick(0, top));
            c.selection[ch][sb] = uint8_t(pick(0, 3));
            for (int i = 0; i < 3; ++i)
                c.scalefactor[ch][i][sb] = uint8_t(pick(minScalefactor, 62));
        }
    for (int sb = bound; sb < 32; ++sb)
        c.allocation[1][sb] = 0;
    std::size_t budget = std::size_t(h.frameBytes + 4) * 8;
    while (contentBits(draft, c) > budget) {
        int sb = pick(0, draft.subbands() - 1);
        int ch = pick(0, sb < bound ? channels - 1 : 0);
        if (c.allocation[ch][sb])
            --c.allocation[ch][sb];
    }
    for (int sb = 0; sb < draft.subbands(); ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            int a = c.allocation[ch][sb];
            if (!a)
                continue;
            for (int slot = 0; slot < 36; ++slot) {
                if (draft.layer == 1) {
                    c.code[ch][slot][sb] = uint16_t(pick(0, (1 << (a + 1)) - 2)); // not all ones
                } else {
                    int levels = mpegLayer2Levels(h, sb, a);
                    bool grouped;
                    layer2CodeBits(levels, grouped);
                    int top = grouped ? levels * levels * levels - 1 : levels - 1;
                    c.code[ch][slot][sb] = uint16_t(pick(0, top));
                }
            }
        }
    return c;
}

// A 16-bit PCM WAV file of a few tones that move, and some noise; the channels differ.
inline void writeWav(const std::string& path, int rate, int channels, double seconds,
                     unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::size_t frames = std::size_t(rate * seconds);
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t dataBytes = uint32_t(frames * std::size_t(channels) * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(uint32_t(channels), 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate * channels * 2), 4);
    put(uint32_t(channels * 2), 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            double sweep = 200.0 * (ch + 1) + 3000.0 * t / seconds;
            double v = 0.25 * std::sin(2 * pi * sweep * t) +
                       0.15 * std::sin(2 * pi * (997.0 + 310.0 * ch) * t) +
                       0.1 * std::sin(2 * pi * 5100.0 * t) * (t < seconds / 2 ? 1.0 : 0.2) +
                       noise(rng);
            put(uint32_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0))), 2);
        }
    }
    writeBytes(path, bytes);
}

// What decoding a file gave: the result, the signal, the values before truncation, what the
// decoder wrote to the diagnostics log and what went to the error stream (nothing, ever).
struct DecodeRun {
    bool ok = false;
    SignalCapture signal;
    FloatCapture floats;
    std::string logged;
    std::string errors;
};

// Decodes bytes from a file of their own. Exceptions pass through.
inline void decodeBytes(const std::vector<uint8_t>& bytes, DecodeRun& run, int limitMs = -1)
{
    TempDir dir;
    std::string path = (dir / "song.mp3").string();
    writeBytes(path, bytes);
    const std::string log = (dir / "log.txt").string();
    setLogPath(utf8ToWide(log));
    MpegFileDecoder decoder;
    decoder.setFloatHook(&run.floats);
    testing::internal::CaptureStderr();
    auto collect = [&] {
        run.errors = testing::internal::GetCapturedStderr();
        setLogPath(u"");
        std::ifstream in(log);
        run.logged.assign(std::istreambuf_iterator<char>(in), {});
    };
    try {
        run.ok = decoder.decodeInto(path, run.signal, false, false, limitMs);
    } catch (...) {
        collect();
        throw;
    }
    collect();
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// count frames as the draft describes them, with random fields.
inline std::vector<uint8_t> randomFrames(const FrameDraft& draft, int count, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> frame = writeFrame(draft, randomContent(draft, rng, 9));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

} // namespace sonavix::test
